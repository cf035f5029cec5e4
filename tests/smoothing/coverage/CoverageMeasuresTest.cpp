// Z and M through both coverages: a shared boundary or stretch is smoothed
// once in Z and M as in X and Y, so every neighbour holds the very same
// XYZM along it, nodes keep the input's values, and the X and Y are those
// of the 2D run.
//
// Most fixtures give every vertex a Z and M affine in its X and Y: a vertex
// made with the weights that made its X and Y must then have exactly that
// function of its X and Y (up to the rounding of the stored coordinates),
// whatever passes, gradings, loop cuts or mends made it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoverageFixtures.h"
#include "FakeSmoothingHost.h"
#include "GisWKT.h"

namespace curvista {
namespace {

using Measure = std::function<GeoMeasure(GeoPoint)>;

GeoMeasure affine(GeoPoint p) {
  return {2 * p.X + 3 * p.Y + 7, -p.X + 0.5 * p.Y};
}

// Adds the shape of wkt with a Z and M for each point from `measure`.
void addMeasured(FakeSmoothingHost& host, const std::string& wkt, const Measure& measure) {
  const auto shape = CreateShapeFromWKT(wkt);
  ASSERT_NE(shape, nullptr) << wkt;
  std::vector<GeoMeasure> values;
  for (int32_t part = 0; part < shape->GetNumParts(); ++part) {
    for (int32_t i = 0; i < shape->GetPartSize(part); ++i) {
      values.push_back(measure(shape->GetPoint(part, i)));
    }
  }
  shape->SetMeasures(MeasureKind::Z, values, true);
  host.input.AddShape(shape.get(), false);
}

struct Vertex {
  GeoPoint point;
  GeoMeasure measure;
};
using Part = std::vector<Vertex>;

// Every part of every live shape, in order; fails where a shape lost its
// measures.
std::vector<Part> parts(const TGIS_LayerVector& layer, bool measured) {
  std::vector<Part> out;
  for (const TGIS_Shape* shape : FakeSmoothingHost::liveShapes(layer)) {
    EXPECT_EQ(shape->Measures(), measured ? MeasureKind::Z : MeasureKind::None);
    EXPECT_EQ(shape->HasM(), measured);
    for (int32_t part = 0; part < shape->GetNumParts(); ++part) {
      Part p;
      for (int32_t i = 0; i < shape->GetPartSize(part); ++i) {
        p.push_back({shape->GetPoint(part, i), shape->GetMeasure(part, i)});
      }
      out.push_back(p);
    }
  }
  return out;
}

bool samePoint(GeoPoint a, GeoPoint b) {
  return a.X == b.X && a.Y == b.Y;
}

// The facts every measured coverage output must have: X and Y those of the
// 2D run; every point that two parts hold has the same Z and M in both (at
// least `sharedAtLeast` such points, so the check is not empty); affine
// measures still affine. Returns the points held by more than one part.
std::size_t expectMeasuresShared(const std::vector<Part>& measured, const std::vector<Part>& flat,
                                 bool affineMeasures, std::size_t sharedAtLeast) {
  EXPECT_EQ(measured.size(), flat.size());
  for (std::size_t k = 0; k < measured.size() && k < flat.size(); ++k) {
    EXPECT_EQ(measured[k].size(), flat[k].size()) << "part " << k;
    for (std::size_t i = 0; i < measured[k].size() && i < flat[k].size(); ++i) {
      EXPECT_TRUE(samePoint(measured[k][i].point, flat[k][i].point))
          << "part " << k << " vertex " << i << " moved by carrying Z and M";
    }
  }
  struct Seen {
    GeoMeasure measure;
    std::size_t part;
    bool shared = false;
  };
  std::map<std::pair<double, double>, Seen> seen;
  for (std::size_t k = 0; k < measured.size(); ++k) {
    for (const Vertex& v : measured[k]) {
      if (affineMeasures) {
        const GeoMeasure want = affine(v.point);
        EXPECT_NEAR(v.measure.Z, want.Z, 1e-9 * (1 + std::fabs(want.Z)));
        EXPECT_NEAR(v.measure.M, want.M, 1e-9 * (1 + std::fabs(want.M)));
      }
      const auto [at, fresh] = seen.try_emplace({v.point.X, v.point.Y}, Seen{v.measure, k});
      if (!fresh && at->second.part != k) {
        at->second.shared = true;
        // Exactly the same values, not merely close ones.
        EXPECT_EQ(at->second.measure, v.measure) << "at " << v.point.X << " " << v.point.Y;
      }
    }
  }
  std::size_t shared = 0;
  for (const auto& [point, s] : seen) shared += s.shared ? 1 : 0;
  EXPECT_GE(shared, sharedAtLeast);
  return shared;
}

// The Z and M of `point` in the input, which every output part through it
// must still give.
void expectNodeKept(const std::vector<Part>& output, GeoPoint node, GeoMeasure want) {
  int through = 0;
  for (const Part& part : output) {
    for (const Vertex& v : part) {
      if (samePoint(v.point, node)) {
        ++through;
        EXPECT_EQ(v.measure, want) << "node " << node.X << " " << node.Y;
      }
    }
  }
  EXPECT_GT(through, 0) << "node " << node.X << " " << node.Y << " gone";
}

TEST(CoverageMeasures, PolygonNeighboursShareEveryBoundaryPointInZAndM) {
  const coverage_fixtures::Grid grid(3, 4);
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    for (const int threads : {1, 3}) {
      FakeSmoothingHost flat(degree);
      FakeSmoothingHost host(degree);
      host.settings.KeepMeasures = true;
      for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
          flat.addInput(grid.CellText(i, j));
          addMeasured(host, grid.CellText(i, j), affine);
        }
      }
      flat.PolygonCoverage(threads);
      host.PolygonCoverage(threads);
      const std::vector<Part> output = parts(host.output, true);
      // Twelve inner edges of 4 + 2 points, each between two cells.
      expectMeasuresShared(output, parts(flat.output, false), true, 12 * 6);
      // The four inner grid nodes, where four cells meet.
      for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 2; ++i) {
          const GeoPoint node = grid.Cell(i, j).front();
          expectNodeKept(output, node, affine(node));
        }
      }
    }
  }
}

TEST(CoverageMeasures, BoundariesHeldToADeviationBoundStayOneBoundaryInZAndM) {
  // A held stretch comes from fewer passes: its Z and M are carried over
  // from the arc's smoothing as the plain path carries a held part's, the
  // same for both neighbours, and X and Y are the 2D run's.
  const coverage_fixtures::Grid grid(3, 4);
  for (int degree = 2; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost flat(degree);
    FakeSmoothingHost host(degree);
    flat.settings.MaxDeviation = 0.5;
    host.settings.MaxDeviation = 0.5;
    host.settings.KeepMeasures = true;
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        flat.addInput(grid.CellText(i, j));
        addMeasured(host, grid.CellText(i, j), affine);
      }
    }
    flat.PolygonCoverage(2);
    const SmoothingResult report = host.PolygonCoverage(2);
    EXPECT_GT(report.StretchesHeld, 0u);
    expectMeasuresShared(parts(host.output, true), parts(flat.output, false), false, 12 * 6);
  }
}

TEST(CoverageMeasures, LineNetworkSharesStretchesAndKeepsNodesInZAndM) {
  // A T-junction on a segment, a stretch two lines walk in opposite
  // directions, a third line ending on its inner vertex, a closed line
  // beginning inside a stretch it shares, and a line touching nothing.
  const std::vector<std::string> lines = {
      "LINESTRING(0 0,4 1,8 -1,12 1,16 0)",
      "LINESTRING(10 0,11 4,9 8,10 12)",
      "LINESTRING(-3 -3,4 1,8 -1,12 1,20 -4)",
      "LINESTRING(22 5,12 1,8 -1,4 1,1 6)",
      "LINESTRING(8 -1,9 -5,7 -9)",
      "LINESTRING(7 15,15 24.5,2.5 19)",
      "LINESTRING(15 24.5,7 15,2.5 19,15 24.5)",
      "LINESTRING(30 0,33 4,36 -1,40 3)",
  };
  const std::vector<GeoPoint> nodes = {{10, 0}, {4, 1}, {12, 1}, {8, -1}, {15, 24.5}};
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    for (const int threads : {1, 2}) {
      FakeSmoothingHost flat(degree);
      FakeSmoothingHost host(degree);
      host.settings.KeepMeasures = true;
      for (const std::string& line : lines) {
        flat.addInput(line);
        addMeasured(host, line, affine);
      }
      flat.LineCoverage(threads);
      const SmoothingResult report = host.LineCoverage(threads);
      EXPECT_EQ(report.MeasuresDisagreeing, 0u);
      const std::vector<Part> input = parts(host.input, true);
      const std::vector<Part> output = parts(host.output, true);
      expectMeasuresShared(output, parts(flat.output, false), true, 10);
      for (const GeoPoint node : nodes) expectNodeKept(output, node, affine(node));
      for (std::size_t k = 0; k < output.size(); ++k) {
        EXPECT_EQ(output[k].front().measure, input[k].front().measure) << "line " << k;
        EXPECT_EQ(output[k].back().measure, input[k].back().measure) << "line " << k;
      }
    }
  }
}

TEST(CoverageMeasures, ALoneLineOrRingGetsThePlainProceduresZAndM) {
  // Nothing shares anything, so the coverage's Z and M must be the plain
  // procedures' own, vertex for vertex; the measures are not affine here.
  const Measure wavy = [](GeoPoint p) -> GeoMeasure {
    return {std::sin(p.X) * 10 + p.Y * p.Y, std::cos(p.Y) * p.X};
  };
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost network(degree);
    network.settings.KeepMeasures = true;
    addMeasured(network, "LINESTRING(0 0,3 5,7 2,11 9,15 3)", wavy);
    addMeasured(network, "LINESTRING(40 0,50 1,52 8,45 11,38 6,40 0)", wavy);
    network.LineCoverage(1);
    FakeSmoothingHost line(degree);
    line.settings.KeepMeasures = true;
    addMeasured(line, "LINESTRING(0 0,3 5,7 2,11 9,15 3)", wavy);
    line.Lines();
    FakeSmoothingHost polygon(degree);
    polygon.settings.KeepMeasures = true;
    addMeasured(polygon, "POLYGON((40 0,50 1,52 8,45 11,38 6,40 0))", wavy);
    polygon.Polygons();
    FakeSmoothingHost cell(degree);
    cell.settings.KeepMeasures = true;
    addMeasured(cell, "POLYGON((40 0,50 1,52 8,45 11,38 6,40 0))", wavy);
    cell.PolygonCoverage(1);

    const std::vector<Part> out = parts(network.output, true);
    ASSERT_EQ(out.size(), 2u);
    const std::vector<Part> plainLine = parts(line.output, true);
    const std::vector<Part> plainRing = parts(polygon.output, true);
    ASSERT_EQ(plainLine.size(), 1u);
    ASSERT_EQ(plainRing.size(), 1u);
    const std::vector<Part> coverageRing = parts(cell.output, true);
    ASSERT_EQ(coverageRing.size(), 1u);
    for (const auto& [got, want] :
         {std::pair{&out[0], &plainLine[0]}, std::pair{&out[1], &plainRing[0]},
          std::pair{&coverageRing[0], &plainRing[0]}}) {
      ASSERT_EQ(got->size(), want->size());
      for (std::size_t i = 0; i < got->size(); ++i) {
        EXPECT_TRUE(samePoint((*got)[i].point, (*want)[i].point)) << i;
        EXPECT_EQ((*got)[i].measure, (*want)[i].measure) << i;
      }
    }
  }
}

TEST(CoverageMeasures, ASharedVertexTwoInputsDisagreeOnTakesTheFirstOnesAndIsCounted) {
  // The two lines cross at (4 2), which both hold, with other Z and M.
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost host(degree);
    host.settings.KeepMeasures = true;
    addMeasured(host, "LINESTRING(0 0,4 2,8 0,12 2)", affine);
    addMeasured(host, "LINESTRING(4 -3,5 0,4 2,5 5,4 8)", [](GeoPoint p) -> GeoMeasure {
      return {p.X + 100, p.Y - 100};
    });
    const SmoothingResult report = host.LineCoverage(1);
    EXPECT_EQ(report.MeasuresDisagreeing, 1u);
    const std::vector<Part> output = parts(host.output, true);
    ASSERT_EQ(output.size(), 2u);
    expectNodeKept(output, {4, 2}, affine({4, 2}));
    // The second line's own ends keep its own values.
    EXPECT_EQ(output[1].front().measure, (GeoMeasure{104, -103}));
    EXPECT_EQ(output[1].back().measure, (GeoMeasure{104, -92}));
  }
}

TEST(CoverageMeasures, NoDataMeasureOnASharedStretchIsPassedOnAndNeverAveraged) {
  constexpr double noData = -1e39;
  const Measure withNoData = [](GeoPoint p) -> GeoMeasure {
    return {p.X, p.X == 8 ? noData : p.Y + 50};
  };
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost flat(degree);
    FakeSmoothingHost host(degree);
    host.settings.KeepMeasures = true;
    for (const char* line :
         {"LINESTRING(-3 -3,4 1,8 -1,12 1,20 -4,26 0)", "LINESTRING(22 5,12 1,8 -1,4 1,1 6)"}) {
      flat.addInput(line);
      addMeasured(host, line, withNoData);
    }
    flat.LineCoverage(1);
    host.LineCoverage(1);
    const std::vector<Part> output = parts(host.output, true);
    expectMeasuresShared(output, parts(flat.output, false), false, 5);
    int noDataSeen = 0;
    int measuredSeen = 0;
    for (const Part& part : output) {
      for (const Vertex& v : part) {
        if (v.measure.M == noData) {
          ++noDataSeen;
        } else {
          // A real M of the input's range, never one mixed with no data.
          EXPECT_GE(v.measure.M, 40) << v.point.X << " " << v.point.Y;
          EXPECT_LE(v.measure.M, 60) << v.point.X << " " << v.point.Y;
          ++measuredSeen;
        }
      }
    }
    EXPECT_GT(noDataSeen, 0);
    EXPECT_GT(measuredSeen, 0);
  }
}

// Nested closed contours 0.25 apart around tight corners, and an open one
// beside them: their first smoothing crosses, so arcs are graded and
// smoothed again with fewer passes.
std::vector<std::string> tightContours() {
  std::vector<std::string> contours;
  for (int k = 0; k < 4; ++k) {
    const double d = 0.25 * k;
    std::vector<GeoPoint> ring;
    if (k % 2 == 0) {
      ring = {{d, d}, {20 - d, d}, {20 - d, 20 - d}, {d, 20 - d}, {d, d}};
    } else {
      const double corners[4][6] = {{d, d, 0, 1, 1, 0},
                                    {20 - d, d, -1, 0, 0, 1},
                                    {20 - d, 20 - d, 0, -1, -1, 0},
                                    {d, 20 - d, 1, 0, 0, -1}};
      for (const auto& [cx, cy, ix, iy, ox, oy] : corners) {
        ring.push_back({cx + 0.3 * ix, cy + 0.3 * iy});
        ring.push_back({cx, cy});
        ring.push_back({cx + 0.3 * ox, cy + 0.3 * oy});
      }
      ring.push_back(ring.front());
    }
    contours.push_back("LINESTRING" + coverage_fixtures::Grid::RingText(ring));
  }
  contours.push_back("LINESTRING(-5 21,10 20.6,25 21)");
  contours.push_back("LINESTRING(10 20.6,10 30)");
  return contours;
}

TEST(CoverageMeasures, MendedAndCutArcsCarryTheZAndMOfTheirOwnSmoothing) {
  // Z and M must follow every step that remakes an arc: grading, fewer
  // passes, and loops cut where the raw kernel makes a thin spike's foot
  // overshoot, on a boundary two squares share and on a ring alone.
  const std::string spike = "0 0,4 0,4.9 0,5 9,5.1 0,6 0,10 0";
  const std::string spikeBack = "10 0,6 0,5.1 0,5 9,4.9 0,4 0,0 0";
  struct Case {
    const char* name;
    std::vector<std::string> shapes;
    bool polygons;
    bool exact;
    bool mended;  // else loops cut
  };
  const std::vector<Case> cases = {
      {"tight contours", tightContours(), false, false, true},
      {"a spike on a shared boundary",
       {"POLYGON((" + spike + ",10 -10,0 -10,0 0))",
        "POLYGON((" + spikeBack + ",0 10,10 10,10 0))"},
       true,
       true,
       false},
      {"a spike on a ring alone", {"POLYGON((" + spike + ",10 -10,0 -10,0 0))"}, true, true, false},
      // A closed line whose smoothing loops at its sharp turn: the ring's
      // cut puts a crossing point in, on two of its segments.
      {"a closed line cut at its own loop",
       {"LINESTRING(0 0,15.5 14.5,15.5 15.5,8.5 5.5,0 0)"},
       false,
       false,
       false},
      // Beside the node (0 0) a very short edge before a long one: the
      // kernel pushes the points beside the short edge back past the node.
      {"a short edge beside a long one",
       {"POLYGON((-100 0.001,0 0,0 -50,-100 -50,-100 0.001))",
        "POLYGON((0 0,0.01 0,100 0,100 -50,0 -50,0 0))"},
       true,
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t remade = 0;
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE("degree " + std::to_string(degree));
      FakeSmoothingHost flat(degree);
      FakeSmoothingHost host(degree);
      flat.settings.RepairPolygons = !c.exact;
      host.settings.RepairPolygons = !c.exact;
      host.settings.KeepMeasures = true;
      for (const std::string& shape : c.shapes) {
        flat.addInput(shape);
        addMeasured(host, shape, affine);
      }
      const SmoothingResult report = c.polygons ? host.PolygonCoverage(2) : host.LineCoverage(2);
      c.polygons ? flat.PolygonCoverage(2) : flat.LineCoverage(2);
      remade += c.mended ? report.ArcsMended : report.ArcLoopsCut;
      const std::vector<Part> output = parts(host.output, true);
      expectMeasuresShared(output, parts(flat.output, false), true, c.shapes.size() > 1 ? 1 : 0);
      for (const Part& part : output) {
        if (part.front().point == part.back().point) {
          EXPECT_EQ(part.front().measure, part.back().measure) << "a ring opened in Z or M";
        }
      }
    }
    EXPECT_GT(remade, 0u);
  }
}

}  // namespace
}  // namespace curvista
