// The exact segment tests and the sweep that finds where rings meet, judged
// by integer arithmetic and by GEOS on rings full of the cases that break
// inexact code: vertices on a small grid, so that rings touch, run along
// each other and cross in vertices.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "GeosOracle.h"
#include "RingContactFinder.h"
#include "SegmentContact.h"

namespace curvista {
namespace {

using Ring = std::vector<GeoPoint>;

// Wide enough for the exact determinant of coordinates below 2^53.
__extension__ typedef __int128 Int128;

int sign128(Int128 v) {
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

TEST(SegmentContact, OrientationIsExactWhereDoublesRoundAway) {
  // Integers below 2^53 are exact doubles and their orientation is exact in
  // 128-bit integers; nearly collinear triples of large coordinates are
  // where the rounded determinant has the wrong sign or none.
  std::mt19937_64 random(7);
  int undecidedInDoubles = 0;
  for (int i = 0; i < 20000; ++i) {
    // Large steps, so that the products round by far more than the
    // determinant of the wobbles.
    const std::int64_t ax = static_cast<std::int64_t>(random() % (1ull << 50));
    const std::int64_t ay = static_cast<std::int64_t>(random() % (1ull << 50));
    const std::int64_t dx = static_cast<std::int64_t>(random() % (1ull << 47)) - (1ll << 46);
    const std::int64_t dy = static_cast<std::int64_t>(random() % (1ull << 47)) - (1ll << 46);
    const std::int64_t k = static_cast<std::int64_t>(random() % 31) + 1;
    const std::int64_t wobbleX = static_cast<std::int64_t>(random() % 3) - 1;
    const std::int64_t wobbleY = static_cast<std::int64_t>(random() % 3) - 1;
    const std::int64_t bx = ax + dx;
    const std::int64_t by = ay + dy;
    const std::int64_t cx = ax + k * dx + wobbleX;
    const std::int64_t cy = ay + k * dy + wobbleY;
    const Int128 det =
        static_cast<Int128>(bx - ax) * (cy - ay) - static_cast<Int128>(by - ay) * (cx - ax);
    const GeoPoint a{static_cast<double>(ax), static_cast<double>(ay)};
    const GeoPoint b{static_cast<double>(bx), static_cast<double>(by)};
    const GeoPoint c{static_cast<double>(cx), static_cast<double>(cy)};
    ASSERT_EQ(ExactOrientation(a, b, c), sign128(det)) << ax << " " << ay << " " << k;
    const double naive = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
    undecidedInDoubles += (naive > 0) - (naive < 0) != sign128(det);
  }
  // The table exercises the exact path, not only the estimate.
  EXPECT_GT(undecidedInDoubles, 100);
}

TEST(SegmentContact, KindsOfContact) {
  struct Case {
    const char* name;
    GeoPoint a, b, c, d;
    ContactKind kind;
    GeoPoint point;
  };
  const Case cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, ContactKind::Crossing, {1, 1}},
      {"apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, ContactKind::None, {}},
      {"on one line, apart", {0, 0}, {1, 1}, {2, 2}, {3, 3}, ContactKind::None, {}},
      {"end point on the other", {0, 0}, {2, 0}, {1, 0}, {1, 5}, ContactKind::Touching, {1, 0}},
      {"common end point", {0, 0}, {2, 0}, {2, 0}, {3, 7}, ContactKind::Touching, {2, 0}},
      {"overlap", {0, 0}, {4, 0}, {3, 0}, {6, 0}, ContactKind::Collinear, {3, 0}},
      {"contained", {0, 0}, {4, 4}, {1, 1}, {2, 2}, ContactKind::Collinear, {1, 1}},
      {"point on segment", {0, 0}, {4, 4}, {3, 3}, {3, 3}, ContactKind::Collinear, {3, 3}},
      {"almost touching", {0, 0}, {4, 0}, {2, 1e-300}, {2, 5}, ContactKind::None, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SegmentContact contact = FindSegmentContact(c.a, c.b, c.c, c.d);
    EXPECT_EQ(contact.Kind, c.kind);
    if (c.kind != ContactKind::None) {
      EXPECT_EQ(contact.Point, c.point);
    }
    // The same contact seen from the other segment.
    EXPECT_EQ(FindSegmentContact(c.c, c.d, c.a, c.b).Kind, c.kind);
  }
  EXPECT_TRUE(SegmentsFoldBack({0, 0}, {4, 0}, {1, 0}));
  EXPECT_TRUE(SegmentsFoldBack({0, 0}, {4, 0}, {-1, 0}));
  EXPECT_FALSE(SegmentsFoldBack({0, 0}, {4, 0}, {5, 0}));
  EXPECT_FALSE(SegmentsFoldBack({0, 0}, {4, 0}, {4, 1}));
}

// A closed ring of n random vertices on a grid of side cells.
Ring randomRing(std::mt19937& random, int n, int cells) {
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const auto side = static_cast<unsigned>(cells);
    ring.push_back({static_cast<double>(random() % side), static_cast<double>(random() % side)});
  }
  ring.push_back(ring.front());
  return ring;
}

// Star-shaped rings are mostly simple, so that both answers come up often.
Ring randomStar(std::mt19937& random, int n, double cx, double cy) {
  static constexpr int dirs[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                     {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const int r = 1 + static_cast<int>(random() % 4);
    const int* d = dirs[(i * 8) / n];
    ring.push_back({cx + d[0] * r + static_cast<int>(random() % 2),
                    cy + d[1] * r + static_cast<int>(random() % 2)});
  }
  ring.push_back(ring.front());
  return ring;
}

TEST(RingContactFinder, OneRingIsCleanExactlyWhenGeosFindsItValid) {
  GeosOracle geos;
  RingContactFinder finder;
  std::mt19937 random(11);
  int clean = 0;
  int broken = 0;
  for (int i = 0; i < 4000; ++i) {
    const Ring ring = i % 2 == 0 ? randomRing(random, 3 + static_cast<int>(random() % 6), 5)
                                 : randomStar(random, 8 + static_cast<int>(random() % 8), 10, 10);
    const std::span<const GeoPoint> view(ring);
    std::vector<RingContact> contacts;
    const bool found = finder.Find({&view, 1}, &contacts);
    const bool valid = geos.PolygonIsValid({ring});
    ASSERT_EQ(found, !valid) << "case " << i;
    ASSERT_EQ(finder.Find({&view, 1}, nullptr), found);
    ASSERT_EQ(contacts.empty(), !found);
    (valid ? clean : broken) += 1;
  }
  EXPECT_GT(clean, 500);
  EXPECT_GT(broken, 500);
}

TEST(RingContactFinder, TwoRingsMeetExactlyWhenGeosSaysTheirLinesDo) {
  GeosOracle geos;
  RingContactFinder finder;
  std::mt19937 random(5);
  int meeting = 0;
  int apart = 0;
  for (int i = 0; i < 3000; ++i) {
    const Ring a = randomStar(random, 10, 10, 10);
    const Ring b = randomStar(random, 10, 10 + static_cast<int>(random() % 8), 10);
    const std::span<const GeoPoint> one[] = {a};
    const std::span<const GeoPoint> other[] = {b};
    if (finder.Find(one, nullptr) || finder.Find(other, nullptr)) {
      continue;  // only contacts between the rings are judged here
    }
    const std::span<const GeoPoint> both[] = {a, b};
    std::vector<RingContact> contacts;
    const bool found = finder.Find(both, &contacts);
    ASSERT_EQ(found, geos.RingsMeet(a, b)) << "case " << i;
    for (const RingContact& c : contacts) {
      ASSERT_EQ(c.RingA, 0u);
      ASSERT_EQ(c.RingB, 1u);
    }
    (found ? meeting : apart) += 1;
  }
  EXPECT_GT(meeting, 100);
  EXPECT_GT(apart, 100);
}

// Lines as the line repair searches them: open, or closed with equal ends.
TEST(RingContactFinder, ALineIsCleanExactlyWhenGeosFindsItSimple) {
  GeosOracle geos;
  RingContactFinder finder;
  std::mt19937 random(3);
  // Open: a random ring without its closing vertex.
  auto randomLine = [&random](bool closed) {
    Ring line = randomRing(random, 2 + static_cast<int>(random() % 7), 6);
    if (!closed) line.pop_back();
    return line;
  };
  int simple = 0;
  int crossing = 0;
  for (int i = 0; i < 6000; ++i) {
    const Ring line = randomLine(i % 3 == 0);
    const std::span<const GeoPoint> view(line);
    std::vector<RingContact> contacts;
    const bool found = finder.FindInLines({&view, 1}, &contacts);
    ASSERT_EQ(found, !geos.LineIsSimple(line)) << "case " << i;
    ASSERT_EQ(contacts.empty(), !found);
    (found ? crossing : simple) += 1;
  }
  EXPECT_GT(simple, 1000);
  EXPECT_GT(crossing, 1000);
  int meeting = 0;
  for (int i = 0; i < 3000; ++i) {
    const Ring a = randomLine(false);
    const Ring b = randomLine(i % 4 == 0);
    if (!geos.LineIsSimple(a) || !geos.LineIsSimple(b)) continue;
    const std::span<const GeoPoint> both[] = {a, b};
    ASSERT_EQ(finder.FindInLines(both, nullptr), geos.RingsMeet(a, b)) << "case " << i;
    meeting += geos.RingsMeet(a, b) ? 1 : 0;
  }
  EXPECT_GT(meeting, 100);
}

TEST(RingContactFinder, ReportsWhereAndCountsRepeatedVerticesAsNothing) {
  RingContactFinder finder;
  // A bow tie: segments 0 and 2 cross at (1, 1); repeated vertices added.
  const Ring bowTie = {{0, 0}, {2, 2}, {2, 2}, {2, 0}, {0, 2}, {0, 2}, {0, 0}};
  const std::span<const GeoPoint> view(bowTie);
  std::vector<RingContact> contacts;
  ASSERT_TRUE(finder.Find({&view, 1}, &contacts));
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].SegmentA, 0u);
  EXPECT_EQ(contacts[0].SegmentB, 3u);
  EXPECT_EQ(contacts[0].Contact.Kind, ContactKind::Crossing);
  EXPECT_EQ(contacts[0].Contact.Point, (GeoPoint{1, 1}));
  // A square with repeats is clean; a ring of two vertices is not a ring.
  const Ring square = {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
  const Ring sliver = {{0, 0}, {1, 1}, {0, 0}};
  const std::span<const GeoPoint> squareView(square);
  const std::span<const GeoPoint> sliverView(sliver);
  EXPECT_FALSE(finder.Find({&squareView, 1}, nullptr));
  EXPECT_TRUE(finder.Find({&sliverView, 1}, nullptr));
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

// A ring that zigzags north on one side and south on the other: thousands
// of chains share one x range, so the sweep in x alone would be quadratic
// and the tree of chain boxes takes over. It must find the same contacts.
TEST(RingContactFinder, ManyChainsSharingAnXRangeAreSweptAsWell) {
  GeosOracle geos;
  RingContactFinder finder;
  auto zigzag = [](int teeth, int crossAt) {
    Ring ring;
    for (int i = 0; i <= teeth; ++i) {
      ring.push_back({(i % 2) * 1.0, i * 0.01});
    }
    for (int i = teeth; i >= 0; --i) {
      // Optionally one tooth of the far side reaches across the gap.
      const double reach = i == crossAt ? -10.6 : 0.0;
      ring.push_back({10.0 + (i % 2) * 1.0 + reach, i * 0.01});
    }
    ring.push_back(ring.front());
    return ring;
  };
  for (const int crossAt : {-1, 1234}) {
    SCOPED_TRACE(crossAt);
    const Ring ring = zigzag(4000, crossAt);
    const std::span<const GeoPoint> view(ring);
    std::vector<RingContact> contacts;
    const bool found = finder.Find({&view, 1}, &contacts);
    EXPECT_EQ(found, !geos.PolygonIsValid({ring}));
    EXPECT_EQ(found, crossAt >= 0);
  }
}

}  // namespace
}  // namespace curvista
