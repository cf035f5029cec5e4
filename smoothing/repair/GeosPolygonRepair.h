#pragma once
// The rare polygons our own repair does not settle, handed to GEOS: whether
// rings make valid geometry, and a rebuild of rings that cross each other.
// Owns one GEOS context, made on first use; not to be shared by threads.

#include <cstdint>
#include <span>
#include <vector>

#include "GisTypes.h"
#include "RingOrganization.h"

namespace curvista {

class GeosPolygonRepair {
 public:
  GeosPolygonRepair() = default;
  ~GeosPolygonRepair();
  GeosPolygonRepair(const GeosPolygonRepair&) = delete;
  GeosPolygonRepair& operator=(const GeosPolygonRepair&) = delete;

  // GEOS validity of the polygons the closed rings make (OrganizeRings);
  // false also when GEOS cannot even build them (too few points).
  bool IsValid(std::span<const std::span<const GeoPoint>> rings);

  // The region of polygons (each an outer ring of rings with holes, all
  // possibly crossing themselves and each other): every outer ring made
  // valid, less its holes made valid, and all of that united; or, when
  // holesOnly, the union of the rings of the first polygon's Holes as holes
  // (their outer rings come out as holes, what they enclose as outer rings).
  // Snapped to a grid of gridSize, which keeps every coordinate within 15
  // significant digits. out gets closed rings, outer ones clockwise and each
  // followed by its holes (counter-clockwise); false when GEOS fails.
  bool Rebuild(std::span<const std::span<const GeoPoint>> rings,
               std::span<const RingPolygon> polygons, bool holesOnly, double gridSize,
               std::vector<std::vector<GeoPoint>>& out);

 private:
  void* context();

  void* context_ = nullptr;
};

// The grid of the 15th significant digit of the largest coordinate of the
// rings: a coordinate on it is written and read back unchanged.
double StoredGridSize(std::span<const std::span<const GeoPoint>> rings);

}  // namespace curvista
