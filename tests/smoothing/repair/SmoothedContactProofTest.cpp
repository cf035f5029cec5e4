// The proof that lets the polygon repair leave a polygon without searching
// it: whatever it proves, the contact finder and the repair must agree
// with. The finder is the judge of contacts; the repair with the proof
// switched off is the judge of whole results.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "GisWKT.h"
#include "RingContactFinder.h"
#include "ShapeRings.h"
#include "SmoothKernel.h"
#include "SmoothedContactProof.h"
#include "SmoothedPolygonRepair.h"
#include "SmoothedText.h"

namespace curvista {
namespace {

using Ring = std::vector<GeoPoint>;
using Rings = std::vector<Ring>;

// splitmix64, so that every run draws the same shapes.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  double Unit() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-53;
  }
  double Uniform(double low, double high) { return low + (high - low) * Unit(); }
  int Integer(int low, int high) {
    return low + static_cast<int>(Unit() * static_cast<double>(high - low + 1));
  }

 private:
  std::uint64_t state_;
};

Ring closed(Ring ring) {
  ring.push_back(ring.front());
  return ring;
}

bool finderFindsContact(const Rings& rings) {
  const std::vector<std::span<const GeoPoint>> views(rings.begin(), rings.end());
  RingContactFinder finder;
  return finder.Find(views, nullptr);
}

// A ring around (cx, cy): radii drawn between the bounds, angles stepping
// round `turns` times, each step jittered by up to `jitter` steps (beyond
// half a step rings start to cross themselves), snapped to a grid of
// `grid` so that collinear and repeated points occur.
Ring drawnRing(Random& rng, double cx, double cy, double low, double high, int count, double turns,
               double jitter, double grid, bool clockwise) {
  Ring ring;
  const double step = turns * 2 * M_PI / count;
  for (int i = 0; i < count; ++i) {
    const double angle = (i + rng.Uniform(-jitter, jitter)) * step * (clockwise ? -1 : 1);
    const double r = rng.Uniform(low, high);
    double x = cx + r * std::cos(angle);
    double y = cy + r * std::sin(angle);
    if (grid > 0) {
      x = std::round(x / grid) * grid;
      y = std::round(y / grid) * grid;
    }
    ring.push_back({x, y});
  }
  return closed(ring);
}

TEST(RingProvedSimple, RingsItProvesTheFinderFindsClean) {
  // Many shapes the proof should take, and many it must refuse: rings
  // that cross themselves, go round twice, fold at a repeated point or
  // lie on a coarse grid. Whatever it proves, the finder finds clean; and
  // it proves most of the clean rings that are star-shaped by making.
  Random rng(20270102);
  int proved = 0;
  int cleanUnproved = 0;
  int crossing = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int count = rng.Integer(3, 40);
    const double jitter = trial % 3 == 0 ? 0.0 : rng.Uniform(0.0, 1.5);
    const double turns = trial % 17 == 0 ? 2.0 : 1.0;
    const double grid = trial % 5 == 0 ? 1.0 : 0.0;
    const Ring ring =
        drawnRing(rng, rng.Uniform(-1e3, 1e3), rng.Uniform(-1e3, 1e3), rng.Uniform(0.5, 5.0),
                  rng.Uniform(5.0, 20.0), count, turns, jitter, grid, trial % 2 == 0);
    const bool contact = finderFindsContact({ring});
    const bool provedSimple = RingProvedSimple(ring);
    if (provedSimple) {
      ++proved;
      ASSERT_FALSE(contact) << "trial " << trial;
    } else if (!contact) {
      ++cleanUnproved;
    } else {
      ++crossing;
    }
  }
  EXPECT_GT(proved, 5000);
  EXPECT_GT(cleanUnproved, 100);
  EXPECT_GT(crossing, 1000);
}

TEST(RingProvedSimple, RefusesWhatItCannotTellAndTakesPlainOutlines) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Ring ring;
    bool proved;
  };
  const Case cases[] = {
      {"square, left turns", closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), true},
      {"square, right turns", closed({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), true},
      {"triangle", closed({{0, 0}, {10, 0}, {5, 8}}), true},
      // The centre of the box lies on the line of every point.
      {"flat", closed({{0, 0}, {5, 0}, {10, 0}}), false},
      {"a point twice in a row", closed({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}), false},
      // Star polygon {5/2}: every turn left, twice round, crossing itself.
      {"pentagram",
       closed({{0, 10}, {5.878, -8.09}, {-9.511, 3.09}, {9.511, 3.09}, {-5.878, -8.09}}), false},
      // Simple, but the centre of its box lies outside: nothing proved.
      {"C shape", closed({{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 8}, {10, 8}, {10, 10}, {0, 10}}),
       false},
      // A segment on the line through the centre (5, 5).
      {"edge through the centre", closed({{0, 0}, {10, 10}, {0, 10}, {10, 0}}), false},
      {"not closed", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
      {"NaN", closed({{0, 0}, {10, 0}, {nan, 10}, {0, 10}}), false},
      {"infinity", closed({{0, 0}, {inf, 0}, {10, 10}, {0, 10}}), false},
      {"three points", {{0, 0}, {10, 0}, {0, 0}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RingProvedSimple(c.ring), c.proved) << c.name;
    if (c.proved) {
      EXPECT_FALSE(finderFindsContact({c.ring})) << c.name;
    }
  }
}

Ring square(double x0, double y0, double x1, double y1) {
  return closed({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

TEST(SmoothedContactProof, RingsApartOnlyWhereTheyMeetNowhereAndNestAsBefore) {
  // Rings given directly, input and "smoothed", to sit on either side of
  // each rule: a hole clear of its outer ring or touching it by a hair, a
  // hole that left its outer ring, islands apart or overlapping.
  const Ring shell = square(0, 0, 100, 100);
  const double hair = std::nextafter(0.0, 1.0);
  struct Case {
    const char* name;
    Rings input;
    Rings output;
    bool apart;
  };
  const Case cases[] = {
      {"hole inside before and after",
       {shell, square(40, 40, 60, 60)},
       {shell, square(41, 41, 59, 59)},
       true},
      {"hole a hair inside the outer ring",
       {shell, square(hair, 40, 60, 60)},
       {shell, square(hair, 40, 60, 60)},
       true},
      {"hole touching the outer ring",
       {shell, square(0, 40, 60, 60)},
       {shell, square(0, 40, 60, 60)},
       false},
      {"hole crossing the outer ring",
       {shell, square(40, 40, 60, 60)},
       {shell, square(90, 40, 110, 60)},
       false},
      {"hole left outside",
       {shell, square(40, 40, 60, 60)},
       {shell, square(140, 40, 160, 60)},
       false},
      {"hole inside only after",
       {shell, square(140, 40, 160, 60)},
       {shell, square(40, 40, 60, 60)},
       false},
      {"islands apart", {shell, square(200, 0, 300, 100)}, {shell, square(200, 0, 300, 100)}, true},
      {"islands whose boxes meet",
       {shell, square(100, 0, 200, 100)},
       {shell, square(100, 0, 200, 100)},
       false},
      // Apart as smoothed, but one lay inside the other in the input.
      {"apart now, nested before",
       {shell, square(40, 40, 60, 60)},
       {shell, square(200, 40, 220, 60)},
       false},
  };
  SmoothedContactProof proof;
  for (const Case& c : cases) {
    const std::vector<std::span<const GeoPoint>> inputs(c.input.begin(), c.input.end());
    const std::vector<std::span<const GeoPoint>> outputs(c.output.begin(), c.output.end());
    const bool apart = proof.RingsProvedSimple(outputs) && proof.RingsProvedApart(inputs, outputs);
    EXPECT_EQ(apart, c.apart) << c.name;
    if (apart) {
      EXPECT_FALSE(finderFindsContact(c.output)) << c.name;
    }
  }
}

std::string polygonText(const Rings& rings) {
  std::string text = "POLYGON(";
  for (std::size_t r = 0; r < rings.size(); ++r) {
    text += r == 0 ? "(" : ",(";
    for (std::size_t i = 0; i < rings[r].size(); ++i) {
      if (i > 0) text += ",";
      char point[64];
      std::snprintf(point, sizeof point, "%.17g %.17g", rings[r][i].X, rings[r][i].Y);
      text += point;
    }
    text += ")";
  }
  return text + ")";
}

TEST(SmoothedContactProof, TheRepairGivesTheSameResultWithAndWithoutIt) {
  // Outer rings with holes drawn close to their edge and islands beside
  // them, smoothed by the default kernel and by the raw one (whose spikes
  // break rings, so that loops, crossings and swallowed holes occur): the
  // repair with the proof must return what the full search returns, ring
  // for ring, and the proof must have settled many polygons alone.
  Random rng(7);
  int settledByProof = 0;
  int repaired = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    Rings rings;
    const double radius = 100;
    rings.push_back(drawnRing(rng, 0, 0, rng.Uniform(0.3, 0.9) * radius, radius, rng.Integer(4, 30),
                              1, rng.Uniform(0, 0.7), 0, true));
    const int holes = rng.Integer(0, 2);
    for (int h = 0; h < holes; ++h) {
      const double cx = rng.Uniform(-0.7, 0.7) * radius;
      rings.push_back(drawnRing(rng, cx, rng.Uniform(-0.3, 0.3) * radius, 3, rng.Uniform(4, 35),
                                rng.Integer(3, 12), 1, rng.Uniform(0, 0.7), 0, false));
    }
    if (rng.Unit() < 0.3) {
      rings.push_back(drawnRing(rng, rng.Uniform(1.5, 2.5) * radius, 0, 0.3 * radius, radius,
                                rng.Integer(3, 20), 1, rng.Uniform(0, 0.6), 0, true));
    }
    const auto input = CreateShapeFromWKT(polygonText(rings));
    ASSERT_NE(input, nullptr);
    const int degree = 1 + trial % 3;
    SmoothKernel kernel;
    kernel.PreventNeedles(trial % 2 == 0);
    std::string text;
    ASSERT_EQ(BuildPolygonText(kernel, *input, degree, text), srOk);
    const auto smoothedShape = CreateShapeFromWKT(text);
    ASSERT_NE(smoothedShape, nullptr);
    const Rings smoothed = testing::ShapeRings(*smoothedShape);
    const std::vector<std::span<const GeoPoint>> views(smoothed.begin(), smoothed.end());

    SmoothedPolygonRepair withProof;
    SmoothedPolygonRepair searching;
    searching.ProveFirst(false);
    Rings fast;
    Rings full;
    const PolygonRepairResult a = withProof.Repair(*input, views, fast);
    const PolygonRepairResult b = searching.Repair(*input, views, full);
    ASSERT_EQ(a.RingsRepaired, b.RingsRepaired) << "trial " << trial;
    ASSERT_EQ(a.InputInvalid, b.InputInvalid) << "trial " << trial;
    ASSERT_EQ(a.Unrepaired, b.Unrepaired) << "trial " << trial;
    ASSERT_EQ(fast, full) << "trial " << trial;

    Rings inputRings = testing::ShapeRings(*input);
    const std::vector<std::span<const GeoPoint>> inputViews(inputRings.begin(), inputRings.end());
    SmoothedContactProof proof;
    if (proof.RingsProvedSimple(views) && proof.RingsProvedApart(inputViews, views)) {
      ++settledByProof;
      EXPECT_EQ(b.RingsRepaired, 0) << "trial " << trial;
    }
    repaired += b.RingsRepaired > 0 ? 1 : 0;
  }
  EXPECT_GT(settledByProof, 1000);
  EXPECT_GT(repaired, 100);
}

}  // namespace
}  // namespace curvista
