/*
 * Turns OGR lines and polygons into shapefile-style records wrapped in a shape, and shapes back
 * into OGR geometries. On the way in, a per-thread RecordBuilder gathers points and part starts,
 * while each ring kept leaves a note of the polygon it came from. On the way back, those notes
 * rebuild the polygons as long as the number of parts still matches; otherwise OGR works out the
 * nesting from the rings. Coordinates without Z or M are copied as a block where the shape's bytes
 * allow it, and point by point elsewhere.
 */
#include "OgrGeometry.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "GisByteOrder.h"

namespace curvista {

namespace {

// A shapefile record's content for the parts, taken as they are, as a
// reader binds a record it reads (the shape's point rules apply to points
// added one by one, not to what a file holds): box, counts, part starts,
// points. The shape copies it, so one buffer serves every feature.
class RecordBuilder {
 public:
  // record_ needs no clearing, because Build assigns it afresh.
  void Clear() {
    points_.clear();
    starts_.clear();
  }
  // A curve without points is skipped before anything is stored, so part numbers agree between
  // starts_ and `measures`. A start is a point index, not a byte offset: parts of 4 and 5 points
  // start at 0 and 4.
  void AddPart(const OGRSimpleCurve& curve, std::vector<std::vector<GeoMeasure>>* measures) {
    const int n = curve.getNumPoints();
    if (n <= 0) return;
    starts_.push_back(static_cast<int32_t>(points_.size()));
    for (int i = 0; i < n; ++i) points_.push_back(GeoPoint{curve.getX(i), curve.getY(i)});
    if (measures != nullptr) {
      std::vector<GeoMeasure>& part = measures->emplace_back();
      for (int i = 0; i < n; ++i) part.push_back(GeoMeasure{curve.getZ(i), curve.getM(i)});
    }
  }
  bool Empty() const { return starts_.empty(); }

  // Needs at least one part, because the box is seeded from the first point; callers test Empty
  // first. For parts of 4 and 5 points, the starts 0 and 4 go to bytes 40 and 44, and the 9 points
  // fill 144 bytes after the header.
  template <class Shape>
  std::unique_ptr<TGIS_Shape> Build() {
    // The Arc header size serves polygons too, as both kinds share one record layout.
    const std::size_t headerBytes =
        TGIS_Shape::HeaderBytesFor(ShapeType::Arc, static_cast<int32_t>(starts_.size()));
    record_.assign(headerBytes + 16 * points_.size(), 0);
    const std::span<uint8_t> bytes(record_);
    // Seeding with a real point rather than zeros keeps (0, 0) out of the box of a distant shape.
    GeoExtent box{points_[0].X, points_[0].Y, points_[0].X, points_[0].Y};
    std::size_t offset = headerBytes;
    for (const GeoPoint& p : points_) {
      box = GisMaxExtent(box, GeoExtent{p.X, p.Y, p.X, p.Y});
      WriteF64LE(bytes, offset, p.X);
      WriteF64LE(bytes, offset + 8, p.Y);
      offset += 16;
    }
    WriteF64LE(bytes, 0, box.XMin);
    WriteF64LE(bytes, 8, box.YMin);
    WriteF64LE(bytes, 16, box.XMax);
    WriteF64LE(bytes, 24, box.YMax);
    WriteI32LE(bytes, 32, static_cast<int32_t>(starts_.size()));
    WriteI32LE(bytes, 36, static_cast<int32_t>(points_.size()));
    for (std::size_t i = 0; i < starts_.size(); ++i) WriteI32LE(bytes, 40 + 4 * i, starts_[i]);
    return std::make_unique<Shape>(nullptr, std::span<const uint8_t>(record_), false, -1, nullptr);
  }

 private:
  std::vector<GeoPoint> points_;
  std::vector<int32_t> starts_;
  std::vector<uint8_t> record_;
};

// Ring 0 is the exterior and ring r the interior ring r - 1. Empty rings are skipped here as well
// as in AddPart, so that an origin is added exactly when a part is, and origins[i] describes part
// i.
void addPolygon(RecordBuilder& record, const OGRPolygon& polygon, int index,
                std::vector<OgrRingOrigin>& origins,
                std::vector<std::vector<GeoMeasure>>* measures) {
  for (int r = 0; r < 1 + polygon.getNumInteriorRings(); ++r) {
    const OGRLinearRing* ring = r == 0 ? polygon.getExteriorRing() : polygon.getInteriorRing(r - 1);
    if (ring == nullptr || ring->getNumPoints() <= 0) continue;
    record.AddPart(*ring, measures);
    origins.push_back(OgrRingOrigin{index, r == 0});
  }
}

// Where each part's points start in the shape's point bytes, when they
// hold exactly its points as little-endian doubles (x, y), as a record's
// do; empty otherwise.
std::vector<const uint8_t*> partPoints(const TGIS_Shape& shape) {
  static_assert(sizeof(OGRRawPoint) == 2 * sizeof(double));
  std::vector<const uint8_t*> starts;
  // The block copy takes the bytes as native doubles, which holds only on a little-endian machine.
  if constexpr (std::endian::native != std::endian::little) return starts;
  const uint8_t* data = shape.PointsData();
  if (data == nullptr || shape.PointsBytes() != static_cast<std::size_t>(shape.GetNumPoints()) * 16)
    return starts;
  // Parts of 4 and 5 points give pointers at bytes 0 and 64. The sizes must add up to the shape's
  // point count, here 9, or the whole list is dropped and lineOfPart goes point by point.
  std::size_t start = 0;
  for (int32_t p = 0; p < shape.GetNumParts(); ++p) {
    starts.push_back(data + start * 16);
    start += static_cast<std::size_t>(shape.GetPartSize(p));
  }
  return start == static_cast<std::size_t>(shape.GetNumPoints()) ? starts
                                                                 : std::vector<const uint8_t*>{};
}

// Fills the caller's `line` and returns the same pointer, so the call can be nested; ownership
// does not change here.
OGRLineString* lineOfPart(const TGIS_Shape& shape, int32_t part, OGRLineString* line,
                          const OgrMeasures& measures, const std::vector<const uint8_t*>& starts) {
  const int32_t n = shape.GetPartSize(part);
  const std::vector<GeoMeasure>* zm = nullptr;
  // Measures are used only when there is one per point of this part. Otherwise each point gets a
  // default GeoMeasure, and no index can run past the list.
  if (measures.Parts != nullptr && static_cast<std::size_t>(part) < measures.Parts->size() &&
      (*measures.Parts)[static_cast<std::size_t>(part)].size() == static_cast<std::size_t>(n))
    zm = &(*measures.Parts)[static_cast<std::size_t>(part)];
  if (!measures.HasZ && !measures.HasM) {
    // A 2D part's points are the record's own bytes, x and y in order: one
    // copy instead of a call per point (a smoothed layer has millions).
    if (static_cast<std::size_t>(part) < starts.size()) {
      const uint8_t* points = starts[static_cast<std::size_t>(part)];
      thread_local std::vector<OGRRawPoint> raw;
      raw.resize(static_cast<std::size_t>(n));
      // Copied rather than read in place because the points may be misaligned for doubles: in a
      // record with one part they begin at byte 44, which is not a multiple of 8.
      std::memcpy(raw.data(), points, raw.size() * sizeof(OGRRawPoint));
      line->setPoints(n, raw.data());
      return line;
    }
  }
  if (measures.HasZ) line->set3D(TRUE);
  if (measures.HasM) line->setMeasured(TRUE);
  // The Z and M flags are set before this call so that it makes room for those values too. FALSE
  // skips zeroing the new points, as the loop below writes every one.
  line->setNumPoints(n, FALSE);
  for (int32_t i = 0; i < n; ++i) {
    const GeoPoint p = shape.GetPoint(part, i);
    const GeoMeasure m = zm != nullptr ? (*zm)[static_cast<std::size_t>(i)] : GeoMeasure{};
    if (measures.HasZ && measures.HasM) {
      line->setPoint(i, p.X, p.Y, m.Z, m.M);
    } else if (measures.HasZ) {
      line->setPoint(i, p.X, p.Y, m.Z);
    } else if (measures.HasM) {
      line->setPointM(i, p.X, p.Y, m.M);
    } else {
      line->setPoint(i, p.X, p.Y);
    }
  }
  return line;
}

}  // namespace

std::unique_ptr<TGIS_Shape> ShapeFromOgr(const OGRGeometry& geometry, SmoothingKind kind,
                                         std::vector<OgrRingOrigin>& origins,
                                         std::vector<std::vector<GeoMeasure>>* measures) {
  thread_local RecordBuilder record;
  // Everything is emptied first, so a null result leaves no parts or rings of the previous feature
  // behind. A geometry whose type does not fit `kind` adds nothing and also ends in null.
  record.Clear();
  origins.clear();
  if (measures != nullptr) measures->clear();
  // Flattening drops the Z and M variants, so a LineString ZM compares equal to wkbLineString.
  const OGRwkbGeometryType flat = wkbFlatten(geometry.getGeometryType());
  if (kind == SmoothingKind::Lines) {
    if (flat == wkbLineString) {
      record.AddPart(*geometry.toLineString(), measures);
    } else if (flat == wkbMultiLineString) {
      for (const OGRLineString* line : *geometry.toMultiLineString())
        record.AddPart(*line, measures);
    }
    return record.Empty() ? nullptr : record.Build<TGIS_ShapeArc>();
  }
  if (flat == wkbPolygon) {
    addPolygon(record, *geometry.toPolygon(), 0, origins, measures);
  } else if (flat == wkbMultiPolygon) {
    int index = 0;
    // The index advances even for a polygon that adds no ring, so it stays the position in the
    // source multi-polygon.
    for (const OGRPolygon* polygon : *geometry.toMultiPolygon())
      addPolygon(record, *polygon, index++, origins, measures);
  }
  return record.Empty() ? nullptr : record.Build<TGIS_ShapePolygon>();
}

std::unique_ptr<OGRGeometry> OgrFromShape(const TGIS_Shape& shape, SmoothingKind kind, bool multi,
                                          const std::vector<OgrRingOrigin>& origins,
                                          const OgrMeasures& measures) {
  const int32_t parts = shape.GetNumParts();
  // The pointers lead into the shape's own bytes and are used only during this call.
  const std::vector<const uint8_t*> starts =
      measures.HasZ || measures.HasM ? std::vector<const uint8_t*>{} : partPoints(shape);
  if (kind == SmoothingKind::Lines) {
    if (parts == 1 && !multi) {
      auto line = std::make_unique<OGRLineString>();
      lineOfPart(shape, 0, line.get(), measures, starts);
      return line;
    }
    // A shape without parts also comes here and gives an empty multi-line.
    auto collection = std::make_unique<OGRMultiLineString>();
    for (int32_t part = 0; part < parts; ++part)
      collection->addGeometryDirectly(lineOfPart(shape, part, new OGRLineString, measures, starts));
    return collection;
  }

  std::vector<std::unique_ptr<OGRPolygon>> polygons;
  // Equal counts are taken to mean that no ring was lost. Origins exterior, hole, exterior then
  // give two polygons, the first with one hole.
  if (static_cast<std::size_t>(parts) == origins.size()) {
    for (int32_t part = 0; part < parts; ++part) {
      const OgrRingOrigin origin = origins[static_cast<std::size_t>(part)];
      // Each exterior opens a new polygon and holes join the latest one. The empty test keeps
      // back() valid if the first ring is a hole.
      if (origin.Exterior || polygons.empty()) polygons.push_back(std::make_unique<OGRPolygon>());
      auto* ring = new OGRLinearRing;
      lineOfPart(shape, part, ring, measures, starts);
      polygons.back()->addRingDirectly(ring);
    }
  } else {
    // Rings were dropped on the way: which ring is whose hole is found from
    // the geometry, as a shapefile reader does.
    std::vector<OGRGeometry*> loose;
    // Each ring becomes a polygon of its own, the input organizePolygons expects. They are raw
    // pointers because that call takes ownership of them.
    for (int32_t part = 0; part < parts; ++part) {
      auto* polygon = new OGRPolygon;
      auto* ring = new OGRLinearRing;
      lineOfPart(shape, part, ring, measures, starts);
      polygon->addRingDirectly(ring);
      loose.push_back(polygon);
    }
    int valid = FALSE;
    std::unique_ptr<OGRGeometry> organised(OGRGeometryFactory::organizePolygons(
        loose.data(), static_cast<int>(loose.size()), &valid, nullptr));
    // A lone polygon is wrapped when the source was a multi-geometry, so the feature keeps its
    // geometry type.
    if (wkbFlatten(organised->getGeometryType()) == wkbPolygon && multi) {
      auto collection = std::make_unique<OGRMultiPolygon>();
      collection->addGeometryDirectly(organised.release());
      return collection;
    }
    return organised;
  }
  if (polygons.size() == 1 && !multi) return std::move(polygons.front());
  auto collection = std::make_unique<OGRMultiPolygon>();
  // The collection takes ownership of each polygon, hence the release.
  for (auto& polygon : polygons) collection->addGeometryDirectly(polygon.release());
  return collection;
}

}  // namespace curvista
