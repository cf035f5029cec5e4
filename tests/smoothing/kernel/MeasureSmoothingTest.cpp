// Z and M carried through smoothing, where some M are "no data" (below
// -1e38): no-data must never be averaged into a value that reads as a real
// measure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GisWKT.h"
#include "ShapeSmoother.h"

namespace curvista {
namespace {

constexpr double noData = -1e39;

struct Smoothed {
  std::vector<GeoPoint> points;
  std::vector<GeoMeasure> measures;
};

// The first part of the shape of wkt with measures, smoothed with its Z and
// M carried, as a job with Z and M kept smooths it.
Smoothed smoothWithMeasures(const std::string& wkt, MeasureKind kind,
                            const std::vector<GeoMeasure>& measures, int degree) {
  auto source = CreateShapeFromWKT(wkt);
  EXPECT_NE(source, nullptr) << wkt;
  source->SetMeasures(kind, measures, true);
  const SmoothingKind smoothing =
      wkt.starts_with("POLYGON") ? SmoothingKind::Polygons : SmoothingKind::Lines;
  ShapeSmoother smoother(smoothing, degree, ReadBackPath::Direct, true);
  smoother.CarryMeasures(true);
  std::unique_ptr<TGIS_Shape> result;
  EXPECT_EQ(smoother.Smooth(*source, result), srOk);
  Smoothed out;
  if (result == nullptr) return out;
  for (int32_t i = 0; i < result->GetPartSize(0); ++i) {
    out.points.push_back(result->GetPoint(0, i));
    out.measures.push_back(result->GetMeasure(0, i));
  }
  return out;
}

TEST(MeasureSmoothing, NoDataIsPassedOnAndNeverAveragedIntoARealMeasure) {
  struct Case {
    const char* name;
    const char* wkt;
    MeasureKind kind;
    std::vector<std::size_t> noDataAt;
  };
  const char* const zigzag =
      "LINESTRING(0 0,10 0,20 5,30 0,40 5,50 0,60 5,70 0,80 5,90 0,100 5,110 0)";
  const char* const ring =
      "POLYGON((0 0,0 10,0 20,10 30,20 30,30 25,40 20,40 10,30 0,20 0,10 0,0 0))";
  const Case cases[] = {
      {"line, one inner vertex", zigzag, MeasureKind::M, {5}},
      {"line, the first vertex and a later one", zigzag, MeasureKind::M, {0, 8}},
      {"PolygonM, a corner", ring, MeasureKind::M, {4}},
      // The first vertex is also the closing one.
      {"PolygonZ with M, the first corner", ring, MeasureKind::Z, {0, 11}},
  };
  for (const Case& c : cases) {
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE(std::string(c.name) + ", degree " + std::to_string(degree));
      const auto source = CreateShapeFromWKT(c.wkt);
      const auto n = static_cast<std::size_t>(source->GetPartSize(0));
      std::vector<GeoMeasure> withNoData(n);
      std::vector<GeoMeasure> measuredThere(n);
      for (std::size_t i = 0; i < n; ++i) {
        withNoData[i] = measuredThere[i] =
            GeoMeasure{100.0 + 3.0 * static_cast<double>(i), 10.0 * static_cast<double>(i)};
      }
      for (const std::size_t i : c.noDataAt) {
        withNoData[i].M = noData;
        measuredThere[i].M = -5000.0;  // far outside the others' range
      }
      const Smoothed a = smoothWithMeasures(c.wkt, c.kind, withNoData, degree);
      const Smoothed b = smoothWithMeasures(c.wkt, c.kind, measuredThere, degree);
      ASSERT_EQ(a.points, b.points);
      ASSERT_EQ(a.measures.size(), a.points.size());
      double longestSegment = 0.0;
      for (int32_t i = 1; i < source->GetPartSize(0); ++i) {
        const GeoPoint p = source->GetPoint(0, i - 1);
        const GeoPoint q = source->GetPoint(0, i);
        longestSegment = std::max(longestSegment, std::hypot(q.X - p.X, q.Y - p.Y));
      }
      std::size_t noDataCount = 0;
      std::size_t measuredCount = 0;
      for (std::size_t j = 0; j < a.measures.size(); ++j) {
        SCOPED_TRACE(j);
        // Z has no no-data of its own and is smoothed as before.
        EXPECT_EQ(a.measures[j].Z, b.measures[j].Z);
        const double m = a.measures[j].M;
        if (m == noData) {
          ++noDataCount;
          // No-data spreads only as far as the kernel's weights reach.
          double nearest = INFINITY;
          for (const std::size_t i : c.noDataAt) {
            const GeoPoint p = source->GetPoint(0, static_cast<int32_t>(i));
            nearest = std::min(nearest, std::hypot(p.X - a.points[j].X, p.Y - a.points[j].Y));
          }
          EXPECT_LT(nearest, 2 * longestSegment);
          continue;
        }
        ++measuredCount;
        // A measured vertex never took any weight from the no-data vertex:
        // put a real measure there and it still comes out the same.
        EXPECT_EQ(m, b.measures[j].M);
        EXPECT_GE(m, 0.0);
        EXPECT_LE(m, 10.0 * static_cast<double>(n - 1));
      }
      EXPECT_GE(noDataCount, c.noDataAt.size());
      EXPECT_GT(measuredCount, noDataCount);
      // A first vertex never moves and keeps its own no-data.
      if (c.noDataAt.front() == 0) {
        EXPECT_EQ(a.measures.front().M, noData);
      }
    }
  }
}

TEST(MeasureSmoothing, MeasuresWithoutNoDataComeOutAsBefore) {
  // NaN stays NaN (it is not the file's no-data), and a part without
  // no-data is not touched by the rule.
  const char* const wkt = "LINESTRING(0 0,10 0,20 5,30 0,40 5)";
  std::vector<GeoMeasure> measures = {{0, 1}, {0, 2}, {0, std::nan("")}, {0, 4}, {0, 5}};
  const Smoothed s = smoothWithMeasures(wkt, MeasureKind::M, measures, 2);
  ASSERT_FALSE(s.measures.empty());
  EXPECT_EQ(s.measures.front().M, 1.0);
  EXPECT_EQ(s.measures.back().M, 5.0);
  bool sawNaN = false;
  for (const GeoMeasure& m : s.measures) {
    sawNaN = sawNaN || std::isnan(m.M);
    EXPECT_FALSE(m.M < -1e38);
  }
  EXPECT_TRUE(sawNaN);
}

}  // namespace
}  // namespace curvista
