/*
 * Smooths polygons at degrees 1 to 3 and compares the rings that come out with vertices and counts
 * known beforehand. Some tests call BuildPolygonText directly and check its text; the others fill
 * a FakeSmoothingHost's input layer, run Polygons() and read the live shapes of its output layer.
 * Settings, input and any earlier output must be in place before Polygons() runs. The expected
 * sizes follow one rule: each pass doubles the segments of a closed ring, so n vertices become
 * 2^degree * (n - 1) + 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "FakeSmoothingHost.h"
#include "RecordBytes.h"
#include "SmoothedText.h"
#include "poligony.h"

namespace curvista {
namespace {

const char* const square = "POLYGON((0 0,0 10,10 10,10 0,0 0))";

// A closed ring of n vertices (n - 1 distinct) around a wobbly circle.
std::string bigRing(int n) {
  std::string text = "POLYGON((";
  for (int i = 0; i < n - 1; ++i) {
    // Dividing by n - 1 spreads the distinct vertices over the full turn without reaching the
    // start again; the closing vertex is added after the loop.
    const double a = 2 * std::numbers::pi * i / (n - 1);
    const double r = 1000 + (i % 3);
    // Six decimals are enough to keep neighbours apart: with 625,000 vertices on a radius near
    // 1000 they lie about 0.01 from each other.
    text += std::to_string(r * std::cos(a)) + " " + std::to_string(r * std::sin(a)) + ",";
  }
  // Must match the text of vertex 0 (radius 1000, angle 0) digit for digit, or the ring would not
  // be closed.
  return text + "1000.000000 0.000000))";
}

// Compares without a tolerance, so it holds only for points that smoothing computes without
// rounding, such as the midpoints of the square's sides.
bool holdsExactly(const TGIS_Shape& shape, int part, GeoPoint p) {
  for (int32_t i = 0; i < shape.GetPartSize(part); ++i) {
    const GeoPoint q = shape.GetPoint(part, i);
    if (q.X == p.X && q.Y == p.Y) {
      return true;
    }
  }
  return false;
}

TEST(Poligony, SquareRingStaysClosedAtEveryDegree) {
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    FakeSmoothingHost host(degree);
    host.addInput(square);
    host.Polygons();
    const auto out = FakeSmoothingHost::liveShapes(host.output);
    ASSERT_EQ(out.size(), 1u);
    const TGIS_Shape& ring = *out[0];
    ASSERT_EQ(ring.Type(), ShapeType::Polygon);
    ASSERT_EQ(ring.GetNumParts(), 1);
    const int32_t size = ring.GetPartSize(0);
    // Four edges give 8, 16 and 32 segments, so 9, 17 and 33 vertices with the repeated start.
    ASSERT_EQ(size, (1 << degree) * 4 + 1);
    // Starts and ends on the midpoint of the closing edge, exactly.
    EXPECT_EQ(ring.GetPoint(0, 0).X, 5.0);
    EXPECT_EQ(ring.GetPoint(0, 0).Y, 0.0);
    EXPECT_EQ(ring.GetPoint(0, size - 1).X, 5.0);
    EXPECT_EQ(ring.GetPoint(0, size - 1).Y, 0.0);
    // The side midpoints inserted by the first pass never move.
    EXPECT_TRUE(holdsExactly(ring, 0, {0, 5}));
    EXPECT_TRUE(holdsExactly(ring, 0, {5, 10}));
    EXPECT_TRUE(holdsExactly(ring, 0, {10, 5}));
    if (degree == 1) {
      // The corners move inwards.
      EXPECT_NEAR(ring.GetPoint(0, 1).X, 2.6516, 1e-4);
      EXPECT_NEAR(ring.GetPoint(0, 1).Y, 1.0983, 1e-4);
      EXPECT_NEAR(ring.GetPoint(0, 3).X, 1.0983, 1e-4);
      EXPECT_NEAR(ring.GetPoint(0, 3).Y, 7.3484, 1e-4);
    }
  }
}

// Each ring begins at the midpoint of its own closing edge: (10 0)-(0 0) gives 5 0 for the outer
// ring, (2 4)-(2 2) gives 2 3 for the hole.
TEST(Poligony, HoleIsWrittenInPlaceWithItsOwnStart) {
  const auto shape = CreateShapeFromWKT("POLYGON((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))");
  SmoothKernel kernel;
  std::string text;
  ASSERT_EQ(BuildPolygonText(kernel, *shape, 1, text), srOk);
  EXPECT_EQ(
      text,
      "POLYGON((5 0,2.65159829118138 1.09832797417265,0 5,1.09832797417265 7.34840170881862,5 10,"
      "7.34840170881862 8.90167202582735,10 5,8.90167202582735 2.65159829118138,5 0),"
      "(2 3,2.21966559483453 2.53031965823628,3 2,3.46968034176372 2.21966559483453,4 3,"
      "3.78033440516547 3.46968034176372,3 4,2.53031965823628 3.78033440516547,2 3))");
}

// A polygon record with rings of 0, 1 and 5 vertices, as a damaged or odd
// file may hold: header (box, counts, part starts) then the points.
std::vector<uint8_t> oddRingsRecord() {
  return testing::PartsRecord({{}, {{7, 7}}, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}});
}

TEST(Poligony, RingsTooSmallToExtendAreLeftOut) {
  const auto record = oddRingsRecord();
  const TGIS_ShapePolygon shape(nullptr, record, false, 0, nullptr);
  ASSERT_EQ(shape.GetNumParts(), 3);
  ASSERT_EQ(shape.GetPartSize(1), 1);
  SmoothKernel kernel;
  std::string text;
  ASSERT_EQ(BuildPolygonText(kernel, shape, 1, text), srOk);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("POLYGON((5 0,", 0), 0u) << text;
  // No ring separator means that just the five-vertex ring was written, and no empty ring stands
  // in for the two dropped ones.
  EXPECT_EQ(text.find("),("), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 6), ",5 0))");

  const TGIS_ShapePolygon noRings(nullptr, {}, false, 0, nullptr);
  // The string still holds the previous result, so this also shows that the text is replaced, not
  // appended to.
  ASSERT_EQ(BuildPolygonText(kernel, noRings, 1, text), srOk);
  EXPECT_EQ(text, "POLYGON(()");
}

TEST(Poligony, ReplacesTheImportedCopiesWithSmoothedShapes) {
  FakeSmoothingHost host(2);
  host.input.AddField("CODE", FieldType::Number, 6, 0);
  host.addInput(square);
  host.addInput("POLYGON((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))");
  // Gives the second input shape a value, so that the unassigned CODE checked in the output shows
  // that attributes are not carried over.
  host.input.GetShape(2)->MakeEditable()->SetField("CODE", TGIS_Variant(int32_t{12}));
  host.output.ImportStructure(host.input);
  // These copies have to be gone by the time the host is updated, which the count of 0 live shapes
  // below checks.
  host.output.AddShape(host.input.GetShape(1), true);
  host.output.AddShape(host.input.GetShape(2), true);
  host.output.Params().Line.Color = 0x123456;
  host.output.Params().Line.Width = 3;
  // A polygon without rings: its text cannot be read, so it adds nothing.
  const TGIS_ShapePolygon noRings(nullptr, {}, false, 0, nullptr);
  host.input.AddShape(&noRings, false);

  host.Polygons();

  EXPECT_TRUE(host.shownMessages.empty());
  EXPECT_EQ(host.liveOutputAtUpdate, 0u);
  EXPECT_EQ(host.gaugeMax, 3);
  EXPECT_EQ(host.gaugePosition, 3);
  const TGIS_Params& params = host.output.Params();
  EXPECT_EQ(params.Area.Pattern, TGIS_BrushStyle::Transparent);
  EXPECT_EQ(params.Area.OutlineColor, 0xFA0000u);
  EXPECT_EQ(params.Area.OutlineWidth, 25);
  EXPECT_EQ(params.Line.Color, 0x123456u) << "line settings are left alone";
  EXPECT_EQ(params.Line.Width, 3);
  const auto out = FakeSmoothingHost::liveShapes(host.output);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->GetNumParts(), 1);
  ASSERT_EQ(out[1]->GetNumParts(), 2);
  // The hole's four edges become 16 segments at degree 2, plus the closing vertex.
  EXPECT_EQ(out[1]->GetPartSize(1), 17);
  EXPECT_EQ(out[1]->GetPoint(1, 0).X, 2.0);
  EXPECT_EQ(out[1]->GetPoint(1, 0).Y, 3.0);
  for (const TGIS_Shape* shape : out) {
    EXPECT_TRUE(shape->GetField("CODE").IsUnassigned());
  }
  // The ringless polygon is finished too, without a shape.
  EXPECT_EQ(host.finished, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {3, 0}}));
}

TEST(Poligony, VertexLimitEndsTheJobAfterEarlierShapes) {
  FakeSmoothingHost host(3);
  // The big ring's wobble loops when smoothed; the vertex counts here are
  // those of the raw smoothing.
  host.settings.RepairPolygons = false;
  host.addInput(square);
  // The limit falls between these two rings: 624,999 vertices still pass at degree 3, one more
  // stops the job. The square after them would be smoothed without trouble, so its absence shows
  // that the job ends there and does not just skip a shape.
  host.addInput(bigRing(624'999));
  host.addInput(bigRing(625'000));
  host.addInput(square);

  host.Polygons();

  ASSERT_EQ(host.shownMessages.size(), 1u);
  EXPECT_EQ(host.shownMessages[0],
            "Zbyt wiele węzłów w pojedyńczym obiekcie. Aplikacja przerwana.");
  const auto out = FakeSmoothingHost::liveShapes(host.output);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->GetPartSize(0), 33);
  // 8 * 624,998 + 1 = 4,999,985 vertices.
  EXPECT_EQ(out[1]->GetPartSize(0), 8 * (624'999 - 1) + 1);
  // Only finished shapes move the gauge; the ring that hit the limit is not counted.
  EXPECT_EQ(host.gaugePosition, 2);
}

}  // namespace
}  // namespace curvista
