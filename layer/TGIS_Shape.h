#pragma once
// A map feature: geometry in two blocks laid out as a shapefile record's
// content (without the type word), attribute values and flags. A shape owns
// its blocks unless it is borrowed (bound to a storage's read buffer, which
// the storage owns and keeps alive until the next read). Shapes returned by
// CreateCopy / CreateFromWKT are owned by the caller.
// The block layout and the point rules are those of GisShapeRules.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GisShapeRules.h"
#include "GisTypes.h"
#include "TGIS_Params.h"
#include "TGIS_Variant.h"

namespace curvista {

class TGIS_LayerVector;

class TGIS_Shape {
 public:
  virtual ~TGIS_Shape();
  TGIS_Shape(const TGIS_Shape&) = delete;
  TGIS_Shape& operator=(const TGIS_Shape&) = delete;

  // Byte sizes of the blocks for a type and counts.
  static size_t HeaderBytesFor(ShapeType type, int32_t numParts);
  // Checks that `record` (a record's content after the type word) holds a
  // complete geometry of `type`: counts non-negative, blocks within the
  // span, part starts from 0, non-decreasing, at most the point count.
  // On failure returns false and puts the reason in `why` (when given).
  static bool IsValidRecordLayout(ShapeType type, std::span<const uint8_t> record,
                                  std::string* why = nullptr);

  // Runs the initialisation of a constructor again with new arguments; a
  // storage rebinds its reading shapes with this for every record read.
  // A non-empty `buffer` must pass IsValidRecordLayout for this shape's type
  // (EGIS_Exception 0034 otherwise). With borrowed the buffer must outlive
  // the binding; without it the geometry is copied.
  void Recreate(const TGIS_Shape* source, std::span<const uint8_t> buffer, bool borrowed,
                int32_t uid, TGIS_LayerVector* layer);

  // Geometry.
  virtual GeoExtent GetExtent() const;
  virtual void AppendPoint(int32_t part, const GeoPoint& point);
  virtual std::unique_ptr<TGIS_Shape> CreateCopy() const = 0;
  virtual void Lock(uint8_t level);
  virtual void Unlock();
  virtual void AddPoint(const GeoPoint& point);
  virtual void AddPart();
  // No bounds check: 0 <= part < GetNumParts, 0 <= index < GetPartSize(part).
  virtual GeoPoint GetPoint(int32_t part, int32_t index) const;
  virtual int32_t GetNumPoints() const;
  virtual int32_t GetNumParts() const;
  virtual int32_t GetPartSize(int32_t part) const;

  // Z and M beside the points of a line or polygon, laid out as a Z or M
  // record holds them after its points: [Zmin Zmax] Z per point, then
  // [Mmin Mmax] M per point (optional in a Z record); an M record has the M
  // block only. A shape made from a record's content keeps the bytes after
  // its points; a reader that knows the record's type code gives them
  // their meaning with BindMeasures. A geometry change drops them.
  MeasureKind Measures() const { return measureKind_; }
  // True when the shape holds M values (an M record, or a Z record with
  // its M block).
  bool HasM() const;
  // Takes the bytes after the points as measures of kind; too few bytes
  // for kind leave the shape without measures.
  void BindMeasures(MeasureKind kind);
  // Own measures of kind, one per point in part order (M ignored for no
  // M block when hasM is false).
  void SetMeasures(MeasureKind kind, std::span<const GeoMeasure> values, bool hasM);
  // No bounds check, as GetPoint; Z is 0 in an M shape, M is 0 without M.
  GeoMeasure GetMeasure(int32_t part, int32_t index) const;
  // The bytes a writer puts after the points; empty without measures.
  std::span<const uint8_t> MeasuresData() const;

  // Attributes.
  virtual TGIS_Variant GetField(std::string_view name) const;
  void SetField(std::string_view name, const TGIS_Variant& value);
  void CopyFields(const TGIS_Shape& source);

  // Parses geometry text into a new free shape bound to this shape's layer
  // reference, uid -1. Throws on malformed text.
  virtual std::unique_ptr<TGIS_Shape> CreateFromWKT(std::string_view text) const;

  // The layer-held editable copy of this shape (this shape itself when it is
  // already editable, has uid 0 or no layer). The layer owns the result.
  TGIS_Shape* MakeEditable();
  void Delete();

  // Raw blocks for a writer: exactly the bytes of a record's content after
  // the type word. Null pointers and 0 sizes when the block is absent.
  const uint8_t* HeaderData() const { return header_; }
  size_t HeaderBytes() const;
  const uint8_t* PointsData() const { return points_; }
  size_t PointsBytes() const;

  ShapeType Type() const { return type_; }
  int32_t Uid() const { return uid_; }
  TGIS_LayerVector* Layer() const { return layer_; }
  bool IsEmpty() const { return empty_; }
  uint8_t LockLevel() const { return lockLevel_; }
  bool IsBorrowed() const { return borrowed_; }
  bool IsDeleted() const { return deleted_; }
  bool IsHidden() const { return hidden_; }
  void SetHidden(bool v) { hidden_ = v; }
  bool IsSelected() const { return selected_; }
  void SetSelected(bool v) { selected_ = v; }
  bool IsEditable() const { return editable_; }
  bool IsNew() const { return new_; }
  bool IsModified() const { return modified_; }
  bool IsStale() const { return stale_; }
  // A stale in-memory copy is dropped by its layer on the next lookup.
  void SetStale(bool v) { stale_ = v; }
  bool IsIndexed() const { return indexed_; }
  const GeoExtent& CachedExtent() const { return cachedExtent_; }

  // Own rendering parameters (null: the layer's apply).
  TGIS_Params* Params() const { return params_.get(); }
  void SetParams(std::unique_ptr<TGIS_Params> params) { params_ = std::move(params); }
  // Own attribute values (null when the shape has none).
  const TGIS_VariantList* OwnValues() const { return values_.get(); }

 protected:
  // `type` is the class's type; the layout of a raw buffer follows it.
  TGIS_Shape(ShapeType type, const TGIS_Shape* source, std::span<const uint8_t> buffer,
             bool borrowed, int32_t uid, TGIS_LayerVector* layer);

  // Copies both blocks into own memory and clears borrowed.
  void makePrivate();
  // After copying from a borrowed source: own the geometry, or drop it when empty.
  void detachFromBuffer();
  bool hasHeader() const { return header_ != nullptr; }
  // Start of every geometry change: private blocks, modified flags.
  void beginChange();
  void markModified();
  // Removes the last point of the shape (the end of the last part).
  void dropLastPoint();
  // AddPoint of a line part or a ring: the point joins the last part by the
  // part rules of kind.
  void addPartPoint(shaperules::PartKind kind, const GeoPoint& point);
  int32_t partStart(int32_t part) const;
  void recalcExtent();
  // Points of the last part, or -1 when there is no part.
  int32_t lastPartSize() const;

 private:
  friend class TGIS_LayerVector;
  friend class TGIS_ShapeBuilder;

  // Takes a complete header and points block of its final size, as the
  // builder writes them, in place of whatever the shape held.
  void adoptBlocks(std::vector<uint8_t> header, std::vector<uint8_t> points);

  void initialise(const TGIS_Shape* source, std::span<const uint8_t> buffer, bool borrowed,
                  int32_t uid, TGIS_LayerVector* layer);
  void releaseGeometry();
  void ensureHeader(size_t neededBytes);
  void ensurePoints(size_t neededBytes);
  void setBox(const GeoExtent& box);
  void setNumParts(int32_t n);
  void setNumPoints(int32_t n);
  void setPartStart(int32_t part, int32_t start);
  void writePoint(int32_t position, const GeoPoint& p);

  bool empty_ = true;
  TGIS_LayerVector* layer_ = nullptr;
  bool indexed_ = false;
  std::unique_ptr<TGIS_Params> params_;
  uint8_t lockLevel_ = 0;
  bool dirty_ = false;
  std::unique_ptr<TGIS_VariantList> values_;
  GeoExtent cachedExtent_ = GisNoWorld();
  // Either into own memory (the vectors below) or into a borrowed buffer.
  const uint8_t* points_ = nullptr;
  const uint8_t* header_ = nullptr;
  std::vector<uint8_t> ownPoints_;
  std::vector<uint8_t> ownHeader_;
  int32_t uid_ = 0;
  ShapeType type_ = ShapeType::Unknown;
  bool borrowed_ = false;
  bool stale_ = false;
  bool deleted_ = false;
  bool hidden_ = false;
  bool selected_ = false;
  // The bytes after the points of the content the shape was made from, and
  // their meaning once bound (MeasureKind::None: not measures).
  const uint8_t* tail_ = nullptr;
  size_t tailBytes_ = 0;
  std::vector<uint8_t> ownTail_;
  MeasureKind measureKind_ = MeasureKind::None;
  bool editable_ = false;
  bool new_ = false;
  bool modified_ = false;
};

class TGIS_ShapePoint : public TGIS_Shape {
 public:
  TGIS_ShapePoint(const TGIS_Shape* source, std::span<const uint8_t> buffer, bool borrowed,
                  int32_t uid, TGIS_LayerVector* layer)
      : TGIS_Shape(ShapeType::Point, source, buffer, borrowed, uid, layer) {}
  std::unique_ptr<TGIS_Shape> CreateCopy() const override;
  // A point shape holds one point: a later point replaces the earlier one.
  void AddPoint(const GeoPoint& point) override;
};

class TGIS_ShapeMultiPoint : public TGIS_Shape {
 public:
  TGIS_ShapeMultiPoint(const TGIS_Shape* source, std::span<const uint8_t> buffer, bool borrowed,
                       int32_t uid, TGIS_LayerVector* layer)
      : TGIS_Shape(ShapeType::MultiPoint, source, buffer, borrowed, uid, layer) {}
  std::unique_ptr<TGIS_Shape> CreateCopy() const override;
};

class TGIS_ShapeArc : public TGIS_Shape {
 public:
  TGIS_ShapeArc(const TGIS_Shape* source, std::span<const uint8_t> buffer, bool borrowed,
                int32_t uid, TGIS_LayerVector* layer)
      : TGIS_Shape(ShapeType::Arc, source, buffer, borrowed, uid, layer) {}
  std::unique_ptr<TGIS_Shape> CreateCopy() const override;
  // A one-point part is stored doubled; a repeated first point collapses.
  void AddPoint(const GeoPoint& point) override;
};

class TGIS_ShapePolygon : public TGIS_Shape {
 public:
  TGIS_ShapePolygon(const TGIS_Shape* source, std::span<const uint8_t> buffer, bool borrowed,
                    int32_t uid, TGIS_LayerVector* layer)
      : TGIS_Shape(ShapeType::Polygon, source, buffer, borrowed, uid, layer) {}
  std::unique_ptr<TGIS_Shape> CreateCopy() const override;
  // Keeps the last ring closed after every point.
  void AddPoint(const GeoPoint& point) override;
};

// A free line (Arc) or polygon shape without points: written to a shapefile
// as a Null record, so that a record without geometry keeps its place and
// its attribute row.
std::unique_ptr<TGIS_Shape> GisNullShape(ShapeType type);

}  // namespace curvista
