/*
 * Turns rings into GEOS geometries, to test their validity or rebuild their region, and reads the
 * rebuilt region back as closed rings of stored coordinates. IsValid groups the rings itself and
 * tests them as they stand; Rebuild takes polygons already grouped, mends each ring alone,
 * combines the areas, snaps them to the grid and only then extracts rings. Both share one context,
 * which must outlive every geometry made with it. A failed build or overlay travels up as a null
 * Geometry or false, while an empty geometry counts as a result.
 */
#include "GeosPolygonRepair.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <utility>

#include "StoredCoordinate.h"

namespace curvista {

namespace {

// GEOS reports through handlers; the caller learns of a failure from the
// result, and nothing is printed on the user's terminal.
void quietHandler(const char*, ...) {}

GEOSContextHandle_t handle(void* context) {
  return static_cast<GEOSContextHandle_t>(context);
}

// Owns one GEOS geometry.
class Geometry {
 public:
  // Takes over geometry, which may be null, so the result of a GEOS call can be wrapped at once
  // and tested afterwards.
  Geometry(GEOSContextHandle_t context, GEOSGeometry* geometry)
      : context_(context), geometry_(geometry) {}
  ~Geometry() {
    if (geometry_ != nullptr) {
      GEOSGeom_destroy_r(context_, geometry_);
    }
  }
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;
  Geometry(Geometry&& other) noexcept : context_(other.context_), geometry_(other.geometry_) {
    other.geometry_ = nullptr;
  }
  // The swap leaves the old geometry with other, whose destructor frees it.
  Geometry& operator=(Geometry&& other) noexcept {
    std::swap(context_, other.context_);
    std::swap(geometry_, other.geometry_);
    return *this;
  }

  GEOSGeometry* get() const { return geometry_; }
  // Gives up ownership: the caller must destroy the geometry or pass it to a GEOS call that takes
  // it over.
  GEOSGeometry* release() {
    GEOSGeometry* g = geometry_;
    geometry_ = nullptr;
    return g;
  }
  explicit operator bool() const { return geometry_ != nullptr; }

 private:
  GEOSContextHandle_t context_;
  GEOSGeometry* geometry_;
};

// Null for fewer than four points, since the smallest closed ring is three corners plus the first
// repeated. The ring takes over the sequence, so it is not destroyed here.
GEOSGeometry* makeRing(GEOSContextHandle_t context, std::span<const GeoPoint> ring) {
  if (ring.size() < 4) {
    return nullptr;
  }
  // The copy reads the points as one run of doubles, X then Y: 5 points are 10 doubles. Padding or
  // a further member in GeoPoint would shift every value after the first point.
  static_assert(sizeof(GeoPoint) == 2 * sizeof(double));
  GEOSCoordSequence* sequence =
      GEOSCoordSeq_copyFromBuffer_r(context, &ring[0].X, static_cast<unsigned>(ring.size()), 0, 0);
  if (sequence == nullptr) {
    return nullptr;
  }
  return GEOSGeom_createLinearRing_r(context, sequence);
}

// A polygon of one ring and its holes; null when a ring cannot be built.
GEOSGeometry* makePolygon(GEOSContextHandle_t context,
                          std::span<const std::span<const GeoPoint>> rings, std::uint32_t shell,
                          std::span<const std::uint32_t> holes) {
  GEOSGeometry* outer = makeRing(context, rings[shell]);
  if (outer == nullptr) {
    return nullptr;
  }
  std::vector<GEOSGeometry*> inner;
  for (const std::uint32_t h : holes) {
    GEOSGeometry* ring = makeRing(context, rings[h]);
    if (ring == nullptr) {
      // No polygon owns these rings yet, so they are freed one by one.
      GEOSGeom_destroy_r(context, outer);
      for (GEOSGeometry* g : inner) {
        GEOSGeom_destroy_r(context, g);
      }
      return nullptr;
    }
    inner.push_back(ring);
  }
  // The polygon takes over the outer ring and the holes, but not the array that lists them.
  return GEOSGeom_createPolygon_r(context, outer, inner.empty() ? nullptr : inner.data(),
                                  static_cast<unsigned>(inner.size()));
}

// The polygons among the parts of g (GEOS's repair may leave lines where an
// area collapsed), as one multipolygon; g is consumed.
Geometry polygonalPart(GEOSContextHandle_t context, Geometry g) {
  if (!g) {
    return g;
  }
  const int type = GEOSGeomTypeId_r(context, g.get());
  // A single polygon passes through unwrapped; callers can still loop over it, as GEOS counts it
  // as one geometry.
  if (type == GEOS_POLYGON || type == GEOS_MULTIPOLYGON) {
    return g;
  }
  std::vector<GEOSGeometry*> parts;
  const int n = GEOSGetNumGeometries_r(context, g.get());
  for (int i = 0; i < n; ++i) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(context, g.get(), i);
    const int partType = GEOSGeomTypeId_r(context, part);
    if (partType == GEOS_POLYGON || partType == GEOS_MULTIPOLYGON) {
      // The part belongs to g, which is destroyed on return, hence the clone.
      parts.push_back(GEOSGeom_clone_r(context, part));
    }
  }
  // With no polygon among the parts this is an empty multipolygon, not null, so a fully collapsed
  // area is not mistaken for a failure.
  return Geometry(context, GEOSGeom_createCollection_r(context, GEOS_MULTIPOLYGON, parts.data(),
                                                       static_cast<unsigned>(parts.size())));
}

Geometry madeValid(GEOSContextHandle_t context, std::span<const std::span<const GeoPoint>> rings,
                   std::uint32_t ring) {
  Geometry polygon(context, makePolygon(context, rings, ring, {}));
  if (!polygon) {
    return polygon;
  }
  // The structure method keeps every area the ring encloses, however it
  // winds, as one region: the default method's even-odd rule would turn
  // what a ring wraps twice into a hole touching the rest, and such rings
  // are organised differently by different readers.
  GEOSMakeValidParams* params = GEOSMakeValidParams_create_r(context);
  GEOSMakeValidParams_setMethod_r(context, params, GEOS_MAKE_VALID_STRUCTURE);
  // With 0, pieces that collapse to a line or point are dropped instead of kept.
  GEOSMakeValidParams_setKeepCollapsed_r(context, params, 0);
  Geometry valid(context, GEOSMakeValidWithParams_r(context, polygon.get(), params));
  GEOSMakeValidParams_destroy_r(context, params);
  return polygonalPart(context, std::move(valid));
}

// The union of the rings' areas made valid (an empty multipolygon for none).
Geometry unionOf(GEOSContextHandle_t context, std::span<const std::span<const GeoPoint>> rings,
                 std::span<const std::uint32_t> members) {
  std::vector<GEOSGeometry*> parts;
  for (const std::uint32_t r : members) {
    // One ring that fails makes the whole union fail; skipping it would silently lose a hole.
    Geometry valid = madeValid(context, rings, r);
    if (!valid) {
      for (GEOSGeometry* g : parts) {
        GEOSGeom_destroy_r(context, g);
      }
      return Geometry(context, nullptr);
    }
    parts.push_back(valid.release());
  }
  // A plain collection, because the parts may overlap or be multipolygons themselves; the unary
  // union then dissolves them into one area.
  Geometry collection(context,
                      GEOSGeom_createCollection_r(context, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                  static_cast<unsigned>(parts.size())));
  if (!collection) {
    return collection;
  }
  return polygonalPart(context, Geometry(context, GEOSUnaryUnion_r(context, collection.get())));
}

// Appends a copy of ring, which stays owned by its polygon, wound as asked.
bool appendRing(GEOSContextHandle_t context, const GEOSGeometry* ring, bool clockwise,
                std::vector<std::vector<GeoPoint>>& out) {
  const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, ring);
  unsigned size = 0;
  if (sequence == nullptr || GEOSCoordSeq_getSize_r(context, sequence, &size) == 0 || size < 4) {
    return false;
  }
  std::vector<GeoPoint> points(size);
  if (GEOSCoordSeq_copyToBuffer_r(context, sequence, &points[0].X, 0, 0) == 0) {
    return false;
  }
  // Rounding comes before the area is taken, so the winding is judged on the coordinates that are
  // handed out.
  for (GeoPoint& p : points) {
    p = StoredPoint(p);
  }
  // A negative area counts as clockwise: with area -2 and clockwise false the test is true !=
  // false, so the points are reversed. The ring stays closed, its two ends being equal.
  if ((RingDoubleArea(points) < 0.0) != clockwise) {
    std::reverse(points.begin(), points.end());
  }
  out.push_back(std::move(points));
  return true;
}

}  // namespace

GeosPolygonRepair::~GeosPolygonRepair() {
  if (context_ != nullptr) {
    GEOS_finish_r(handle(context_));
  }
}

void* GeosPolygonRepair::context() {
  if (context_ == nullptr) {
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(context, quietHandler);
    GEOSContext_setErrorHandler_r(context, quietHandler);
    context_ = context;
  }
  return context_;
}

bool GeosPolygonRepair::IsValid(std::span<const std::span<const GeoPoint>> rings) {
  const GEOSContextHandle_t c = handle(context());
  const std::vector<RingPolygon> polygons = OrganizeRings(rings);
  std::vector<GEOSGeometry*> parts;
  bool built = true;
  for (const RingPolygon& polygon : polygons) {
    GEOSGeometry* g = makePolygon(c, rings, polygon.Shell, polygon.Holes);
    if (g == nullptr) {
      built = false;
      break;
    }
    parts.push_back(g);
  }
  // Rings that yield no polygon at all count as invalid too.
  if (!built || parts.empty()) {
    for (GEOSGeometry* g : parts) {
      GEOSGeom_destroy_r(c, g);
    }
    return false;
  }
  // Several polygons are tested as one multipolygon, so overlaps between them are caught as well
  // as faults within each.
  Geometry whole(c, parts.size() == 1
                        ? parts[0]
                        : GEOSGeom_createCollection_r(c, GEOS_MULTIPOLYGON, parts.data(),
                                                      static_cast<unsigned>(parts.size())));
  // GEOS answers 2 when the test itself fails, so only 1 means valid.
  return whole && GEOSisValid_r(c, whole.get()) == 1;
}

bool GeosPolygonRepair::Rebuild(std::span<const std::span<const GeoPoint>> rings,
                                std::span<const RingPolygon> polygons, bool holesOnly,
                                double gridSize, std::vector<std::vector<GeoPoint>>& out) {
  // rings must not view into out, which is emptied before they are read.
  out.clear();
  const GEOSContextHandle_t c = handle(context());
  Geometry region(c, nullptr);
  if (holesOnly) {
    if (polygons.empty()) {
      return false;
    }
    region = unionOf(c, rings, polygons[0].Holes);
  } else {
    std::vector<GEOSGeometry*> pieces;
    auto dropPieces = [&] {
      for (GEOSGeometry* g : pieces) {
        GEOSGeom_destroy_r(c, g);
      }
    };
    for (const RingPolygon& polygon : polygons) {
      Geometry shell = madeValid(c, rings, polygon.Shell);
      // Without holes this is empty but not null, and the difference below leaves the shell's area
      // as it is.
      Geometry holes = unionOf(c, rings, polygon.Holes);
      if (!shell || !holes) {
        dropPieces();
        return false;
      }
      Geometry piece(c, GEOSDifference_r(c, shell.get(), holes.get()));
      if (!piece) {
        dropPieces();
        return false;
      }
      pieces.push_back(piece.release());
    }
    // The collection takes over the pieces, so dropPieces must not run after this.
    Geometry collection(c, GEOSGeom_createCollection_r(c, GEOS_GEOMETRYCOLLECTION, pieces.data(),
                                                       static_cast<unsigned>(pieces.size())));
    if (!collection) {
      return false;
    }
    region = polygonalPart(c, Geometry(c, GEOSUnaryUnion_r(c, collection.get())));
  }
  if (!region) {
    return false;
  }
  // Snapping can collapse narrow areas, so the polygons are picked out again. A gridSize of 0
  // means full floating precision.
  Geometry snapped =
      polygonalPart(c, Geometry(c, GEOSGeom_setPrecision_r(c, region.get(), gridSize, 0)));
  if (!snapped) {
    return false;
  }
  const int count = GEOSGetNumGeometries_r(c, snapped.get());
  for (int i = 0; i < count; ++i) {
    const GEOSGeometry* polygon = GEOSGetGeometryN_r(c, snapped.get(), i);
    if (GEOSisEmpty_r(c, polygon) == 1) {
      continue;
    }
    // Outer rings of a union of holes stay holes.
    if (!appendRing(c, GEOSGetExteriorRing_r(c, polygon), !holesOnly, out)) {
      // Rings appended before a failure remain in out, so its content counts only when true is
      // returned.
      return false;
    }
    const int holes = GEOSGetNumInteriorRings_r(c, polygon);
    for (int h = 0; h < holes; ++h) {
      if (!appendRing(c, GEOSGetInteriorRingN_r(c, polygon, h), holesOnly, out)) {
        return false;
      }
    }
  }
  // A region that vanished, such as a shell wholly covered by its holes, is reported as false.
  return !out.empty();
}

double StoredGridSize(std::span<const std::span<const GeoPoint>> rings) {
  double largest = 0.0;
  for (const std::span<const GeoPoint> ring : rings) {
    for (const GeoPoint& p : ring) {
      largest = std::max({largest, std::fabs(p.X), std::fabs(p.Y)});
    }
  }
  // No rings or only zeros give no digit to measure from; 0 then asks for no grid.
  if (!(largest > 0.0) || !std::isfinite(largest)) {
    return 0.0;
  }
  // log10 may round across a power of ten, so the exponent is checked against the powers
  // themselves and moved by one if needed.
  int exponent = static_cast<int>(std::floor(std::log10(largest)));
  if (std::pow(10.0, exponent) > largest) {
    --exponent;
  } else if (std::pow(10.0, exponent + 1) <= largest) {
    ++exponent;
  }
  // For a largest coordinate of 523456.78 the exponent is 5 and the grid 1e-9: six digits before
  // the point and nine after make 15.
  return std::pow(10.0, exponent - 14);
}

}  // namespace curvista
