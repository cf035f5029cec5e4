#pragma once
// Which rings of a polygon shape are outer rings and which are holes of
// which outer ring, decided as readers of the shapefile format decide it:
// a clockwise ring is an outer ring, a counter-clockwise one a hole of the
// smallest outer ring around it, and a hole inside none is an outer ring of
// its own. A shape of one ring is one outer ring whatever its direction.

#include <cstdint>
#include <span>
#include <vector>

#include "GisTypes.h"

namespace curvista {

struct RingPolygon {
  std::uint32_t Shell = 0;
  std::vector<std::uint32_t> Holes;
};

// Twice the signed area of a closed ring (positive: counter-clockwise),
// summed relative to its first vertex to keep the digits of large
// coordinates.
double RingDoubleArea(std::span<const GeoPoint> ring);

// Whether p lies inside the closed ring (non-zero winding, decided
// exactly; a point on the boundary may go either way).
bool RingContainsPoint(std::span<const GeoPoint> ring, const GeoPoint& p);

// The polygons the rings make, in the order of their outer rings.
std::vector<RingPolygon> OrganizeRings(std::span<const std::span<const GeoPoint>> rings);

}  // namespace curvista
