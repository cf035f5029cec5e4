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

namespace {

// The winding number's step along edge a-b for a point at height y: +1 where
// the edge rises past y with the point on its left, -1 where it falls past y
// with the point on its right, else 0. side() gives the point's exact side
// of a-b and is asked only where the edge passes y.
template <typename Side>
int windingStep(const GeoPoint& a, const GeoPoint& b, double y, Side side) {
  if (a.Y <= y) {
    return b.Y > y && side() > 0 ? 1 : 0;
  }
  return b.Y <= y && side() < 0 ? -1 : 0;
}

}  // namespace

bool RingContainsPoint(std::span<const GeoPoint> ring, const GeoPoint& p) {
  // The winding number, with exact side tests: a point off the boundary is
  // never misplaced, however close it lies.
  int winding = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    winding += windingStep(ring[i], ring[i + 1], p.Y,
                           [&] { return ExactOrientation(ring[i], ring[i + 1], p); });
  }
  return winding != 0;
}

namespace {

// One edge's part in where p lies, for p.Y within the edge's y range
// (inclusive): false when p lies on the edge, else the winding number
// updated.
bool windAlong(const GeoPoint& a, const GeoPoint& b, const GeoPoint& p, int& winding) {
  const int side = ExactOrientation(a, b, p);
  if (side == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X)) {
    return false;
  }
  winding += windingStep(a, b, p.Y, [side] { return side; });
  return true;
}

PointSide sideOfPoint(std::span<const GeoPoint> ring, const GeoPoint& p) {
  int winding = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const GeoPoint& a = ring[i];
    const GeoPoint& b = ring[i + 1];
    if ((a.Y < p.Y && b.Y < p.Y) || (a.Y > p.Y && b.Y > p.Y)) {
      continue;
    }
    if (!windAlong(a, b, p, winding)) {
      return PointSide::Boundary;
    }
  }
  return winding != 0 ? PointSide::Inside : PointSide::Outside;
}

}  // namespace

void SidesOfPoints(std::span<const GeoPoint> ring, std::span<const GeoPoint> points,
                   std::vector<PointSide>& sides) {
  // A NaN orders nothing: such input goes point by point. So do a few
  // points, where a walk of the ring per point is cheaper than two binary
  // searches per edge; both take the same edges in the same order.
  constexpr std::size_t fewPoints = 4;
  auto nan = [](const GeoPoint& p) { return std::isnan(p.Y); };
  if (points.size() <= fewPoints || std::any_of(ring.begin(), ring.end(), nan) ||
      std::any_of(points.begin(), points.end(), nan)) {
    sides.clear();
    for (const GeoPoint& p : points) {
      sides.push_back(sideOfPoint(ring, p));
    }
    return;
  }
  // The points in order of y: each edge meets only those within its own y
  // range, found by binary search, instead of every point every edge.
  std::vector<std::uint32_t> order(points.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) {
    order[k] = k;
  }
  std::sort(order.begin(), order.end(),
            [&points](std::uint32_t a, std::uint32_t b) { return points[a].Y < points[b].Y; });
  std::vector<int> winding(points.size(), 0);
  sides.assign(points.size(), PointSide::Outside);
  auto below = [&points](std::uint32_t k, double y) { return points[k].Y < y; };
  auto above = [&points](double y, std::uint32_t k) { return y < points[k].Y; };
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const GeoPoint& a = ring[i];
    const GeoPoint& b = ring[i + 1];
    const auto from = std::lower_bound(order.begin(), order.end(), std::min(a.Y, b.Y), below);
    const auto to = std::upper_bound(from, order.end(), std::max(a.Y, b.Y), above);
    for (auto it = from; it != to; ++it) {
      if (sides[*it] != PointSide::Boundary && !windAlong(a, b, points[*it], winding[*it])) {
        sides[*it] = PointSide::Boundary;
      }
    }
  }
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (sides[k] != PointSide::Boundary) {
      sides[k] = winding[k] != 0 ? PointSide::Inside : PointSide::Outside;
    }
  }
}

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
