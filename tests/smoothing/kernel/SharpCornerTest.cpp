// Sharp corners: smoothing cuts them off instead of pulling them out into
// spikes, on rings, lines and coverage boundaries alike, while corners of 60
// degrees and wider come out exactly as the raw kernel gives them. GEOS
// judges where the result lies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "CoverageSmoothing.h"
#include "FakeSmoothingHost.h"
#include "GeosOracle.h"
#include "GisWKT.h"
#include "ParallelSmoothing.h"
#include "ShapeSmoother.h"
#include "linie.h"
#include "poligony.h"

namespace curvista {
namespace {

using Points = std::vector<GeoPoint>;

// A house 100 wide with walls 100 high, its roof's apex angle in degrees,
// as a clockwise outer ring.
Points house(double apexDegrees) {
  const double half = apexDegrees / 2 * std::numbers::pi / 180;
  const double apexY = 100 + 50 / std::tan(half);
  return {{0, 0}, {0, 100}, {50, apexY}, {100, 100}, {100, 0}, {0, 0}};
}

std::string wktOf(const char* kind, const Points& points, bool ring) {
  std::string text = std::string(kind) + (ring ? "((" : "(");
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) text += ',';
    char xy[64];
    std::snprintf(xy, sizeof xy, "%.17g %.17g", points[i].X, points[i].Y);
    text += xy;
  }
  return text + (ring ? "))" : ")");
}

// The angle between a vertex's two segments, in degrees, at every vertex
// that has two (all round for a closed ring).
std::vector<double> vertexAngles(const Points& p, bool closed) {
  std::vector<double> angles;
  const std::size_t n = closed ? p.size() - 1 : p.size();
  for (std::size_t i = closed ? 0 : 1; i + (closed ? 0 : 1) < n; ++i) {
    const GeoPoint& a = p[(i + n - 1) % n];
    const GeoPoint& b = p[i];
    const GeoPoint& c = p[(i + 1) % n];
    const double ux = a.X - b.X, uy = a.Y - b.Y, vx = c.X - b.X, vy = c.Y - b.Y;
    angles.push_back(std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy) * 180 /
                     std::numbers::pi);
  }
  return angles;
}

int sharpVertices(const Points& p, bool closed) {
  int count = 0;
  for (const double a : vertexAngles(p, closed)) count += a < 10.0 ? 1 : 0;
  return count;
}

Points firstPart(const TGIS_Shape& shape) {
  Points points;
  for (int32_t i = 0; i < shape.GetPartSize(0); ++i) points.push_back(shape.GetPoint(0, i));
  return points;
}

Points smoothed(const std::string& wkt, SmoothingKind kind, int degree, bool cut) {
  const auto source = CreateShapeFromWKT(wkt);
  ShapeSmoother smoother(kind, degree, ReadBackPath::Direct, cut);
  std::unique_ptr<TGIS_Shape> result;
  EXPECT_EQ(smoother.Smooth(*source, result), srOk);
  return result == nullptr ? Points{} : firstPart(*result);
}

const double apexAngles[] = {30, 45, 55, 59, 60, 61, 90};

// Passes 2 and 3 push new vertices a little outward along straight walls as
// well; the apex's own stretch, the upper half of the roof, must stay
// inside, and nothing may rise above the apex.
double apexOutside(GeosOracle& geos, const Points& outline, const Points& result) {
  const double apexY = outline[2].Y;
  Points upper;
  for (const GeoPoint& p : result) {
    if (p.Y > apexY) return p.Y - apexY;
    if (p.Y > (100 + apexY) / 2) upper.push_back(p);
  }
  return geos.FarthestOutside(outline, upper);
}

TEST(SharpCorner, HouseApexIsCutNotPulledOutOnRingsAndLines) {
  GeosOracle geos;
  for (const double apex : apexAngles) {
    const Points outline = house(apex);
    // The line runs along the walls and the roof, base left open.
    const Points roofLine(outline.begin(), outline.end() - 1);
    for (const bool ring : {true, false}) {
      const std::string wkt =
          ring ? wktOf("POLYGON", outline, true) : wktOf("LINESTRING", roofLine, false);
      const SmoothingKind kind = ring ? SmoothingKind::Polygons : SmoothingKind::Lines;
      const int inputSharp = ring ? sharpVertices(outline, true) : sharpVertices(roofLine, false);
      ASSERT_EQ(inputSharp, 0);
      for (int degree = 1; degree <= 3; ++degree) {
        SCOPED_TRACE(std::to_string(apex) + " degrees, " + (ring ? "ring" : "line") + ", degree " +
                     std::to_string(degree));
        const Points cut = smoothed(wkt, kind, degree, true);
        const Points raw = smoothed(wkt, kind, degree, false);
        ASSERT_FALSE(cut.empty());
        EXPECT_EQ(sharpVertices(cut, ring), inputSharp);
        EXPECT_LT(apexOutside(geos, outline, cut), 1e-9);
        if (apex >= 60) {
          EXPECT_EQ(cut, raw) << "a corner of 60 degrees or wider changed";
        } else {
          // What the raw kernel does there: a spike out beyond the apex.
          EXPECT_GT(apexOutside(geos, outline, raw), 0.1);
        }
        EXPECT_EQ(cut.front(), raw.front());
        EXPECT_EQ(cut.back(), raw.back());
      }
    }
  }
}

TEST(SharpCorner, AcuteCornersOfEveryKindLeaveNoNeedle) {
  // Wedges of every angle from 11 to 59 degrees, with arms of unequal
  // length and either turn: no vertex sharper than 10 degrees comes out.
  for (int angle = 11; angle < 60; angle += 4) {
    for (const double arm : {0.3, 1.0, 3.0}) {
      for (const double turn : {1.0, -1.0}) {
        const double t = angle * std::numbers::pi / 180;
        const double cx = 100 * std::cos(t) * arm;
        const double cy = turn * 100 * std::sin(t) * arm;
        const Points line = {{150, 20 * turn}, {100, 0}, {0, 0}, {cx, cy}, {cx + 60, cy}};
        ASSERT_EQ(sharpVertices(line, false), 0);
        for (int degree = 1; degree <= 3; ++degree) {
          SCOPED_TRACE(testing::Message() << angle << " degrees, arm " << arm << ", turn " << turn
                                          << ", degree " << degree);
          const Points out =
              smoothed(wktOf("LINESTRING", line, false), SmoothingKind::Lines, degree, true);
          EXPECT_EQ(sharpVertices(out, false), 0);
        }
      }
    }
  }
}

TEST(SharpCorner, AShortSegmentBesideLongOnesGetsNoNeedle) {
  // A contour as gdal_contour traces it across a grid: where it passes
  // close to a grid node, a segment of 1.5 m sits between ones of 10 m,
  // and every corner is wider than 60 degrees. The raw kernel pushes the
  // vertices inserted beside the short one back past their neighbours.
  const std::string contour =
      "LINESTRING(0.214 30,0.214 25,6.136 15,7 13.783,13.235 5,17 1.544,27 1.765,29.141 5,"
      "28.794 15,27 21.083,21.946 25,21.946 30)";
  const auto source = CreateShapeFromWKT(contour);
  ASSERT_EQ(sharpVertices(firstPart(*source), false), 0);
  GeosOracle geos;
  for (int degree = 2; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    const Points raw = smoothed(contour, SmoothingKind::Lines, degree, false);
    ASSERT_GT(sharpVertices(raw, false), 0) << "the fixture no longer shows the fold";
    const Points out = smoothed(contour, SmoothingKind::Lines, degree, true);
    EXPECT_EQ(sharpVertices(out, false), 0);
    EXPECT_TRUE(geos.LineIsSimple(out));
    EXPECT_EQ(out.size(), raw.size());
  }
}

TEST(SharpCorner, EveryProcedureCutsByDefaultAndKeepsTheRawKernelWhenExact) {
  // The procedures' kernels take the rule from the host: the one on the
  // host's thread as well as the workers'.
  const Points outline = house(30);
  const Points roofLine(outline.begin(), outline.end() - 1);
  const std::string line = wktOf("LINESTRING", roofLine, false);
  const std::string ring = wktOf("POLYGON", outline, true);
  for (int degree = 1; degree <= 3; ++degree) {
    for (const bool exact : {false, true}) {
      SCOPED_TRACE(std::string(exact ? "exact" : "default") + ", degree " + std::to_string(degree));
      const Points wantLine = smoothed(line, SmoothingKind::Lines, degree, !exact);
      const Points wantRing = smoothed(ring, SmoothingKind::Polygons, degree, !exact);
      ASSERT_NE(wantLine, smoothed(line, SmoothingKind::Lines, degree, exact));
      for (const int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads == 0 ? std::string("text") : std::to_string(threads) + " threads");
        FakeSmoothingHost lines(degree);
        FakeSmoothingHost rings(degree);
        lines.settings.RepairPolygons = rings.settings.RepairPolygons = !exact;
        for (int copy = 0; copy < 8; ++copy) {
          lines.addInput(line);
          rings.addInput(ring);
        }
        if (threads == 0) {
          lines.Lines();
          rings.Polygons();
        } else {
          lines.LinesPooled(threads);
          rings.PolygonsPooled(threads);
        }
        for (const TGIS_Shape* shape : FakeSmoothingHost::liveShapes(lines.output))
          EXPECT_EQ(firstPart(*shape), wantLine);
        for (const TGIS_Shape* shape : FakeSmoothingHost::liveShapes(rings.output))
          EXPECT_EQ(firstPart(*shape), wantRing);
      }
    }
  }
}

TEST(SharpCorner, CoverageBoundariesGetNoNeedlesUnlessExact) {
  GeosOracle geos;
  for (const bool exact : {false, true}) {
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE(std::string(exact ? "exact" : "default") + ", degree " + std::to_string(degree));
      FakeSmoothingHost host(degree);
      host.settings.RepairPolygons = !exact;
      const Points outline = house(30);
      host.addInput(wktOf("POLYGON", outline, true));
      host.PolygonCoverage(2);
      const auto shapes = FakeSmoothingHost::liveShapes(host.output);
      ASSERT_EQ(shapes.size(), 1u);
      const Points out = firstPart(*shapes[0]);
      if (exact) {
        EXPECT_GT(apexOutside(geos, outline, out), 0.1);
      } else {
        EXPECT_EQ(sharpVertices(out, true), 0);
        EXPECT_LT(apexOutside(geos, outline, out), 1e-9);
      }
    }
  }
}

}  // namespace
}  // namespace curvista
