#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CoverageCrossings.h"
#include "CoverageFixtures.h"
#include "CoverageOracle.h"
#include "CoverageSmoothing.h"
#include "FakeSmoothingHost.h"
#include "SmoothKernel.h"
#include "SmoothedText.h"
#include "poligony.h"

namespace curvista {
namespace {

using coverage_fixtures::Grid;
using coverage_oracle::Geos;
using coverage_oracle::layerRings;
using coverage_oracle::Rings;

// Output edges whose reverse no other ring has: where a seam is kept point
// for point, only the union's outline is left.
double untwinnedLength(const std::vector<Rings>& shapes) {
  std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> edges;
  for (const Rings& rings : shapes) {
    for (const auto& ring : rings) {
      for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        ++edges[{{ring[k].X, ring[k].Y}, {ring[k + 1].X, ring[k + 1].Y}}];
      }
    }
  }
  double length = 0;
  for (const auto& [edge, count] : edges) {
    const auto twin = edges.find({edge.second, edge.first});
    if (twin == edges.end()) {
      length += count * std::hypot(edge.second.first - edge.first.first,
                                   edge.second.second - edge.first.second);
    }
  }
  return length;
}

double outlineLength(const std::vector<Rings>& shapes) {
  // Every edge without a twin in the input is on its outline; the input is
  // a coverage, so that is the union's outline.
  return untwinnedLength(shapes);
}

// The facts every coverage output must have against its input.
void expectSeamless(const std::vector<Rings>& input, const std::vector<Rings>& output) {
  Geos geos;
  const Geos::Facts before = geos.Judge(input);
  const Geos::Facts after = geos.Judge(output);
  ASSERT_EQ(before.invalidPolygons, 0);
  EXPECT_EQ(after.invalidPolygons, 0);
  EXPECT_NEAR(after.unionArea, after.sumOfAreas, 1e-9 * after.sumOfAreas) << "overlaps or slivers";
  EXPECT_EQ(after.unionHoles, before.unionHoles) << "gaps between neighbours";
  // The seams are kept exactly when the only unpaired edges make the outline.
  const double outline = outlineLength(output);
  EXPECT_GT(outline, 0);
  EXPECT_LT(outline, 1.2 * outlineLength(input)) << "shared boundaries differ between neighbours";
}

std::vector<Rings> smoothCoverage(FakeSmoothingHost& host, int threads,
                                  SmoothingResult* report = nullptr) {
  const SmoothingResult r = host.PolygonCoverage(threads);
  if (report != nullptr) {
    *report = r;
  }
  return layerRings(host.output);
}

TEST(CoverageSmoothing, GridKeepsEverySharedBoundaryPointForPoint) {
  const Grid grid(3, 6);
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost host(degree);
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        host.addInput(grid.CellText(i, j));
      }
    }
    SmoothingResult report;
    const std::vector<Rings> output = smoothCoverage(host, 1, &report);
    ASSERT_EQ(output.size(), 9u);
    // 12 inner edges between 16 nodes, and the outline cut at its 8 nodes
    // where inner edges meet it.
    EXPECT_EQ(report.Arcs, 12u + 8u);
    EXPECT_EQ(report.UnmatchedPieces, 0u);
    // Nothing crosses, so every arc is smoothed once, at the chosen degree.
    EXPECT_EQ(report.ArcsMended, 0u);
    const std::vector<Rings> input = layerRings(host.input);
    expectSeamless(input, output);
    // Twin edges pair up exactly: the outline is all that is left unpaired.
    Geos geos;
    EXPECT_EQ(geos.Judge(output).unionHoles, 0);
    // Smoothing does change the boundaries.
    EXPECT_NE(output[4][0], input[4][0]);
    EXPECT_EQ(host.gaugePosition, 9);
  }
}

TEST(CoverageSmoothing, IndependentSmoothingOfTheSameGridOpensTheSeams) {
  // The oracle itself: the per-ring procedure fails it on the same input.
  const Grid grid(3, 6);
  FakeSmoothingHost host(2);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      host.addInput(grid.CellText(i, j));
    }
  }
  host.Polygons();
  Geos geos;
  const Geos::Facts after = geos.Judge(layerRings(host.output));
  EXPECT_GT(std::fabs(after.unionArea - after.sumOfAreas), 1e-6 * after.sumOfAreas);
  EXPECT_GT(outlineLength(layerRings(host.output)), 2 * outlineLength(layerRings(host.input)));
}

TEST(CoverageSmoothing, EveryRingGetsAsManyVerticesAsThePolygonProcedureGivesIt) {
  // Arcs of a few segments each: a ring built of arcs whose last segment
  // stayed whole would fall short by one vertex per arc and pass.
  const Grid grid(3, 2);
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost coverage(degree);
    FakeSmoothingHost plain(degree);
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        coverage.addInput(grid.CellText(i, j));
        plain.addInput(grid.CellText(i, j));
      }
    }
    SmoothingResult report;
    const std::vector<Rings> smoothed = smoothCoverage(coverage, 1, &report);
    ASSERT_EQ(report.ArcsMended, 0u);
    plain.Polygons();
    const std::vector<Rings> alone = layerRings(plain.output);
    ASSERT_EQ(smoothed.size(), alone.size());
    for (std::size_t k = 0; k < smoothed.size(); ++k) {
      ASSERT_EQ(smoothed[k].size(), 1u);
      EXPECT_EQ(smoothed[k][0].size(), alone[k][0].size()) << "cell " << k;
    }
  }
}

TEST(CoverageSmoothing, IslandInAHoleGetsTheHolesPointsReversed) {
  const std::string hole = "(30 30,32 50,30 70,50 68,70 70,68 50,70 30,50 33,30 30)";
  const std::string holeReversed = "(30 30,50 33,70 30,68 50,70 70,50 68,30 70,32 50,30 30)";
  for (const std::string& island : {hole, holeReversed}) {
    SCOPED_TRACE(island);
    for (int degree = 1; degree <= 3; ++degree) {
      FakeSmoothingHost host(degree);
      host.addInput("POLYGON((0 0,0 100,100 100,100 0,0 0)," + hole + ")");
      host.addInput("POLYGON(" + island + ")");
      const std::vector<Rings> output = smoothCoverage(host, 1);
      ASSERT_EQ(output.size(), 2u);
      ASSERT_EQ(output[0].size(), 2u);
      const auto& smoothedHole = output[0][1];
      const auto& smoothedIsland = output[1][0];
      ASSERT_EQ(smoothedHole.size(), smoothedIsland.size());
      // The hole is the first to meet the boundary and is smoothed as a ring;
      // the island walks it the other way or the same way.
      if (island == hole) {
        EXPECT_EQ(smoothedIsland, smoothedHole);
      } else {
        EXPECT_TRUE(std::equal(smoothedHole.begin(), smoothedHole.end(), smoothedIsland.rbegin()));
      }
      expectSeamless(layerRings(host.input), output);
      EXPECT_EQ(Geos().Judge(output).unionHoles, 0);
    }
  }
}

TEST(CoverageSmoothing, JunctionVertexIsPutIntoTheNeighboursEdge) {
  struct Case {
    const char* name;
    std::vector<std::string> polygons;
    GeoPoint junction;
  };
  // On a slanted edge the junction is the point on the edge rounded to
  // doubles, as an editing tool's snap leaves it.
  const double t = 1.0 / 3.0;
  const GeoPoint a{0.1, 10.3};
  const GeoPoint b{30.7, 11.9};
  const GeoPoint snapped{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
  auto text = [](GeoPoint p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g %.17g", p.X, p.Y);
    return std::string(buffer);
  };
  const Case cases[] = {
      {"straight",
       {"POLYGON((0 0,0 10,20 10,20 0,0 0))", "POLYGON((0 10,0 20,10 20,10 10,0 10))",
        "POLYGON((10 10,10 20,20 20,20 10,10 10))"},
       {10, 10}},
      {"snapped onto a slanted edge",
       {"POLYGON((0 0," + text(a) + "," + text(b) + ",31 0,0 0))",
        "POLYGON((" + text(a) + ",0 20," + text(snapped) + "," + text(a) + "))",
        "POLYGON((" + text(snapped) + ",0 20,31 20," + text(b) + "," + text(snapped) + "))"},
       snapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int degree = 1; degree <= 3; ++degree) {
      FakeSmoothingHost host(degree);
      for (const std::string& p : c.polygons) {
        host.addInput(p);
      }
      SmoothingResult report;
      const std::vector<Rings> output = smoothCoverage(host, 1, &report);
      EXPECT_EQ(report.JunctionsInserted, 1u);
      const auto& lower = output[0][0];
      // Written with 15 digits, as every coordinate is.
      char digits[64];
      std::snprintf(digits, sizeof digits, "%.15g %.15g", c.junction.X, c.junction.Y);
      GeoPoint written;
      ASSERT_EQ(std::sscanf(digits, "%lf %lf", &written.X, &written.Y), 2);
      EXPECT_NE(std::find(lower.begin(), lower.end(), written), lower.end());
      expectSeamless(layerRings(host.input), output);
    }
  }
}

TEST(CoverageSmoothing, VerticesOffByRoundingOnlyAreOne) {
  // The shared corners as two tools computed them: 6.2749999999999995 on one
  // side, 6.275 on the other (one unit in the last place apart).
  const double x = 6.275;
  const double other = std::nextafter(x, 0.0);
  char left[256];
  char right[256];
  std::snprintf(left, sizeof left, "POLYGON((0 0,0 10,3 11,%.17g 10,%.17g 0,3 -1,0 0))", other,
                other);
  std::snprintf(right, sizeof right, "POLYGON((%.17g 0,%.17g 10,9 11,12 10,12 0,9 -1,%.17g 0))", x,
                x, x);
  for (int degree = 1; degree <= 3; ++degree) {
    FakeSmoothingHost host(degree);
    host.addInput(left);
    host.addInput(right);
    SmoothingResult report;
    const std::vector<Rings> output = smoothCoverage(host, 1, &report);
    EXPECT_EQ(report.VerticesMerged, 2u);
    expectSeamless(layerRings(host.input), output);
  }
}

TEST(CoverageSmoothing, MultiPartShapeKeepsItsPartsAndSeams) {
  const Grid grid(3, 4);
  auto ringText = [&](int i, int j) { return Grid::RingText(grid.Cell(i, j)); };
  FakeSmoothingHost host(3);
  // Two opposite corners in one shape, the others alone.
  host.addInput("MULTIPOLYGON((" + ringText(0, 0) + "),(" + ringText(2, 2) + "))");
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      if (!((i == 0 && j == 0) || (i == 2 && j == 2))) {
        host.addInput(grid.CellText(i, j));
      }
    }
  }
  const std::vector<Rings> output = smoothCoverage(host, 3);
  ASSERT_EQ(output.size(), 8u);
  EXPECT_EQ(output[0].size(), 2u);
  expectSeamless(layerRings(host.input), output);
}

TEST(CoverageSmoothing, PolygonsTouchingNothingComeOutAsThePolygonProcedureMakesThem) {
  // Nothing shared: every ring is a boundary of its own, smoothed all round
  // from its first vertex, as poligony does.
  const std::vector<std::string> polygons = {
      "POLYGON((0 0,0 10,10 10,10 0,0 0),(2 2,8 2,8 8,2 8,2 2))",
      "POLYGON((20 0,21 10,30 11,29 1,20 0))",
      "MULTIPOLYGON(((40 0,40 5,45 5,40 0)),((50 0,50 5,55 5,50 0)))",
      // Written in scientific notation: the shape goes through the text.
      "POLYGON((0.00001 0.00001,0.00001 0.00002,0.00002 0.00002,0.00001 0.00001))",
  };
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost coverage(degree);
    FakeSmoothingHost plain(degree);
    for (const std::string& p : polygons) {
      coverage.addInput(p);
      plain.addInput(p);
    }
    plain.Polygons();
    EXPECT_EQ(smoothCoverage(coverage, 2), layerRings(plain.output));
  }
}

TEST(CoverageSmoothing, SameOutputForAnyThreadCount) {
  const Grid grid(7, 5);
  std::vector<Rings> first;
  for (const int threads : {1, 2, 5, 16}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    FakeSmoothingHost host(3);
    for (int j = 0; j < 7; ++j) {
      for (int i = 0; i < 7; ++i) {
        host.addInput(grid.CellText(i, j));
      }
    }
    const std::vector<Rings> output = smoothCoverage(host, threads);
    if (first.empty()) {
      first = output;
      expectSeamless(layerRings(host.input), output);
    } else {
      EXPECT_EQ(output, first);
    }
  }
}

TEST(CoverageSmoothing, RingOverTheVertexLimitStopsTheJobAfterTheShapesBefore) {
  // 625,000 points closed: 8 * 625,000 + 2 entries exceed the run limit.
  const int n = 624'999;
  std::string big = "POLYGON((";
  char buffer[64];
  for (int k = 0; k <= n; ++k) {
    const double angle = 2 * M_PI * (k % n) / n;
    std::snprintf(buffer, sizeof buffer, "%s%.6f %.6f", k ? "," : "", 100 + 50 * std::cos(angle),
                  50 * std::sin(angle));
    big += buffer;
  }
  big += "))";
  // Shapes are made a batch ahead of the ones being added: with more shapes
  // around the big one than a batch holds, the stop comes while the next
  // batch is being made.
  struct Case {
    int before;
    int threads;
  };
  for (const Case c : {Case{1, 2}, Case{300, 4}}) {
    SCOPED_TRACE(c.before);
    FakeSmoothingHost host(3);
    const auto square = [&](int x) {
      const std::string x0 = std::to_string(x);
      const std::string x1 = std::to_string(x + 10);
      host.addInput("POLYGON((" + x0 + " 0," + x0 + " 10," + x1 + " 10," + x1 + " 0," + x0 +
                    " 0))");
    };
    for (int k = 0; k < c.before; ++k) square(-20 * (k + 1));
    host.addInput(big);
    // As many after it, so that a batch follows the one holding it.
    for (int k = 0; k < c.before; ++k) square(200 + 20 * k);
    EXPECT_TRUE(host.PolygonCoverage(c.threads).StoppedAtLimit());
    ASSERT_EQ(host.shownMessages.size(), 1u);
    EXPECT_EQ(host.shownMessages[0],
              "Zbyt wiele węzłów w pojedyńczym obiekcie. Aplikacja przerwana.");
    EXPECT_EQ(layerRings(host.output).size(), static_cast<std::size_t>(c.before));
  }
}

TEST(CoverageSmoothing, LoopOnASharedBoundaryIsCutOnceForBothNeighbours) {
  // A tall thin spike on the boundary two squares share: the raw kernel
  // makes the corners at its foot overshoot and the boundary cross itself.
  const std::string spike = "0 0,4 0,4.9 0,5 9,5.1 0,6 0,10 0";
  const std::string spikeBack = "10 0,6 0,5.1 0,5 9,4.9 0,4 0,0 0";
  int loopsCut = 0;
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost host(degree);
    host.settings.RepairPolygons = false;
    host.addInput("POLYGON((" + spike + ",10 -10,0 -10,0 0))");
    host.addInput("POLYGON((" + spikeBack + ",0 10,10 10,10 0))");
    SmoothingResult report;
    const std::vector<Rings> output = smoothCoverage(host, 1, &report);
    loopsCut += static_cast<int>(report.ArcLoopsCut);
    expectSeamless(layerRings(host.input), output);
    // The fixture does loop: the boundary smoothed as a line crosses itself.
    SmoothKernel kernel;
    kernel.PreventNeedles(false);
    const std::vector<GeoPoint> line = {{0, 0},   {4, 0}, {4.9, 0}, {5, 9},
                                        {5.1, 0}, {6, 0}, {10, 0}};
    ASSERT_TRUE(kernel.StartRun(line.size()));
    for (const GeoPoint& p : line) kernel.AddVertex(p.X, p.Y);
    kernel.SplitLastSegment(true);
    ASSERT_EQ(kernel.SmoothRun(degree), srOk);
    std::vector<GeoPoint> raw;
    for (const TSmoothVertex& v : kernel.Run()) raw.push_back({v.X, v.Y});
    const std::span<const GeoPoint> rawLine(raw);
    CrossingFinder finder;
    std::vector<SegmentMeeting> found;
    finder.Find(std::span<const std::span<const GeoPoint>>(&rawLine, 1), false, found);
    EXPECT_EQ(report.ArcLoopsCut > 0, !found.empty());
  }
  EXPECT_GT(loopsCut, 0);
}

// The closed ring without the vertices that lie exactly on the segment
// between their neighbours.
std::vector<GeoPoint> withoutStraightVertices(const std::vector<GeoPoint>& ring) {
  std::vector<GeoPoint> kept;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    if (k == 0 || k + 1 == ring.size()) {
      kept.push_back(ring[k]);
      continue;
    }
    const GeoPoint p = kept.back();
    const GeoPoint v = ring[k];
    const GeoPoint n = ring[k + 1];
    const bool straight = (v.X - p.X) * (n.Y - p.Y) == (v.Y - p.Y) * (n.X - p.X) &&
                          (v.X - p.X) * (n.X - v.X) + (v.Y - p.Y) * (n.Y - v.Y) > 0;
    if (!straight) kept.push_back(v);
  }
  return kept;
}

// Smooths one line as a coverage arc is smoothed first, by the raw kernel:
// ends fixed, and the last segment split too, as the boundary goes on past
// the node.
std::vector<GeoPoint> smoothedLine(const std::vector<GeoPoint>& line, int degree) {
  SmoothKernel kernel;
  kernel.PreventNeedles(false);
  EXPECT_TRUE(kernel.StartRun(line.size()));
  for (const GeoPoint& p : line) kernel.AddVertex(p.X, p.Y);
  kernel.SplitLastSegment(true);
  EXPECT_EQ(kernel.SmoothRun(degree), srOk);
  std::vector<GeoPoint> out;
  for (const TSmoothVertex& v : kernel.Run()) out.push_back({v.X, v.Y});
  return out;
}

std::string polygonText(const std::vector<GeoPoint>& ring, double scale) {
  std::string text = "POLYGON((";
  char buffer[64];
  for (std::size_t k = 0; k < ring.size(); ++k) {
    std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", k ? "," : "", ring[k].X * scale,
                  ring[k].Y * scale);
    text += buffer;
  }
  return text + "))";
}

TEST(CoverageSmoothing, ShortEdgeBesideALongOneIsMendedOnTheArc) {
  // Right of the node (0 0), B's outline starts with a very short edge and
  // goes on with a long one. Smoothed as it stands, the kernel hands the
  // long edge's displacement to the new vertices beside the short one and
  // pushes them back past the node, over A's outline, or, where the short
  // edges lead into a corner, back over the arc itself.
  struct Case {
    const char* name;
    std::vector<std::vector<GeoPoint>> polygons;
    std::vector<GeoPoint> arc;  // B's outline from the node, as the coverage cuts it
  };
  const std::vector<GeoPoint> a = {{-100, 0.001}, {0, 0}, {0, -50}, {-100, -50}, {-100, 0.001}};
  const std::vector<GeoPoint> b = {{0, 0}, {0.01, 0}, {100, 0}, {100, -50}, {0, -50}, {0, 0}};
  const Case cases[] = {
      {"on a long outline", {a, b}, {{0, 0}, {0.01, 0}, {100, 0}, {100, -50}, {0, -50}}},
      // With C beside B the outline's arc ends at (100 0): its last segment,
      // which the kernel never splits, is the long edge.
      {"on an arc of one short and one long edge",
       {a, b, {{100, 0}, {200, 0.002}, {200, -50}, {100, -50}, {100, 0}}},
       {{0, 0}, {0.01, 0}, {100, 0}}},
      // No node near: B's outline turns its corner (0 0), goes on with a
      // very short edge and leaves along a long last edge, folding back over
      // itself at the corner.
      {"at a corner before a long last edge",
       {{{0, -100}, {0.02, -99.6}, {0, 0}, {0.055, 0.0064}, {100, 0}, {100, -100}, {0, -100}},
        {{100, 0}, {200, 0.002}, {200, -100}, {100, -100}, {100, 0}}},
       {{100, -100}, {0, -100}, {0.02, -99.6}, {0, 0}, {0.055, 0.0064}, {100, 0}}},
  };
  for (const Case& c : cases) {
    // The same shapes scaled down are written in scientific notation, and
    // go through the geometry text.
    for (const double scale : {1.0, 1e-7}) {
      SCOPED_TRACE(std::string(c.name) + (scale == 1 ? "" : ", scaled down"));
      for (int degree = 1; degree <= 3; ++degree) {
        SCOPED_TRACE("degree " + std::to_string(degree));
        // The fault: smoothed as it stands, the arc meets itself or reaches
        // back past the node.
        const std::vector<GeoPoint> raw = smoothedLine(c.arc, degree);
        const std::span<const GeoPoint> line(raw);
        CrossingFinder finder;
        std::vector<SegmentMeeting> found;
        finder.Find(std::span<const std::span<const GeoPoint>>(&line, 1), false, found);
        const bool faulty = !found.empty() || std::any_of(raw.begin(), raw.end(), [](GeoPoint p) {
          return p.X < 0 && p.Y > -0.001;
        });
        // Only the passes after the first hand displacements on.
        EXPECT_EQ(faulty, degree >= 2);
        // The raw kernel's folds are mended; by default the push beside
        // the short edge is held back, and nothing is left to mend.
        for (const bool exact : {true, false}) {
          SCOPED_TRACE(exact ? "exact" : "default");
          std::vector<Rings> first;
          for (const int threads : {1, 3}) {
            FakeSmoothingHost host(degree);
            host.settings.RepairPolygons = !exact;
            for (const auto& p : c.polygons) host.addInput(polygonText(p, scale));
            SmoothingResult report;
            const std::vector<Rings> output = smoothCoverage(host, threads, &report);
            ASSERT_EQ(output.size(), c.polygons.size());
            expectSeamless(layerRings(host.input), output);
            EXPECT_EQ(report.BoundaryCrossings, 0u);
            // A fold that makes a loop may be cut off instead, where the
            // crossing point can be stored as it is.
            EXPECT_EQ(report.ArcsMended > 0 || report.ArcLoopsCut > 0, exact && faulty);
            if (first.empty()) {
              first = output;
            } else {
              EXPECT_EQ(output, first);
            }
          }
        }
      }
    }
  }
}

TEST(CoverageSmoothing, BoundaryWrittenInScientificNotationIsRepairedToo) {
  // A corner on the x axis: 6.4321041703e-05 is written in scientific
  // notation, so the boundary's points come from the text. Its corner
  // folds back over the boundary all the same, and the fold is found and
  // mended on the points the file will hold.
  const std::string corner =
      "POLYGON((4.99451428152633 0,4.89281148079274 0.411447562755661,"
      "4.84126819624911 0.841406997531449,4.85150207062046 0.838194859339028,"
      "6 0.785047338149073,6.00017679763675 0.781040733313157,6 0,"
      "5.99945117845554 0.000064321041703,4.99451428152633 0))";
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost host(degree);
    host.addInput(corner);
    SmoothingResult report;
    const std::vector<Rings> output = smoothCoverage(host, 1, &report);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(Geos().Judge(output).invalidPolygons, 0);
    EXPECT_EQ(report.BoundaryCrossings, 0u);
  }
}

TEST(CoverageSmoothing, ThinStripRoundACornerKeepsTheInputsBoundaries) {
  // A strip 0.1 wide turns a corner between two polygons. Any smoothing cuts
  // the outer corner by far more than the strip's width, over the inner
  // boundary, and even spacing does not change that: only the input's own
  // points are free of the crossing, and both neighbours get those.
  const std::string strip = "POLYGON((0 0,10 0,10 10,9.9 10,9.9 0.1,0 0.1,0 0))";
  const std::string outer = "POLYGON((0 0,0 -5,15 -5,15 10,10 10,10 0,0 0))";
  const std::string inner = "POLYGON((0 0.1,9.9 0.1,9.9 10,0 10,0 0.1))";
  const std::vector<GeoPoint> outerArc = {{0, 0}, {10, 0}, {10, 10}};
  const std::vector<GeoPoint> innerArc = {{9.9, 10}, {9.9, 0.1}, {0, 0.1}};
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    // The fault: the outer arc smoothed crosses the inner one as it stands.
    const std::vector<GeoPoint> cut = smoothedLine(outerArc, degree);
    const std::span<const GeoPoint> lines[] = {cut, innerArc};
    CrossingFinder finder;
    std::vector<SegmentMeeting> found;
    finder.Find(lines, false, found);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                            [](const SegmentMeeting& m) { return m.LineA != m.LineB; }));
    FakeSmoothingHost host(degree);
    host.addInput(strip);
    host.addInput(outer);
    host.addInput(inner);
    SmoothingResult report;
    const std::vector<Rings> output = smoothCoverage(host, 2, &report);
    ASSERT_EQ(output.size(), 3u);
    expectSeamless(layerRings(host.input), output);
    EXPECT_EQ(report.BoundaryCrossings, 0u);
    // The input's boundary, with the straight segments of single-segment
    // arcs split as every segment is.
    EXPECT_EQ(withoutStraightVertices(output[0][0]), layerRings(host.input)[0][0]);
    // The neighbours' other boundaries are still smoothed.
    EXPECT_GT(output[1][0].size(), layerRings(host.input)[1][0].size());
  }
}

TEST(CoverageSmoothing, CrossingTheInputHasIsCountedAndItsArcsAreNotSteppedBack) {
  // C lies across the boundary A and B share: its outline crosses theirs in
  // the input already. Smoothing less would mend nothing, so every arc is
  // smoothed at the chosen degree and the crossings are reported.
  const std::string a = "POLYGON((0 0,0 10,10 10,10 0,0 0))";
  const std::string b = "POLYGON((10 0,10 10,20 10,20 0,10 0))";
  // Off the others' grid, so that no smoothed vertex of C falls exactly on
  // one of theirs (a vertex both pass through is no crossing to the search).
  const std::string c = "POLYGON((5 5.5,5 15.5,15 15.5,15 5.5,5 5.5))";
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost pair(degree);
    pair.addInput(a);
    pair.addInput(b);
    const std::vector<Rings> alone = smoothCoverage(pair, 1);
    FakeSmoothingHost host(degree);
    host.addInput(a);
    host.addInput(b);
    host.addInput(c);
    SmoothingResult report;
    const std::vector<Rings> output = smoothCoverage(host, 1, &report);
    ASSERT_EQ(output.size(), 3u);
    EXPECT_GT(report.BoundaryCrossings, 0u);
    EXPECT_EQ(report.ArcsMended, 0u);
    EXPECT_EQ(output[0], alone[0]);
    EXPECT_EQ(output[1], alone[1]);
  }
}

}  // namespace
}  // namespace curvista
