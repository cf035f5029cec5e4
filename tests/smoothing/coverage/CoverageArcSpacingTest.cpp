#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CoverageArcSpacing.h"

namespace curvista {
namespace {

TEST(GradeArcSpacing, PutsDoublingStepsIntoSegmentsFarLongerThanTheirNeighbour) {
  struct Case {
    const char* name;
    std::vector<GeoPoint> line;
    bool closed;
    std::vector<GeoPoint> expected;
  };
  const Case cases[] = {
      {"even spacing stays",
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}},
       false,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"one segment has no neighbour to grade from", {{0, 0}, {100, 0}}, false, {{0, 0}, {100, 0}}},
      // Steps of 2, 4, 8 and 16 after the short edge, and as the long edge
      // is the last, steps of 1, 2, 4, 8 and 16 before the end, until the
      // rest (38) is no more than three times the steps beside it.
      {"short edge before a long one",
       {{0, 0}, {1, 0}, {100, 0}},
       false,
       {{0, 0},
        {1, 0},
        {3, 0},
        {7, 0},
        {15, 0},
        {31, 0},
        {69, 0},
        {85, 0},
        {93, 0},
        {97, 0},
        {99, 0},
        {100, 0}}},
      {"long edge before a short one: steps from its far end",
       {{0, 0}, {99, 0}, {100, 0}},
       false,
       {{0, 0}, {37, 0}, {69, 0}, {85, 0}, {93, 0}, {97, 0}, {99, 0}, {100, 0}}},
      // Both long sides of a cycle are graded from both ends, the closing
      // one too.
      {"cycle with two short edges",
       {{0, 0}, {1, 0}, {1, 10}, {0, 10}},
       true,
       {{0, 0}, {1, 0}, {1, 2}, {1, 8}, {1, 10}, {0, 10}, {0, 8}, {0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GeoPoint> out;
    GradeArcSpacing(c.line, c.closed, out);
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
      EXPECT_NEAR(out[k].X, c.expected[k].X, 1e-12) << k;
      EXPECT_NEAR(out[k].Y, c.expected[k].Y, 1e-12) << k;
    }
  }
}

TEST(GradeArcSpacing, KeepsEveryPointAndBoundsTheSpacingOfAnyLine) {
  // An uneven line: every input point stays in order, the inserted ones lie
  // on their segment, and no graded segment is more than a small factor
  // longer than the one next to it unless the input's already was.
  const std::vector<GeoPoint> line = {{0, 0},       {0.01, 0.002}, {50, 3},  {50.5, 3.1},
                                      {50.6, 3.05}, {90, -20},     {90, -21}};
  std::vector<GeoPoint> out;
  GradeArcSpacing(line, false, out);
  ASSERT_GT(out.size(), line.size());
  std::size_t next = 0;
  std::vector<double> lengths;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (next < line.size() && out[k] == line[next]) {
      ++next;
    } else {
      ASSERT_GT(next, 0u);
      ASSERT_LT(next, line.size());
      const GeoPoint a = line[next - 1];
      const GeoPoint b = line[next];
      const double cross = (b.X - a.X) * (out[k].Y - a.Y) - (b.Y - a.Y) * (out[k].X - a.X);
      EXPECT_NEAR(cross, 0, 1e-9 * std::hypot(b.X - a.X, b.Y - a.Y)) << k;
    }
    if (k > 0) {
      lengths.push_back(std::hypot(out[k].X - out[k - 1].X, out[k].Y - out[k - 1].Y));
    }
  }
  EXPECT_EQ(next, line.size());
  for (std::size_t k = 0; k + 1 < lengths.size(); ++k) {
    const double ratio =
        std::max(lengths[k], lengths[k + 1]) / std::min(lengths[k], lengths[k + 1]);
    EXPECT_LE(ratio, 2 * MaxGradedSpacingRatio) << "segments " << k << " and " << k + 1;
  }
}

TEST(GradeArcSpacing, DegenerateNeighboursInsertALimitedNumberOfPoints) {
  // A neighbour of no length, or one of 1e-300 beside a segment of 1: no
  // endless or huge grading, and nothing is put into a segment that is not
  // finite.
  const std::vector<GeoPoint> tiny = {{0, 0}, {1e-300, 0}, {1, 0}};
  std::vector<GeoPoint> out;
  GradeArcSpacing(tiny, false, out);
  EXPECT_LE(out.size(), tiny.size() + 60);
  EXPECT_EQ(out.front(), tiny.front());
  EXPECT_EQ(out.back(), tiny.back());
  const std::vector<GeoPoint> huge = {{0, 0}, {1, 0}, {INFINITY, 0}, {1, 1}};
  GradeArcSpacing(huge, false, out);
  EXPECT_EQ(out, huge);
  const std::vector<GeoPoint> repeated = {{0, 0}, {0, 0}, {10, 0}};
  GradeArcSpacing(repeated, false, out);
  EXPECT_EQ(out, repeated);
}

}  // namespace
}  // namespace curvista
