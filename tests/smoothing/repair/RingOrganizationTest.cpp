// Which rings are outer rings and which are whose holes, where rings touch
// in points as valid geometry allows, judged against GEOS on the polygons a
// shapefile reader makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "GeosOracle.h"
#include "GeosPolygonRepair.h"
#include "RingOrganization.h"

namespace curvista {
namespace {

using Rings = std::vector<std::vector<GeoPoint>>;

// Clockwise square.
std::vector<GeoPoint> square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

std::vector<GeoPoint> reversed(std::vector<GeoPoint> ring) {
  return {ring.rbegin(), ring.rend()};
}

struct Case {
  const char* name;
  Rings rings;
  std::vector<RingPolygon> polygons;  // outer ring and holes, in order
  bool valid;
};

TEST(RingOrganization, RingsTouchingInAPointAreOrganisedAsReadersDo) {
  const std::vector<GeoPoint> shell = square(0, 0, 100, 100);
  const Case cases[] = {
      // The hole's first vertex is the point where it touches; seen from
      // there alone, the winding number may say either.
      {"a hole touching the left side of its outer ring",
       {shell, {{0, 50}, {20, 40}, {20, 60}, {0, 50}}},
       {{0, {1}}},
       true},
      {"a hole touching the right side of its outer ring",
       {shell, {{100, 50}, {80, 60}, {80, 40}, {100, 50}}},
       {{0, {1}}},
       true},
      {"a hole touching the bottom of its outer ring",
       {shell, {{50, 0}, {60, 20}, {40, 20}, {50, 0}}},
       {{0, {1}}},
       true},
      {"a hole touching the top of its outer ring",
       {shell, {{50, 100}, {40, 80}, {60, 80}, {50, 100}}},
       {{0, {1}}},
       true},
      // As GEOS's rebuild of a looping ring may leave it: an island in a
      // hole, touching the hole in the hole's first vertex.
      {"an island touching its hole in the hole's first vertex",
       {shell,
        {{10, 30}, {10, 5}, {60, 5}, {60, 55}, {10, 55}, {10, 30}},
        {{10, 30}, {30, 40}, {30, 20}, {10, 30}}},
       {{0, {1}}, {2, {}}},
       true},
      {"an island touching its hole in two points",
       {shell,
        {{10, 30}, {10, 5}, {60, 5}, {60, 55}, {10, 55}, {10, 30}},
        {{10, 30}, {30, 40}, {40, 5}, {10, 30}}},
       {{0, {1}}, {2, {}}},
       true},
      // With one outer ring, readers take every other ring for its hole.
      {"one outer ring and a hole outside it",
       {shell, reversed(square(120, 0, 130, 10))},
       {{0, {1}}},
       false},
      // Far from the origin the products of whole coordinates lose a small
      // ring's area, and with it its direction.
      {"a small hole far from the origin",
       {square(5e10, 5e10, 5e10 + 1e6, 5e10 + 1e6),
        {{5e10 + 10, 5e10 + 10},
         {5e10 + 110, 5e10 + 10},
         {5e10 + 60, 5e10 + 90},
         {5e10 + 10, 5e10 + 10}}},
       {{0, {1}}},
       true},
      {"two outer rings and a hole outside both",
       {shell, square(200, 0, 300, 100), reversed(square(120, 0, 130, 10))},
       {{0, {}}, {1, {}}, {2, {}}},
       true},
  };
  GeosOracle oracle;
  GeosPolygonRepair geos;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::span<const GeoPoint>> views(c.rings.begin(), c.rings.end());
    const std::vector<RingPolygon> polygons = OrganizeRings(views);
    EXPECT_EQ(polygons.size(), c.polygons.size());
    for (std::size_t p = 0; p < std::min(polygons.size(), c.polygons.size()); ++p) {
      EXPECT_EQ(polygons[p].Shell, c.polygons[p].Shell) << "polygon " << p;
      EXPECT_EQ(polygons[p].Holes, c.polygons[p].Holes) << "polygon " << p;
    }
    EXPECT_EQ(oracle.PolygonIsValid(c.rings), c.valid);
    EXPECT_EQ(geos.IsValid(views), c.valid);
  }
}

TEST(RingOrganization, ARingLiesInsideAnotherAsItsVerticesClearOfTheBoundarySay) {
  const std::vector<GeoPoint> outer = square(0, 0, 10, 10);
  struct Inside {
    const char* name;
    std::vector<GeoPoint> inner;
    bool inside;
  };
  const Inside cases[] = {
      {"inside, first vertex on the boundary", {{10, 5}, {8, 6}, {8, 4}, {10, 5}}, true},
      {"outside, first vertex on the boundary", {{10, 5}, {12, 4}, {12, 6}, {10, 5}}, false},
      {"outside, first vertex a corner", {{10, 10}, {12, 10}, {12, 12}, {10, 10}}, false},
      // Every vertex on the boundary: the middle of a segment decides.
      {"a triangle on three corners", {{0, 0}, {0, 10}, {10, 10}, {0, 0}}, true},
      {"the same ring", outer, false},
  };
  for (const Inside& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RingLiesInside(c.inner, outer), c.inside);
  }
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

// Many points against one ring at once, with every tie a small grid gives
// (points on vertices and edges, horizontal edges, edges through a point's
// row): the same sides as asking point by point.
TEST(RingOrganization, SidesOfManyPointsAtOnceAreThoseOfEachAlone) {
  std::uint32_t state = 12345;
  auto next = [&state](int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(n));
  };
  auto onSegment = [](const GeoPoint& a, const GeoPoint& b, const GeoPoint& p) {
    const double cross = (b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X);
    return cross == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) &&
           std::min(a.Y, b.Y) <= p.Y && p.Y <= std::max(a.Y, b.Y);
  };
  int boundary = 0;
  int inside = 0;
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<GeoPoint> ring;
    const int n = 3 + next(10);
    for (int i = 0; i < n; ++i) {
      ring.push_back({static_cast<double>(next(7)), static_cast<double>(next(7))});
    }
    ring.push_back(ring[0]);
    std::vector<GeoPoint> points;
    // Many points at once, and a few (which take another way).
    const int count = trial % 2 == 0 ? 40 : 1 + next(4);
    for (int k = 0; k < count; ++k) {
      points.push_back({static_cast<double>(next(9)) - 1, static_cast<double>(next(9)) - 1});
    }
    std::vector<PointSide> sides;
    SidesOfPoints(ring, points, sides);
    ASSERT_EQ(sides.size(), points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      bool onRing = false;
      for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        onRing = onRing || onSegment(ring[i], ring[i + 1], points[k]);
      }
      const PointSide expected = onRing                               ? PointSide::Boundary
                                 : RingContainsPoint(ring, points[k]) ? PointSide::Inside
                                                                      : PointSide::Outside;
      ASSERT_EQ(sides[k], expected) << "trial " << trial << ", point " << k;
      boundary += expected == PointSide::Boundary;
      inside += expected == PointSide::Inside;
    }
  }
  // The grid makes every kind common.
  EXPECT_GT(boundary, 500);
  EXPECT_GT(inside, 500);
}

}  // namespace
}  // namespace curvista
