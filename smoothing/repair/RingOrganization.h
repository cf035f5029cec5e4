#pragma once
// Which rings of a polygon shape are outer rings and which are holes of
// which outer ring, decided as readers of the shapefile format decide it:
// a clockwise ring is an outer ring, a counter-clockwise one a hole of the
// smallest outer ring around it, and a hole inside none is an outer ring of
// its own; but where there is only one outer ring, every other ring is its
// hole. A shape of one ring is one outer ring whatever its direction.
// Rings of valid geometry may touch in points: whether one lies inside
// another is read where it is clear of the other's boundary.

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

enum class PointSide { Outside, Inside, Boundary };

// Where each point lies against the closed ring (non-zero winding, decided
// exactly), one side per point in sides; in one pass over the ring for all
// the points, for many points against a long ring.
void SidesOfPoints(std::span<const GeoPoint> ring, std::span<const GeoPoint> points,
                   std::vector<PointSide>& sides);

// Whether the closed ring inner lies inside the closed ring outer, for rings
// that do not cross: decided by the first vertex of inner (else the middle
// of the first segment) that is not on outer's boundary; false when inner
// runs along outer all the way.
bool RingLiesInside(std::span<const GeoPoint> inner, std::span<const GeoPoint> outer);

// The polygons the rings make, in the order of their outer rings.
std::vector<RingPolygon> OrganizeRings(std::span<const std::span<const GeoPoint>> rings);

}  // namespace curvista
