#pragma once
// A vector layer: owns its in-memory shapes (sorted by uid) and its field
// definitions. Shapes handed out by GetShape / CurrentShape / AddShape /
// MakeEditable stay owned by the layer: never free them. Storages derive
// from it (TGIS_LayerSHP) and override the virtual operations.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "GisTypes.h"
#include "TGIS_FieldInfo.h"
#include "TGIS_LayerAbstract.h"
#include "TGIS_Shape.h"
#include "TGIS_Variant.h"

namespace curvista {

// The code page assumed when neither the layer nor its view sets one.
constexpr int kGisSystemCodePage = 1250;

class TGIS_LayerVector : public TGIS_LayerAbstract {
 public:
  TGIS_LayerVector();
  ~TGIS_LayerVector() override;

  // Types.
  virtual ShapeType DefaultShapeType() const;
  void SetDefaultShapeType(ShapeType type) { defaultShapeType_ = type; }
  uint32_t SupportedTypes() const { return supportedTypes_; }
  void SetSupportedTypes(uint32_t bits) { supportedTypes_ = bits; }

  // Query text restricting iterations; kept, not interpreted here.
  const std::string& Scope() const { return scope_; }
  void SetScope(const std::string& scope) { scope_ = scope; }

  // Code page of stored text and of text in memory: own setting, else the
  // view's, else kGisSystemCodePage. 0 = unset.
  int CodePage() const;
  int OutCodePage() const;
  void SetCodePage(int cp) { codePage_ = cp; }
  void SetOutCodePage(int cp) { outCodePage_ = cp; }

  // Shapes. GetShape: null for uid < 1; the result becomes the current shape.
  virtual TGIS_Shape* GetShape(int32_t uid);
  virtual int32_t GetLastUid();
  virtual int32_t GetNewUid();
  // Marks the shape deleted (through its editable copy); no-op when absent.
  virtual void DeleteShape(int32_t uid);
  // Adds a copy of `shape` under GetNewUid; the caller keeps `shape`.
  // Returns the layer-owned copy (null for a null argument).
  TGIS_Shape* AddShape(const TGIS_Shape* shape, bool copyAttributes);
  // The same as AddShape(shape.get(), false) followed by freeing the
  // argument, but a free shape (no layer, not borrowed) becomes the layer's
  // shape itself, so its geometry is not copied. Any other shape is copied.
  TGIS_Shape* AddShape(std::unique_ptr<TGIS_Shape> shape);

  // Iteration: shapes inside `extent` (touching counts) and of `typeFilter`
  // (Unknown = all); deleted shapes skipped when skipDeleted.
  virtual void MoveFirst(const GeoExtent& extent, std::string_view scope = {},
                         ShapeType typeFilter = ShapeType::Unknown, bool skipDeleted = false);
  virtual void MoveNext();
  virtual bool Eof();
  virtual TGIS_Shape* CurrentShape();

  // Fields.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // Null outside 0 .. FieldCount()-1.
  TGIS_FieldInfo* FieldInfo(int index);
  const TGIS_FieldInfo* FieldInfo(int index) const;
  // Case-insensitive; -1 when absent.
  virtual int FindField(std::string_view name) const;
  virtual int FindFieldByLoadedName(std::string_view loadedName) const;
  // Throws 0050 when the name exists (ignoring case). Sets the modified flag.
  virtual void AddField(const std::string& name, FieldType type, int32_t width, int32_t decimals);
  // Declares a column a storage read; same check, modified flag untouched.
  virtual void AddStoredField(const std::string& name, FieldType type, int32_t binaryWidth,
                              bool inFile, int32_t width, int32_t decimals);
  // Adds the source's missing fields; same-named fields stay unchanged.
  virtual void ImportStructure(const TGIS_LayerVector& source);

  // Replaces this layer's content with the source's structure and shapes.
  virtual void ImportLayer(TGIS_LayerVector* source, const GeoExtent& extent, ShapeType typeFilter,
                           std::string_view scope, bool clip);

  // A plain layer has no storage: saving re-imports the layer into itself
  // through a scratch layer, so deleted shapes go and uids become 1..n, as
  // after a storage's rewrite; the modified flag is cleared.
  void SaveData() override;

  // The stored value of field `fieldIndex` for record `uid`, used by
  // GetField for InFile fields when the shape has no own value. Storages
  // override it; the base has no stored values (unassigned). May throw:
  // GetField turns any error into unassigned.
  virtual TGIS_Variant ReadStoredValue(int32_t uid, const TGIS_FieldInfo& field, int fieldIndex);

  // In-memory list (ascending uid). Locate: binary search; drops stale
  // entries it meets; returns (found, index or insertion point).
  std::pair<bool, size_t> LocateUid(int32_t uid);
  const std::vector<std::unique_ptr<TGIS_Shape>>& InMemoryShapes() const { return shapes_; }

 protected:
  // Drops in-memory shapes; drops fields that are not InFile, resets the
  // others to their loaded name/width/decimals; clears the modified flag.
  void revert();
  void clearShapes();
  // Takes the in-memory shape of this uid out of the list (null: none).
  std::unique_ptr<TGIS_Shape> takeInMemory(int32_t uid);
  void clearFields();
  // True when the shape passes the filter set up by MoveFirst.
  bool passesFilter(const TGIS_Shape& shape) const;
  // Registers a shape taken into the in-memory list (editable copy or added).
  TGIS_Shape* insertInMemory(std::unique_ptr<TGIS_Shape> shape);
  void setCurrentShape(TGIS_Shape* shape) { current_ = shape; }
  // A storage that renames fields in place (long names from a field-name
  // file) must drop the name indexes afterwards.
  void discardFieldIndexes();

  // Iteration filter as set by MoveFirst.
  GeoExtent iterExtent_ = GisWholeWorld();
  ShapeType iterType_ = ShapeType::Unknown;
  bool iterSkipDeleted_ = false;

 private:
  friend class TGIS_Shape;

  int findIn(std::vector<std::pair<std::string, int>>& index, bool byLoaded,
             std::string_view name) const;
  void addFieldInfo(const std::string& name, FieldType type, int32_t binaryWidth, bool inFile,
                    int32_t width, int32_t decimals);

  std::vector<std::unique_ptr<TGIS_Shape>> shapes_;
  std::vector<std::unique_ptr<TGIS_FieldInfo>> fields_;
  mutable std::vector<std::pair<std::string, int>> nameIndex_;
  mutable std::vector<std::pair<std::string, int>> loadedIndex_;
  mutable int lastFound_ = -1;
  mutable int lastFoundLoaded_ = -1;
  ShapeType defaultShapeType_ = ShapeType::Unknown;
  uint32_t supportedTypes_ = 0;
  std::string scope_;
  int codePage_ = 0;
  int outCodePage_ = 0;
  TGIS_Shape* current_ = nullptr;
  size_t iterPos_ = 0;
};

}  // namespace curvista
