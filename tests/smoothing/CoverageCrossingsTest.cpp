/*
 * Checks that CrossingFinder counts the places where segments meet by the rules of the table, and
 * that CutArcLoops removes a loop at such a place. The first test runs small figures through
 * meetings(), which hands the finder views of the lines. The second cuts an arc in place, then
 * passes the result through the same helper to see that nothing meets any more.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CoverageCrossings.h"

namespace curvista {
namespace {

std::vector<SegmentMeeting> meetings(const std::vector<std::vector<GeoPoint>>& lines, bool closed) {
  // These spans only view the points in lines, which must therefore stay alive and unchanged until
  // Find returns.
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

TEST(CutArcLoops, CutsAtTheCrossingAndKeepsTheEnds) {
  std::vector<GeoPoint> arc = {{0, 0}, {10, 0}, {10, 1}, {9, -1}, {20, 0}};
  CrossingFinder finder;
  std::vector<SegmentMeeting> scratch;
  EXPECT_EQ(CutArcLoops(arc, finder, scratch), 1);
  // The segment from (10,1) to (9,-1) passes y = 0 halfway, at x = 9.5, on the first segment. That
  // point replaces the loop's vertices (10,0) and (10,1).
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
