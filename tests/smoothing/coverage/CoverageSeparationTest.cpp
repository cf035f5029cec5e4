#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "CoverageCrossings.h"
#include "CoverageSeparation.h"
#include "SegmentContact.h"

namespace curvista {
namespace {

using Lines = std::vector<std::vector<GeoPoint>>;

// Whether lines a and b (a line with itself when a == b) have two segments
// that meet, every pair tested.
bool meetPairByPair(const Lines& lines, std::size_t a, std::size_t b) {
  for (std::size_t i = 0; i + 1 < lines[a].size(); ++i) {
    for (std::size_t j = a == b ? i + 1 : 0; j + 1 < lines[b].size(); ++j) {
      const GeoPoint p = lines[a][i], q = lines[a][i + 1];
      const GeoPoint r = lines[b][j], s = lines[b][j + 1];
      GeoPoint at;
      if (!(p == q) && !(r == s) && SegmentsMeet(p, q, r, s, at)) return true;
    }
  }
  return false;
}

// Whether line a has no point in common with another line, and none with
// itself but where its segments follow each other, without folding back.
bool apart(const Lines& lines, std::size_t a) {
  for (std::size_t b = 0; b < lines.size(); ++b) {
    for (std::size_t i = 0; i + 1 < lines[a].size(); ++i) {
      for (std::size_t j = 0; j + 1 < lines[b].size(); ++j) {
        const GeoPoint p = lines[a][i], q = lines[a][i + 1];
        const GeoPoint r = lines[b][j], s = lines[b][j + 1];
        if (p == q || r == s || (a == b && i == j)) continue;
        if (a == b && (j == i + 1 || i == j + 1)) {
          // Following each other: apart unless the second folds back.
          const bool retrace = j == i + 1 ? p == s : q == r;
          GeoPoint at;
          if (retrace || SegmentsMeet(p, q, r, s, at)) return false;
          continue;
        }
        if (FindSegmentContact(p, q, r, s).Kind != ContactKind::None) return false;
      }
    }
  }
  return true;
}

std::vector<uint8_t> mark(const Lines& lines, bool& settled) {
  std::vector<std::span<const GeoPoint>> spans(lines.begin(), lines.end());
  std::vector<uint8_t> marked(lines.size(), 0);
  settled = LineSeparation().Mark(spans, marked);
  return marked;
}

TEST(LineSeparation, NoTwoUnmarkedLinesMeetAndLinesApartStayUnmarked) {
  // Points on a small lattice, so that lines share ends and vertices, run
  // along each other, stand vertical, repeat points, cross over in a common
  // vertex and start on one another as often as they cross.
  std::mt19937_64 random(23);
  std::uniform_int_distribution<int> coordinate(0, 7);
  std::uniform_int_distribution<int> lineCount(2, 9);
  std::uniform_int_distribution<int> pointCount(2, 5);
  int meetings = 0;
  int linesApart = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    Lines lines(static_cast<std::size_t>(lineCount(random)));
    for (auto& line : lines) {
      const int n = pointCount(random);
      for (int k = 0; k < n; ++k) {
        line.push_back(
            {static_cast<double>(coordinate(random)), static_cast<double>(coordinate(random))});
      }
    }
    bool settled = false;
    const std::vector<uint8_t> marked = mark(lines, settled);
    for (std::size_t a = 0; a < lines.size(); ++a) {
      for (std::size_t b = a; b < lines.size(); ++b) {
        if (!meetPairByPair(lines, a, b)) continue;
        ++meetings;
        if (settled) {
          EXPECT_TRUE(marked[a] != 0 || marked[b] != 0)
              << "trial " << trial << ": lines " << a << " and " << b << " meet unmarked";
        }
      }
      if (apart(lines, a)) {
        ++linesApart;
        EXPECT_EQ(marked[a], 0) << "trial " << trial << ": line " << a << " marked in vain";
      }
    }
  }
  // Both came up often.
  EXPECT_GT(meetings, 20000);
  EXPECT_GT(linesApart, 5000);
}

TEST(LineSeparation, ManyLongLinesSideBySideAreSettledAndACrossingAmongThemIsFound) {
  // Long slanted lines a unit apart: each line's box holds hundreds of
  // others, none meets another; then one is bent across its neighbour.
  Lines lines;
  for (int k = 0; k < 400; ++k) {
    std::vector<GeoPoint> line;
    for (int v = 0; v <= 8; ++v) {
      line.push_back({k + 50.0 * v + 0.3 * ((k + v) % 2), 50.0 * v});
    }
    lines.push_back(line);
  }
  bool settled = false;
  std::vector<uint8_t> marked = mark(lines, settled);
  EXPECT_TRUE(settled);
  for (std::size_t a = 0; a < lines.size(); ++a) ASSERT_EQ(marked[a], 0) << a;

  lines[200][4].X += 1.5;  // over line 201
  ASSERT_TRUE(meetPairByPair(lines, 200, 201));
  marked = mark(lines, settled);
  EXPECT_TRUE(settled);
  EXPECT_TRUE(marked[200] != 0 || marked[201] != 0);
}

TEST(LineSeparation, CoordinatesTheExactTestsDoNotTakeAreMarked) {
  const Lines lines = {{{0, 0}, {1, 1}},
                       {{0, 1}, {NAN, 0}},
                       {{0, 2}, {INFINITY, 2}},
                       {{5, 5}, {1e200, 5}},
                       {{7, 7}, {8, 8}}};
  bool settled = false;
  const std::vector<uint8_t> marked = mark(lines, settled);
  EXPECT_TRUE(settled);
  EXPECT_EQ(marked, (std::vector<uint8_t>{0, 1, 1, 1, 0}));
}

}  // namespace
}  // namespace curvista
