#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FakeSmoothingHost.h"
#include "LineCoverage.h"
#include "LineNetworkOracle.h"
#include "SmoothKernel.h"
#include "linie.h"
#include "poligony.h"

namespace curvista {
namespace {

using line_oracle::layerLines;
using line_oracle::Line;
using line_oracle::NetworkJudge;

std::string lineText(const Line& line) {
  std::string text = "LINESTRING(";
  char buffer[64];
  for (std::size_t k = 0; k < line.size(); ++k) {
    std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", k ? "," : "", line[k].X, line[k].Y);
    text += buffer;
  }
  return text + ")";
}

// The facts every network output must have against its input.
void expectNetworkKept(const std::vector<Line>& input, const std::vector<Line>& output) {
  NetworkJudge judge;
  const NetworkJudge::Facts f = judge.Compare(input, output);
  EXPECT_EQ(f.movedEnds, 0);
  EXPECT_EQ(f.detachedJunctions, 0) << "of " << f.junctions;
  EXPECT_EQ(f.newContacts, 0);
  EXPECT_EQ(f.newOverlaps, 0);
  EXPECT_EQ(f.newSelfCrossings, 0);
}

// Whether `part` appears in `line` as consecutive points.
bool holdsStretch(const Line& line, const Line& part) {
  return std::search(line.begin(), line.end(), part.begin(), part.end()) != line.end();
}

Line stretch(const Line& line, GeoPoint from, GeoPoint to) {
  const auto a = std::find(line.begin(), line.end(), from);
  const auto b = std::find(a, line.end(), to);
  if (a == line.end() || b == line.end()) return {};
  return Line(a, b + 1);
}

TEST(LineCoverage, JunctionsStayWhereTheyAreAndSharedStretchesAreSmoothedOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> shapes;
    // A point every output line through it must still have as a vertex.
    GeoPoint node;
    int junctions;  // line ends on another line, for the judge
  };
  const std::vector<Case> cases = {
      {"an end on the middle of a segment",
       {"LINESTRING(0 0,4 1,8 -1,12 1,16 0)", "LINESTRING(10 0,11 4,9 8,10 12)"},
       {10, 0},
       1},
      {"an end on an inner vertex",
       {"LINESTRING(0 0,4 1,8 -1,12 1,16 0)", "LINESTRING(8 -1,9 3,7 7,8 11)"},
       {8, -1},
       1},
      {"three lines from one node",
       {"LINESTRING(0 0,3 1,6 0,9 2)", "LINESTRING(0 0,-2 3,0 6,-2 9)",
        "LINESTRING(-5 -5,-3 -1,-1 -2,0 0)"},
       {0, 0},
       6},
      {"a line passing another's inner vertex, crossing it there",
       {"LINESTRING(0 0,3 2,6 0,9 2)", "LINESTRING(3 -3,4 -1,3 2,4 5,3 8)"},
       {3, 2},
       0},
      {"parts of one line meeting at their ends and on a segment",
       {"MULTILINESTRING((0 0,3 3,6 0,9 3),(9 3,12 0,15 3),(6 6,5 3,4.5 1.5))"},
       {9, 3},
       3},
      {"a closed line beginning inside a stretch it shares with another line",
       {"LINESTRING(7 5,15 14.5,2.5 9)", "LINESTRING(15 14.5,7 5,2.5 9,15 14.5)"},
       {15, 14.5},
       4},
      // The second line walks the first one's stretch from (9 5) back to
      // (4.5 4.5) and later crosses it there: the two share that stretch in
      // the input already, however GEOS's overlay of the whole lines sees it.
      {"a line crossing a stretch it shares with another",
       {"LINESTRING(4.5 4.5,13.5 5.5)",
        "LINESTRING(6 6.5,9 5,4.5 4.5,12 1,14.5 1,4.5 7.5,13.5 5.5)",
        "LINESTRING(13.5 5.5,4.5 4.5)"},
       {9, 5},
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE("degree " + std::to_string(degree));
      FakeSmoothingHost host(degree);
      for (const std::string& shape : c.shapes) host.addInput(shape);
      const SmoothingResult report = host.LineCoverage(1);
      EXPECT_EQ(report.BoundaryCrossings, 0u);
      const std::vector<Line> input = layerLines(host.input);
      const std::vector<Line> output = layerLines(host.output);
      ASSERT_EQ(output.size(), input.size());
      NetworkJudge judge;
      EXPECT_EQ(judge.Compare(input, output).junctions, c.junctions);
      expectNetworkKept(input, output);
      for (std::size_t k = 0; k < output.size(); ++k) {
        const bool through = std::find(input[k].begin(), input[k].end(), c.node) != input[k].end();
        const bool on = judge.LinesMeet(input[k], {c.node, c.node});
        if (through || on) {
          EXPECT_NE(std::find(output[k].begin(), output[k].end(), c.node), output[k].end())
              << "line " << k << " lost the node";
        }
        EXPECT_GT(output[k].size(), input[k].size()) << "line " << k << " not smoothed";
      }
      EXPECT_EQ(host.gaugePosition, static_cast<int>(c.shapes.size()));
    }
  }
}

TEST(LineCoverage, StretchWalkedBothWaysGetsTheSamePointsReversed) {
  // Two roads share the stretch from (4 0) to (12 0) and walk it in
  // opposite directions; a third walks it the first one's way.
  const Line shared = {{4, 0}, {6, 1.5}, {8, -1}, {10, 1}, {12, 0}};
  Line a = {{0, -3}};
  a.insert(a.end(), shared.begin(), shared.end());
  a.push_back({15, -4});
  Line b(shared.rbegin(), shared.rend());
  b.insert(b.begin(), {16, 4});
  b.push_back({1, 5});
  Line c = shared;
  c.insert(c.begin(), {4, 6});
  c.push_back({12, -6});
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    for (const int threads : {1, 3}) {
      FakeSmoothingHost host(degree);
      host.addInput(lineText(a));
      host.addInput(lineText(b));
      host.addInput(lineText(c));
      host.LineCoverage(threads);
      const std::vector<Line> output = layerLines(host.output);
      ASSERT_EQ(output.size(), 3u);
      expectNetworkKept(layerLines(host.input), output);
      const Line inA = stretch(output[0], {4, 0}, {12, 0});
      ASSERT_GT(inA.size(), shared.size());
      EXPECT_EQ(stretch(output[2], {4, 0}, {12, 0}), inA);
      EXPECT_TRUE(holdsStretch(output[1], Line(inA.rbegin(), inA.rend())));
    }
  }
}

TEST(LineCoverage, LineTouchingNothingComesOutAsTheLineProcedureMakesIt) {
  // Its only arc keeps its last segment whole, as linie does, so a network
  // of lines apart gets linie's points and counts.
  const std::vector<std::string> lines = {
      "LINESTRING(0 0,3 4,7 3,9 8,12 6)", "LINESTRING(20 0,21 3)",
      "MULTILINESTRING((30 0,33 2,30 5),(40 0,43 2,40 5,41 9))"};
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost network(degree);
    FakeSmoothingHost plain(degree);
    for (const std::string& l : lines) {
      network.addInput(l);
      plain.addInput(l);
    }
    network.LineCoverage(1);
    plain.settings.ReadBack = ReadBackPath::Direct;
    plain.Lines();
    EXPECT_EQ(layerLines(network.output), layerLines(plain.output));
  }
}

TEST(LineCoverage, ClosedContourWithoutNodeIsSmoothedAllRoundLikeARing) {
  const std::string ring = "0 0,10 1,12 8,5 11,-2 6,0 0";
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost network(degree);
    network.addInput("LINESTRING(" + ring + ")");
    network.LineCoverage(1);
    FakeSmoothingHost polygon(degree);
    polygon.addInput("POLYGON((" + ring + "))");
    polygon.Polygons();
    const std::vector<Line> smoothed = layerLines(network.output);
    ASSERT_EQ(smoothed.size(), 1u);
    // Closed where it started, and round there too: the polygon
    // procedure's ring, point for point.
    EXPECT_EQ(smoothed[0], layerLines(polygon.output)[0]);
    EXPECT_EQ(smoothed[0].size(), (std::size_t{5} << degree) + 1);
  }
}

// Nested closed contours 0.25 apart around a tight corner: the outer ones'
// corners have only their two long sides, the inner ones' are crowded with
// vertices, so smoothing cuts the outer corners far deeper than the inner
// ones and, line by line, over them. Plus an open contour that leaves the
// frame beside them.
std::vector<Line> tightContours() {
  std::vector<Line> contours;
  for (int k = 0; k < 4; ++k) {
    const double d = 0.25 * k;
    Line ring;
    if (k % 2 == 0) {
      ring = {{d, d}, {20 - d, d}, {20 - d, 20 - d}, {d, 20 - d}, {d, d}};
    } else {
      // Counter-clockwise, each corner with a vertex 0.3 before and after it.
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
    contours.push_back(ring);
  }
  contours.push_back({{-5, 21}, {10, 20.6}, {25, 21}});
  return contours;
}

TEST(LineCoverage, TightContoursNeverTouchOneAnother) {
  const std::vector<Line> contours = tightContours();
  NetworkJudge judge;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    for (std::size_t j = i + 1; j < contours.size(); ++j) {
      ASSERT_FALSE(judge.LinesMeet(contours[i], contours[j])) << i << " " << j;
    }
  }
  int plainTouches = 0;
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    // The fault: every contour smoothed on its own runs into its neighbour.
    FakeSmoothingHost plain(degree);
    for (const Line& c : contours) plain.addInput(lineText(c));
    plain.settings.ReadBack = ReadBackPath::Direct;
    plain.Lines();
    const std::vector<Line> alone = layerLines(plain.output);
    for (std::size_t i = 0; i < alone.size(); ++i) {
      for (std::size_t j = i + 1; j < alone.size(); ++j) {
        plainTouches += judge.LinesMeet(alone[i], alone[j]) ? 1 : 0;
      }
    }
    FakeSmoothingHost host(degree);
    for (const Line& c : contours) host.addInput(lineText(c));
    SmoothingResult report;
    report = host.LineCoverage(2);
    EXPECT_EQ(report.BoundaryCrossings, 0u);
    const std::vector<Line> output = layerLines(host.output);
    ASSERT_EQ(output.size(), contours.size());
    for (std::size_t i = 0; i < output.size(); ++i) {
      for (std::size_t j = i + 1; j < output.size(); ++j) {
        EXPECT_FALSE(judge.LinesMeet(output[i], output[j])) << "contours " << i << " and " << j;
      }
      if (i < 4) {
        EXPECT_EQ(output[i].front(), output[i].back()) << "contour " << i << " opened";
      }
    }
    expectNetworkKept(layerLines(host.input), output);
    EXPECT_GT(report.ArcsMended, 0u);
    // Each contour hears of its own stretches smoothed again (the report
    // per feature names them); the contours share no stretch, so theirs
    // add up to the run's.
    ASSERT_EQ(host.repairs.size(), contours.size());
    std::size_t steppedBack = 0;
    for (const PolygonRepairResult& repair : host.repairs)
      steppedBack += static_cast<std::size_t>(repair.ArcsSteppedBack);
    EXPECT_EQ(steppedBack, report.ArcsMended);
    // Those that were not in the way are still smoothed.
    EXPECT_GT(output[4].size(), contours[4].size());
  }
  EXPECT_GT(plainTouches, 0);
}

TEST(LineCoverage, CrossingTheInputHasIsCountedAndNotSteppedBack) {
  // Two lines crossing in the middle of a segment each, with no vertex
  // there: not a junction, a crossing the input already has.
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    FakeSmoothingHost host(degree);
    host.addInput("LINESTRING(0 0,4 1,8 -1.5,12 1,16 0)");
    host.addInput("LINESTRING(9 -6,11 -2,9.5 2,10.5 6)");
    const SmoothingResult report = host.LineCoverage(1);
    EXPECT_GT(report.BoundaryCrossings, 0u);
    EXPECT_EQ(report.ArcsMended, 0u);
  }
}

TEST(LineCoverage, SameOutputForAnyThreadCount) {
  // A small road grid with T-junctions, over several batches of shapes.
  std::vector<std::string> roads;
  char text[256];
  for (int i = 0; i < 300; ++i) {
    const int x = 10 * (i % 30);
    const int y = 40 * (i / 30);
    std::snprintf(text, sizeof text, "LINESTRING(%d %d,%d.3 %d,%d %d,%d.6 %d,%d %d)", x, y, x,
                  y + 7, x, y + 13, x, y + 20, x, y + 30);
    roads.push_back(text);
    std::snprintf(text, sizeof text, "LINESTRING(%d %d,%d %d.5,%d.5 %d.2,%d %d)", x, y + 13, x + 3,
                  y + 14, x + 5, y + 13, x + 9, y + 16);
    roads.push_back(text);
    // A switchback of corners sharper than 60 degrees, where the needle
    // rule (or, with --exact, the raw kernel) decides the points.
    std::snprintf(text, sizeof text, "LINESTRING(%d %d,%d %d,%d.5 %d,%d %d)", x, y + 33, x + 4,
                  y + 35, x, y + 37, x + 4, y + 39);
    roads.push_back(text);
  }
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "default");
    std::vector<Line> first;
    for (const int threads : {1, 2, 5}) {
      SCOPED_TRACE(threads);
      FakeSmoothingHost host(3);
      host.settings.RepairPolygons = !exact;
      for (const std::string& r : roads) host.addInput(r);
      host.LineCoverage(threads);
      const std::vector<Line> output = layerLines(host.output);
      if (first.empty()) {
        first = output;
        expectNetworkKept(layerLines(host.input), output);
      } else {
        EXPECT_EQ(output, first);
      }
    }
  }
}

TEST(LineCoverage, LineOverTheVertexLimitStopsTheJobAfterTheLinesBefore) {
  FakeSmoothingHost host(3);
  host.addInput("LINESTRING(0 0,1 1,2 0)");
  const std::size_t n = MaxRunVertices / 8 + 2;
  std::string big = "LINESTRING(";
  for (std::size_t k = 0; k < n; ++k) {
    big += (k ? "," : "") + std::to_string(k) + " " + std::to_string(k % 2);
  }
  host.addInput(big + ")");
  host.addInput("LINESTRING(0 5,1 6,2 5)");
  EXPECT_TRUE(host.LineCoverage(2).StoppedAtLimit());
  ASSERT_EQ(host.shownMessages.size(), 1u);
  EXPECT_EQ(layerLines(host.output).size(), 1u);
}

}  // namespace
}  // namespace curvista
