// The deviation bound (SmoothingSettings::MaxDeviation) judged by GEOS's
// densified Hausdorff distance, which measures between the vertices too:
// on contours with sharp wiggles and on polygons with acute corners, at
// every degree, for several bounds, in order and in the pool. A bound
// beyond every movement changes no point; a tight one changes only the
// stretches over it, and keeps the vertex count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CoverageFixtures.h"
#include "CoverageOracle.h"
#include "FakeSmoothingHost.h"
#include "GeosHausdorff.h"

namespace curvista {
namespace {

// Pieces of a twentieth of each segment: close to the distance between
// every point of both lines.
constexpr double densify = 0.05;

std::string pointsText(const std::vector<GeoPoint>& points) {
  std::string text;
  char buffer[64];
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", i ? "," : "", points[i].X, points[i].Y);
    text += buffer;
  }
  return text;
}

// A contour of a steep slope: a closed wavy line around a summit, with
// sharp small wiggles every few vertices (the corners smoothing cuts the
// most), or an open stretch of one.
std::vector<GeoPoint> contour(double radius, int n, bool closed, double phase) {
  std::vector<GeoPoint> line;
  const int end = closed ? n : n / 2;
  for (int i = 0; i < end; ++i) {
    const double t = 2 * M_PI * i / n + phase;
    const double wiggle = (i % 5 == 0 ? 2.5 : 0.0) - (i % 9 == 0 ? 1.5 : 0.0);
    const double r = radius + 4 * std::sin(7 * t) + wiggle;
    line.push_back({300 + r * std::cos(t), -200 + r * std::sin(t)});
  }
  if (closed) line.push_back(line.front());
  return line;
}

void addContours(FakeSmoothingHost& host) {
  host.addInput("LINESTRING(" + pointsText(contour(30, 90, true, 0.0)) + ")");
  host.addInput("LINESTRING(" + pointsText(contour(45, 120, false, 0.4)) + ")");
  host.addInput("MULTILINESTRING((" + pointsText(contour(60, 150, true, 0.1)) + "),(" +
                pointsText(contour(75, 100, false, 2.0)) + "))");
  // A zigzag of acute corners.
  std::vector<GeoPoint> zigzag;
  for (int i = 0; i < 30; ++i) zigzag.push_back({i * 2.0, (i % 2) * 9.0});
  host.addInput("LINESTRING(" + pointsText(zigzag) + ")");
}

// A star with acute spikes (and a hole), and a coastline-like ring.
void addPolygons(FakeSmoothingHost& host) {
  std::vector<GeoPoint> star, hole;
  for (int i = 0; i < 24; ++i) {
    const double t = -2 * M_PI * i / 24;  // clockwise: an outer ring
    const double r = i % 2 == 0 ? 40 : 14;
    star.push_back({r * std::cos(t), r * std::sin(t)});
    hole.push_back({3 * std::cos(-t), 3 * std::sin(-t)});
  }
  star.push_back(star.front());
  hole.push_back(hole.front());
  host.addInput("POLYGON((" + pointsText(star) + "),(" + pointsText(hole) + "))");
  std::vector<GeoPoint> coast = contour(50, 140, true, 0.3);
  std::reverse(coast.begin(), coast.end());
  host.addInput("POLYGON((" + pointsText(coast) + "))");
}

enum class Procedure { InOrder, Pooled };

SmoothingResult run(FakeSmoothingHost& host, bool polygons, Procedure procedure) {
  if (procedure == Procedure::Pooled)
    return polygons ? host.PolygonsPooled(3) : host.LinesPooled(3);
  return polygons ? host.Polygons() : host.Lines();
}

std::size_t vertexCount(const TGIS_LayerVector& layer) {
  std::size_t count = 0;
  for (const TGIS_Shape* shape : FakeSmoothingHost::liveShapes(layer))
    for (int32_t part = 0; part < shape->GetNumParts(); ++part)
      count += static_cast<std::size_t>(shape->GetPartSize(part));
  return count;
}

TEST(MaxDeviation, GeosFindsNoPartFurtherThanTheBound) {
  GeosHausdorff geos;
  for (const bool polygons : {false, true}) {
    for (int degree = 1; degree <= 3; ++degree) {
      for (const double bound : {0.05, 0.4, 1.5}) {
        for (const Procedure procedure : {Procedure::InOrder, Procedure::Pooled}) {
          const std::string what = std::string(polygons ? "polygons" : "lines") + ", degree " +
                                   std::to_string(degree) + ", bound " + std::to_string(bound) +
                                   (procedure == Procedure::Pooled ? ", pooled" : ", in order");
          FakeSmoothingHost plain(degree);
          polygons ? addPolygons(plain) : addContours(plain);
          run(plain, polygons, procedure);
          FakeSmoothingHost host(degree);
          polygons ? addPolygons(host) : addContours(host);
          host.settings.MaxDeviation = bound;
          const SmoothingResult result = run(host, polygons, procedure);

          const auto outputs = FakeSmoothingHost::liveShapes(host.output);
          ASSERT_EQ(outputs.size(), static_cast<std::size_t>(host.input.GetLastUid())) << what;
          ASSERT_EQ(host.repairs.size(), outputs.size()) << what;
          double largest = 0.0;
          for (std::size_t i = 0; i < outputs.size(); ++i) {
            const TGIS_Shape& input = *host.input.GetShape(static_cast<int32_t>(i + 1));
            const double d = geos.ShapeDistance(input, *outputs[i], densify);
            EXPECT_LE(d, bound * (1 + 1e-9)) << what << ", shape " << i + 1;
            // The shape's figure is a proven bound: GEOS finds no more (but
            // the rounding of the points it puts between the vertices).
            EXPECT_GE(host.repairs[i].Deviation + 1e-12, d) << what << ", shape " << i + 1;
            EXPECT_FALSE(host.repairs[i].BoundUnmet) << what << ", shape " << i + 1;
            largest = std::max(largest, d);
          }
          EXPECT_LE(result.MaxDeviation, bound * (1 + 1e-9)) << what;
          EXPECT_GE(result.MaxDeviation + 1e-12, largest) << what;
          EXPECT_EQ(result.ShapesOverBound, 0u) << what;
          // The fixtures move further than every bound of the table.
          EXPECT_GT(result.StretchesHeld, 0u) << what;
          // Held stretches keep the full degree's vertex count.
          EXPECT_EQ(vertexCount(host.output), vertexCount(plain.output)) << what;
        }
      }
    }
  }
}

TEST(MaxDeviation, ABoundBeyondEveryMovementChangesNoPoint) {
  for (const bool polygons : {false, true}) {
    for (int degree = 1; degree <= 3; ++degree) {
      for (const Procedure procedure : {Procedure::InOrder, Procedure::Pooled}) {
        FakeSmoothingHost plain(degree);
        polygons ? addPolygons(plain) : addContours(plain);
        run(plain, polygons, procedure);
        FakeSmoothingHost host(degree);
        polygons ? addPolygons(host) : addContours(host);
        host.settings.MaxDeviation = 1000.0;
        const SmoothingResult result = run(host, polygons, procedure);
        EXPECT_EQ(result.StretchesHeld, 0u);
        EXPECT_GT(result.MaxDeviation, 0.0);
        const auto a = FakeSmoothingHost::liveShapes(plain.output);
        const auto b = FakeSmoothingHost::liveShapes(host.output);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
          ASSERT_EQ(a[i]->GetNumParts(), b[i]->GetNumParts());
          for (int32_t part = 0; part < a[i]->GetNumParts(); ++part)
            EXPECT_EQ(GeosHausdorff::Points(*a[i], part), GeosHausdorff::Points(*b[i], part))
                << (polygons ? "polygons" : "lines") << ", degree " << degree << ", shape " << i + 1
                << ", part " << part;
        }
      }
    }
  }
}

// One spike in a gently curving line: only the points grown from the
// spike's vertex and its two neighbours (sharp corners too) change; they
// still join the plain points beside them.
TEST(MaxDeviation, OnlyTheStretchOverTheBoundChanges) {
  std::vector<GeoPoint> line;
  for (int i = 0; i < 40; ++i) line.push_back({i * 5.0, 0.002 * i * i});
  const int spike = 17;
  line[spike].Y += 30;
  for (int degree = 1; degree <= 3; ++degree) {
    FakeSmoothingHost plain(degree);
    plain.addInput("LINESTRING(" + pointsText(line) + ")");
    plain.Lines();
    FakeSmoothingHost host(degree);
    host.addInput("LINESTRING(" + pointsText(line) + ")");
    host.settings.MaxDeviation = 1.0;
    const SmoothingResult result = host.Lines();
    EXPECT_GE(result.StretchesHeld, 1u) << "degree " << degree;
    EXPECT_LE(result.StretchesHeld, 3u) << "degree " << degree;
    const auto a = GeosHausdorff::Points(*FakeSmoothingHost::liveShapes(plain.output)[0], 0);
    const auto b = GeosHausdorff::Points(*FakeSmoothingHost::liveShapes(host.output)[0], 0);
    ASSERT_EQ(a.size(), b.size());
    // The three stretches: from the midpoint before the spike's neighbour
    // to the one after the other neighbour.
    const std::size_t half = std::size_t{1} << (degree - 1);
    const std::size_t first = (2 * (spike - 1) - 1) * half, end = (2 * (spike + 1) + 1) * half;
    EXPECT_EQ(a[first], b[first]) << "degree " << degree;
    EXPECT_EQ(a[end], b[end]) << "degree " << degree;
    int changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      ++changed;
      EXPECT_TRUE(i > first && i < end) << "degree " << degree << ", point " << i;
    }
    EXPECT_GT(changed, 0) << "degree " << degree;
    GeosHausdorff geos;
    EXPECT_LE(geos.Distance(line, b, densify), 1.0 + 1e-9) << "degree " << degree;
  }
}

// Polygons that smoothing makes invalid (a hole's corner poking out of its
// shell's cut corner, two holes growing into each other, a small hole the
// grown corner of its neighbour swallows, which the repair drops, far from
// any output ring), mended by the
// ring repair after the bound has held their stretches: the mended rings
// are proven again, and still within the bound; the rings the repair
// leaves alone keep their stretches' proof.
TEST(MaxDeviation, TheRepairedRingStaysWithinTheBound) {
  GeosHausdorff geos;
  const std::string corner =
      "POLYGON((0 0,0 100,100 100,100 0,0 0),(12 12,49 12,49 50,12 50,12 12))";
  const std::string holes =
      "POLYGON((0 0,0 1000,1000 1000,1000 0,0 0),"
      "(300 300,500 300,500 400,400 400,400 500,300 500,300 300),"
      "(402 402,500 402,500 500,402 500,402 402))";
  // The same 0.3 apart: the smallest bound still lets them meet.
  const std::string touching =
      "POLYGON((0 0,0 1000,1000 1000,1000 0,0 0),"
      "(300 300,500 300,500 400,400 400,400 500,300 500,300 300),"
      "(400.3 400.3,500 400.3,500 500,400.3 500,400.3 400.3))";
  const std::string swallowed =
      "POLYGON((0 0,0 1000,1000 1000,1000 0,0 0),"
      "(300 300,500 300,500 400,400 400,400 500,300 500,300 300),"
      "(410 401,420 401,420 420,410 420,410 401))";
  for (int degree = 1; degree <= 3; ++degree) {
    for (const double bound : {0.5, 3.0, 20.0, 1000.0}) {
      const std::string what =
          "degree " + std::to_string(degree) + ", bound " + std::to_string(bound);
      FakeSmoothingHost host(degree);
      host.addInput(corner);
      host.addInput(holes);
      host.addInput(swallowed);
      host.addInput(touching);
      host.settings.MaxDeviation = bound;
      const SmoothingResult result = host.Polygons();
      EXPECT_EQ(result.ShapesOverBound, 0u) << what;
      const auto outputs = FakeSmoothingHost::liveShapes(host.output);
      ASSERT_EQ(outputs.size(), 4u) << what;
      for (std::size_t i = 0; i < 4; ++i) {
        const TGIS_Shape& input = *host.input.GetShape(static_cast<int32_t>(i + 1));
        const double d = geos.ShapeDistance(input, *outputs[i], densify, true);
        EXPECT_LE(d, bound * (1 + 1e-9)) << what << ", shape " << i + 1;
        EXPECT_GE(host.repairs[i].Deviation + 1e-12, d) << what << ", shape " << i + 1;
      }
      // Unbounded in effect, both are the repair's.
      if (bound > 100) {
        EXPECT_GT(host.repairs[0].RingsRepaired, 0) << what;
        EXPECT_GT(host.repairs[1].RingsRepaired, 0) << what;
        EXPECT_GT(host.repairs[2].RingsRepaired, 0) << what;
      }
    }
  }
}

// A coverage held to the bound: each cell within it of its input, GEOS
// finds no overlap and no gap (both neighbours got the same held
// boundary), and a shared stretch is counted once.
TEST(MaxDeviation, ACoverageStaysSeamlessWithinTheBound) {
  const coverage_fixtures::Grid grid(4, 6);
  GeosHausdorff geos;
  coverage_oracle::Geos judge;
  for (int degree = 1; degree <= 3; ++degree) {
    for (const double bound : {0.3, 2.0}) {
      const std::string what =
          "degree " + std::to_string(degree) + ", bound " + std::to_string(bound);
      FakeSmoothingHost plain(degree);
      FakeSmoothingHost host(degree);
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          plain.addInput(grid.CellText(i, j));
          host.addInput(grid.CellText(i, j));
        }
      plain.PolygonCoverage(2);
      host.settings.MaxDeviation = bound;
      const SmoothingResult result = host.PolygonCoverage(2);
      EXPECT_GT(result.StretchesHeld, 0u) << what;
      const auto outputs = FakeSmoothingHost::liveShapes(host.output);
      ASSERT_EQ(outputs.size(), 16u) << what;
      std::size_t heldInShapes = 0;
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        const TGIS_Shape& input = *host.input.GetShape(static_cast<int32_t>(i + 1));
        const double d = geos.ShapeDistance(input, *outputs[i], densify);
        EXPECT_LE(d, bound * (1 + 1e-9)) << what << ", cell " << i;
        EXPECT_GE(host.repairs[i].Deviation + 1e-12, d) << what << ", cell " << i;
        heldInShapes += static_cast<std::size_t>(host.repairs[i].StretchesHeld);
      }
      // Inner boundaries are shared by two cells, each of which reports them.
      EXPECT_GT(heldInShapes, result.StretchesHeld) << what;
      EXPECT_LE(result.MaxDeviation, bound * (1 + 1e-9)) << what;
      const auto facts = judge.Judge(coverage_oracle::layerRings(host.output));
      EXPECT_NEAR(facts.unionArea, facts.sumOfAreas, 1e-9 * facts.sumOfAreas) << what;
      EXPECT_EQ(facts.unionHoles, 0) << what;
      EXPECT_EQ(facts.invalidPolygons, 0) << what;
      EXPECT_EQ(vertexCount(host.output), vertexCount(plain.output)) << what;
    }
  }
}

// Contours as a line coverage, held: within the bound, and with a bound
// beyond every movement the same points as without one.
TEST(MaxDeviation, ALineCoverageHoldsItsArcs) {
  GeosHausdorff geos;
  for (int degree = 1; degree <= 3; ++degree) {
    for (const double bound : {0.2, 1e6}) {
      const std::string what =
          "degree " + std::to_string(degree) + ", bound " + std::to_string(bound);
      FakeSmoothingHost plain(degree);
      addContours(plain);
      plain.LineCoverage(2);
      FakeSmoothingHost host(degree);
      addContours(host);
      host.settings.MaxDeviation = bound;
      const SmoothingResult result = host.LineCoverage(2);
      const auto outputs = FakeSmoothingHost::liveShapes(host.output);
      const auto plainOutputs = FakeSmoothingHost::liveShapes(plain.output);
      ASSERT_EQ(outputs.size(), plainOutputs.size()) << what;
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        const TGIS_Shape& input = *host.input.GetShape(static_cast<int32_t>(i + 1));
        EXPECT_LE(geos.ShapeDistance(input, *outputs[i], densify), bound * (1 + 1e-9))
            << what << ", line " << i + 1;
        if (bound > 1e5) {
          for (int32_t part = 0; part < outputs[i]->GetNumParts(); ++part)
            EXPECT_EQ(GeosHausdorff::Points(*outputs[i], part),
                      GeosHausdorff::Points(*plainOutputs[i], part))
                << what << ", line " << i + 1;
        }
      }
      if (bound < 1) {
        EXPECT_GT(result.StretchesHeld, 0u) << what;
      }
    }
  }
}

}  // namespace
}  // namespace curvista
