#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "CoverageCrossings.h"

namespace curvista {
namespace {

std::vector<SegmentMeeting> meetings(const std::vector<std::vector<GeoPoint>>& lines, bool closed) {
  std::vector<std::span<const GeoPoint>> spans;
  for (const auto& line : lines) spans.emplace_back(line);
  CrossingFinder finder;
  std::vector<SegmentMeeting> found;
  finder.Find(spans, closed, found);
  return found;
}

TEST(CrossingFinder, CountsCrossingsEndsInsideAndOverlapsButNotSharedVertices) {
  struct Case {
    const char* name;
    std::vector<std::vector<GeoPoint>> lines;
    bool closed;
    std::size_t expected;
  };
  const Case cases[] = {
      {"two lines crossing", {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}}, false, 1},
      {"meeting in an end of both", {{{0, 0}, {5, 5}}, {{5, 5}, {10, 0}}}, false, 0},
      {"one ends inside the other", {{{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}}, false, 1},
      {"an end inside the other at the edge of both boxes",
       {{{0, 0}, {10, 0}}, {{10, -5}, {10, 5}}},
       false,
       1},
      {"overlapping along a stretch", {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}}, false, 1},
      {"collinear, touching in an end", {{{0, 0}, {10, 0}}, {{10, 0}, {15, 0}}}, false, 0},
      {"a line crossing itself", {{{0, 0}, {10, 0}, {10, 1}, {9, -1}, {20, 0}}}, false, 1},
      {"a line folding back", {{{0, 0}, {10, 0}, {5, 0}}}, false, 1},
      {"a simple closed ring", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, true, 0},
      {"a bow tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}}, true, 1},
      {"far apart", {{{0, 0}, {1, 1}}, {{5, 5}, {6, 5}}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(meetings(c.lines, c.closed).size(), c.expected);
  }
}

// Every pair of segments tested on its own: two separate one-segment lines
// for segments apart, the two-segment stretch for neighbours along a line.
std::vector<SegmentMeeting> meetingsPairByPair(const std::vector<std::vector<GeoPoint>>& lines) {
  std::vector<SegmentMeeting> all;
  CrossingFinder finder;
  for (uint32_t la = 0; la < lines.size(); ++la) {
    for (uint32_t sa = 0; sa + 1 < lines[la].size(); ++sa) {
      for (uint32_t lb = la; lb < lines.size(); ++lb) {
        for (uint32_t sb = lb == la ? sa + 1 : 0; sb + 1 < lines[lb].size(); ++sb) {
          std::vector<SegmentMeeting> found;
          if (la == lb && sb == sa + 1) {
            const std::span<const GeoPoint> stretch(lines[la].data() + sa, 3);
            finder.Find(std::span<const std::span<const GeoPoint>>(&stretch, 1), false, found);
          } else {
            const std::span<const GeoPoint> pair[] = {{lines[la].data() + sa, 2},
                                                      {lines[lb].data() + sb, 2}};
            finder.Find(pair, false, found);
          }
          for (const SegmentMeeting& m : found) {
            all.push_back({la, sa, lb, sb, m.At});
          }
        }
      }
    }
  }
  return all;
}

TEST(CrossingFinder, FindsWhatTestingEveryPairFinds) {
  // A wiggly line crossing itself here and there, beside a second one; a
  // figure going out and back across itself a few times (segments in a few
  // long stretches along the sweep, each in order or in reverse: an even
  // and an odd number of them, the first rising or falling); and a line
  // through random points, whose segments overlap so many others that no
  // sweep along one axis pays.
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> wiggle(-1.5, 1.5);
  std::uniform_real_distribution<double> anywhere(0, 100);
  std::vector<GeoPoint> wiggly;
  std::vector<GeoPoint> beside;
  for (int k = 0; k < 300; ++k) {
    wiggly.push_back({k * 0.5 + wiggle(random), 3 * std::sin(k * 0.3) + wiggle(random)});
    beside.push_back({k * 0.5 + wiggle(random), 4 + wiggle(random)});
  }
  std::vector<GeoPoint> scattered;
  for (int k = 0; k < 300; ++k) {
    scattered.push_back({anywhere(random), anywhere(random)});
  }
  std::vector<GeoPoint> figure;
  std::vector<GeoPoint> partFalling;
  for (int k = 0; k < 600; ++k) {
    const double t = k * 2 * std::numbers::pi / 600;
    figure.push_back({50 * std::sin(3 * t), 10 * std::sin(17 * t)});
    if (k < 500) {
      partFalling.push_back({-50 * std::sin(3 * t + 0.2), 10 * std::sin(17 * t)});
    }
  }
  const std::vector<std::vector<std::vector<GeoPoint>>> cases = {
      {wiggly, beside}, {figure}, {partFalling}, {scattered}};
  for (const auto& lines : cases) {
    const std::vector<SegmentMeeting> expected = meetingsPairByPair(lines);
    const std::vector<SegmentMeeting> found = meetings(lines, false);
    EXPECT_GT(expected.size(), 10u);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(found[k].LineA, expected[k].LineA);
      EXPECT_EQ(found[k].SegmentA, expected[k].SegmentA);
      EXPECT_EQ(found[k].LineB, expected[k].LineB);
      EXPECT_EQ(found[k].SegmentB, expected[k].SegmentB);
      EXPECT_EQ(found[k].At, expected[k].At);
    }
  }
}

TEST(CutArcLoops, CutsAtTheCrossingAndKeepsTheEnds) {
  std::vector<GeoPoint> arc = {{0, 0}, {10, 0}, {10, 1}, {9, -1}, {20, 0}};
  CrossingFinder finder;
  std::vector<SegmentMeeting> scratch;
  EXPECT_EQ(CutArcLoops(arc, finder, scratch), 1);
  const std::vector<GeoPoint> expected = {{0, 0}, {9.5, 0}, {9, -1}, {20, 0}};
  EXPECT_EQ(arc, expected);
  EXPECT_TRUE(meetings({arc}, false).empty());
  // Nothing to cut: unchanged.
  std::vector<GeoPoint> straight = {{0, 0}, {5, 1}, {10, 0}};
  EXPECT_EQ(CutArcLoops(straight, finder, scratch), 0);
  EXPECT_EQ(straight.size(), 3u);
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

TEST(CoverageCrossingsBetweenArcs, NestedRingsAreSweptAlikeOnAnyThreadCount) {
  // Sixty nested rings half a unit apart lie whole within each other's
  // boxes, which sends the search to the sweep; a short line crosses two of
  // them, and only those.
  std::vector<std::vector<GeoPoint>> lines;
  for (int k = 0; k < 60; ++k) {
    const double r = 10 + 0.5 * k;
    std::vector<GeoPoint> ring;
    for (int i = 0; i <= 400; ++i) {
      const double t = 6.283185307179586 * (i % 400) / 400;
      ring.push_back({r * std::cos(t), r * std::sin(t)});
    }
    lines.push_back(ring);
  }
  lines.push_back(
      {{19.8 * std::cos(0.3), 19.8 * std::sin(0.3)}, {20.8 * std::cos(0.3), 20.8 * std::sin(0.3)}});
  const std::vector<std::span<const GeoPoint>> arcs(lines.begin(), lines.end());
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    std::vector<ArcCrossing> found;
    FindCrossingsBetweenArcs(arcs, threads, nullptr, found);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const ArcCrossing& c : found) pairs.emplace_back(c.ArcA, c.ArcB);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{20, 60}, {21, 60}}));
  }
}

}  // namespace
}  // namespace curvista
