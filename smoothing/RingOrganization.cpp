#include "RingOrganization.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "SegmentContact.h"

namespace curvista {

double RingDoubleArea(std::span<const GeoPoint> ring) {
  if (ring.size() < 3) {
    return 0.0;
  }
  const GeoPoint origin = ring[0];
  double sum = 0.0;
  for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
    const double x0 = ring[i].X - origin.X;
    const double y0 = ring[i].Y - origin.Y;
    const double x1 = ring[i + 1].X - origin.X;
    const double y1 = ring[i + 1].Y - origin.Y;
    sum += x0 * y1 - x1 * y0;
  }
  return sum;
}

bool RingContainsPoint(std::span<const GeoPoint> ring, const GeoPoint& p) {
  // The winding number, with exact side tests: a point off the boundary is
  // never misplaced, however close it lies.
  int winding = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const GeoPoint& a = ring[i];
    const GeoPoint& b = ring[i + 1];
    if (a.Y <= p.Y) {
      if (b.Y > p.Y && ExactOrientation(a, b, p) > 0) {
        ++winding;
      }
    } else if (b.Y <= p.Y && ExactOrientation(a, b, p) < 0) {
      --winding;
    }
  }
  return winding != 0;
}

namespace {

enum class PointSide { Outside, Inside, Boundary };

PointSide sideOfPoint(std::span<const GeoPoint> ring, const GeoPoint& p) {
  int winding = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const GeoPoint& a = ring[i];
    const GeoPoint& b = ring[i + 1];
    if ((a.Y < p.Y && b.Y < p.Y) || (a.Y > p.Y && b.Y > p.Y)) {
      continue;
    }
    const int side = ExactOrientation(a, b, p);
    if (side == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X)) {
      return PointSide::Boundary;
    }
    if (a.Y <= p.Y) {
      if (b.Y > p.Y && side > 0) {
        ++winding;
      }
    } else if (b.Y <= p.Y && side < 0) {
      --winding;
    }
  }
  return winding != 0 ? PointSide::Inside : PointSide::Outside;
}

}  // namespace

bool RingLiesInside(std::span<const GeoPoint> inner, std::span<const GeoPoint> outer) {
  // A ring touching the other in a vertex (an island in a hole, a hole
  // touching its outer ring) has that vertex on the boundary, where the
  // winding number says nothing; the ring's other vertices do.
  for (std::size_t i = 0; i + 1 < inner.size(); ++i) {
    const PointSide side = sideOfPoint(outer, inner[i]);
    if (side != PointSide::Boundary) {
      return side == PointSide::Inside;
    }
  }
  for (std::size_t i = 0; i + 1 < inner.size(); ++i) {
    const GeoPoint middle{(inner[i].X + inner[i + 1].X) / 2, (inner[i].Y + inner[i + 1].Y) / 2};
    const PointSide side = sideOfPoint(outer, middle);
    if (side != PointSide::Boundary) {
      return side == PointSide::Inside;
    }
  }
  return false;
}

std::vector<RingPolygon> OrganizeRings(std::span<const std::span<const GeoPoint>> rings) {
  std::vector<RingPolygon> polygons;
  if (rings.size() == 1) {
    polygons.push_back({0, {}});
    return polygons;
  }
  std::vector<double> areas(rings.size());
  for (std::uint32_t r = 0; r < rings.size(); ++r) {
    areas[r] = RingDoubleArea(rings[r]);
    if (areas[r] <= 0.0) {
      polygons.push_back({r, {}});
    }
  }
  const std::size_t shells = polygons.size();
  for (std::uint32_t r = 0; r < rings.size(); ++r) {
    if (areas[r] <= 0.0) {
      continue;
    }
    // With one outer ring, readers take every other ring for its hole
    // without looking where it lies: a hole outside it is invalid
    // geometry, not a part of its own.
    if (shells == 1) {
      polygons[0].Holes.push_back(r);
      continue;
    }
    std::int64_t best = -1;
    for (std::size_t s = 0; s < shells; ++s) {
      const std::uint32_t shell = polygons[s].Shell;
      if (RingLiesInside(rings[r], rings[shell]) &&
          (best < 0 || std::fabs(areas[shell]) <
                           std::fabs(areas[polygons[static_cast<std::size_t>(best)].Shell]))) {
        best = static_cast<std::int64_t>(s);
      }
    }
    if (best >= 0) {
      polygons[static_cast<std::size_t>(best)].Holes.push_back(r);
    } else {
      polygons.push_back({r, {}});
    }
  }
  return polygons;
}

}  // namespace curvista
