// The deviation figure against GEOS's own Hausdorff distance: on long
// smoothed lines and rings (where the grid's search does the work), on
// awkward parts (single points, repeated points, a part far from the
// other), and as the largest of a whole run, whichever procedure ran it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CoverageFixtures.h"
#include "Deviation.h"
#include "FakeSmoothingHost.h"
#include "GeosHausdorff.h"

namespace curvista {
namespace {

// A contour-like line: a slow meander with sharp small wiggles, the kind
// whose corners smoothing cuts the most.
std::vector<GeoPoint> meander(int n, double phase) {
  std::vector<GeoPoint> line;
  for (int i = 0; i < n; ++i) {
    const double t = i * 0.05;
    const double wiggle = (i % 7 == 0 ? 3.0 : 0.0) - (i % 11 == 0 ? 2.0 : 0.0);
    line.push_back({t * 10 + std::sin(t + phase) * 40, std::cos(t * 0.7 + phase) * 60 + wiggle});
  }
  return line;
}

std::string lineText(const std::vector<GeoPoint>& points) {
  std::string text = "LINESTRING(";
  char buffer[64];
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", i ? "," : "", points[i].X, points[i].Y);
    text += buffer;
  }
  return text + ")";
}

TEST(Deviation, AgreesWithGeosOnAwkwardParts) {
  GeosHausdorff geos;
  const std::vector<GeoPoint> zigzag{{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}};
  const struct Case {
    const char* what;
    std::vector<GeoPoint> a, b;
  } cases[] = {
      {"a line and its straightened copy", zigzag, {{0, 0}, {40, 0}}},
      {"a single point against a line", {{5, 5}}, zigzag},
      {"repeated points", {{0, 0}, {0, 0}, {10, 0}, {10, 0}}, {{0, 1}, {10, 1}}},
      {"a line far from the other", zigzag, {{1000, -2000}, {1010, -2000}}},
      {"a long segment against many short ones",
       {{0, 0}, {1000, 0}},
       [] {
         std::vector<GeoPoint> p;
         for (int i = 0; i <= 1000; ++i) p.push_back({double(i), (i % 2) * 0.5 + (i == 500) * 30});
         return p;
       }()},
      {"a closed ring and a smaller one",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
       {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}}},
      {"both of zero extent", {{3, 3}}, {{3, 3}, {3, 3}}},
  };
  for (const Case& c : cases) {
    const double expected = geos.Distance(c.a, c.b);
    EXPECT_NEAR(PartDeviation(c.a, c.b), expected, 1e-9 * (1 + expected)) << c.what;
    EXPECT_NEAR(PartDeviation(c.b, c.a), expected, 1e-9 * (1 + expected)) << c.what;
  }
}

// A run's figure is the largest distance of any shape, the same whichever
// procedure made the output, and GEOS's distance on every shape is at
// most it (equal for one of them).
TEST(Deviation, RunFigureIsTheLargestShapeDistance) {
  for (int degree = 1; degree <= 3; ++degree) {
    FakeSmoothingHost host(degree);
    host.settings.MeasureDeviation = true;
    host.addInput(lineText(meander(3000, 0.0)));
    host.addInput("MULTILINESTRING(" + lineText(meander(400, 1.0)).substr(10) + "," +
                  lineText(meander(50, 2.0)).substr(10) + ")");
    host.addInput("MULTILINESTRING((0 0,100 0,100 100,0 100,0 0),(20 20,30 20,30 30,20 30,20 20))");
    const SmoothingResult result = host.Lines();
    GeosHausdorff geos;
    double largest = 0.0;
    const auto outputs = FakeSmoothingHost::liveShapes(host.output);
    ASSERT_EQ(outputs.size(), 3u);
    for (int32_t uid = 1; uid <= 3; ++uid) {
      const double d = geos.ShapeDistance(*host.input.GetShape(uid),
                                          *outputs[static_cast<std::size_t>(uid - 1)]);
      EXPECT_NEAR(
          ShapeDeviation(*host.input.GetShape(uid), *outputs[static_cast<std::size_t>(uid - 1)]), d,
          1e-9 * (1 + d));
      largest = std::max(largest, d);
    }
    EXPECT_GT(largest, 0.0);
    EXPECT_NEAR(result.MaxDeviation, largest, 1e-9 * (1 + largest)) << "degree " << degree;

    FakeSmoothingHost pooled(degree);
    pooled.settings.MeasureDeviation = true;
    for (int32_t uid = 1; uid <= 3; ++uid) pooled.input.AddShape(host.input.GetShape(uid), false);
    EXPECT_EQ(pooled.LinesPooled(4).MaxDeviation, result.MaxDeviation);
  }
}

TEST(Deviation, CoverageRunMeasuresEveryCell) {
  const coverage_fixtures::Grid grid(4, 6);
  FakeSmoothingHost host(3);
  host.settings.MeasureDeviation = true;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) host.addInput(grid.CellText(i, j));
  const SmoothingResult result = host.PolygonCoverage(1);
  GeosHausdorff geos;
  double largest = 0.0;
  const auto outputs = FakeSmoothingHost::liveShapes(host.output);
  ASSERT_EQ(outputs.size(), 16u);
  for (int32_t uid = 1; uid <= 16; ++uid)
    largest = std::max(largest, geos.ShapeDistance(*host.input.GetShape(uid),
                                                   *outputs[static_cast<std::size_t>(uid - 1)]));
  EXPECT_GT(largest, 0.0);
  EXPECT_NEAR(result.MaxDeviation, largest, 1e-9 * (1 + largest));
}

}  // namespace
}  // namespace curvista
