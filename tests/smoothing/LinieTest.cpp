/*
 * Tests line smoothing from the text built for one shape up to whole runs over a layer, with
 * polygon runs beside them where both must behave alike. The text checks call BuildLineText
 * directly; the others fill a FakeSmoothingHost, start a procedure and then read what the host
 * recorded (gauge, messages, finished uids) and what the output layer holds. Settings and input
 * therefore have to be in place before the run. Together they fix what happens to old output,
 * refused degrees, shapes without geometry and shapes that are too large.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "EGIS_Exception.h"
#include "FakeSmoothingHost.h"
#include "PumpBound.h"
#include "SmoothedText.h"
#include "linie.h"
#include "poligony.h"

namespace curvista {
namespace {

std::string lineText(const std::string& wkt, int degree) {
  const auto shape = CreateShapeFromWKT(wkt);
  EXPECT_NE(shape, nullptr) << wkt;
  SmoothKernel kernel;
  // Starts non-empty so that the comparisons also show that BuildLineText replaces the caller's
  // text instead of appending to it.
  std::string text = "left over from an earlier shape";
  EXPECT_EQ(BuildLineText(kernel, *shape, degree, text), srOk);
  return text;
}

// A line of n vertices along a gentle zigzag.
std::string longLine(int n) {
  // longLine(3) gives LINESTRING(0 0,1 1,2 0): x is the index and y alternates, so no two vertices
  // coincide.
  std::string text = "LINESTRING(";
  for (int i = 0; i < n; ++i) {
    text += (i ? "," : "") + std::to_string(i) + (i % 2 ? " 1" : " 0");
  }
  return text + ")";
}

TEST(LineText, Texts) {
  struct Case {
    const char* in;
    int degree;
    const char* out;
  };
  // A part of two vertices has no corner to cut and comes back with both points. At degree 1 one
  // corner becomes two points, so 3 vertices give 4: (10,0) turns into (5,0) and
  // (7.48...,2.46...). Numbers keep up to 15 significant digits, as 1234567.123456789 shows, and
  // 1E-5 is written in scientific form while 0.00012 stays plain.
  const Case cases[] = {
      {"LINESTRING(0 0,10 0)", 1, "LINESTRING(0 0,10 0)"},
      {"LINESTRING(0 0,10 0)", 3, "LINESTRING(0 0,10 0)"},
      {"LINESTRING(0 0,10 0,10 10)", 1,
       "LINESTRING(0 0,5 0,7.48447298801694 2.46879850674194,10 10)"},
      {"MULTILINESTRING((0 0,5 0),(7 7,8 8))", 2, "MULTILINESTRING((0 0,5 0),(7 7,8 8))"},
      {"MULTILINESTRING((0 0,10 0,10 10),(-1E-5 0.00012,1234567.123456789 0))", 1,
       "MULTILINESTRING((0 0,5 0,7.48447298801694 2.46879850674194,10 10),(-1E-5 "
       "0.00012,1234567.12345679 0))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lineText(c.in, c.degree), c.out);
  }
  // Scientific coordinates are read back to the same values.
  const std::string scientific = lineText("LINESTRING(0.00001 1E15,-5E-5 2)", 2);
  EXPECT_EQ(scientific, "LINESTRING(1E-5 1E15,-5E-5 2)");
  const auto readBack = CreateShapeFromWKT(scientific);
  ASSERT_NE(readBack, nullptr);
  // Compared without a tolerance: the text 1E-5 must parse to the very same double as 0.00001, or
  // writing and reading back would shift vertices.
  EXPECT_EQ(readBack->GetPoint(0, 0).X, 0.00001);
  EXPECT_EQ(readBack->GetPoint(0, 0).Y, 1e15);
  EXPECT_EQ(readBack->GetPoint(0, 1).X, -5e-5);

  // A shape without parts counts as success, and the caller's old text must not survive the call.
  TGIS_ShapeArc noParts(nullptr, {}, false, 0, nullptr);
  SmoothKernel kernel;
  std::string text = "stale";
  EXPECT_EQ(BuildLineText(kernel, noParts, 1, text), srOk);
  EXPECT_EQ(text, "");
}

TEST(Linie, SmoothsEveryShapeIntoTheClearedOutput) {
  FakeSmoothingHost host(1);
  host.input.AddField("NAME", FieldType::String, 10, 0);
  host.addInput("LINESTRING(0 0,10 0,10 10)");
  host.addInput("MULTILINESTRING((0 0,10 0,10 10),(20 20,30 20,30 30))");
  host.addInput("LINESTRING(0 0,10 0)");
  host.input.GetShape(1)->MakeEditable()->SetField("NAME", TGIS_Variant("first"));
  // What the import leaves in the output: copies of input shapes with values.
  host.output.ImportStructure(host.input);
  host.output.AddShape(host.input.GetShape(1), true);
  host.output.AddShape(host.input.GetShape(2), true);
  // Differs from the 25 expected below, so that check shows the run itself sets the width.
  host.output.Params().Line.Width = 3;

  host.Lines();

  EXPECT_TRUE(host.shownMessages.empty());
  EXPECT_EQ(host.viewUpdates, 1);
  EXPECT_EQ(host.liveOutputAtUpdate, 0u) << "the output is cleared before the view is repainted";
  EXPECT_EQ(host.gaugeMin, 0);
  EXPECT_EQ(host.gaugeMax, 3);
  EXPECT_EQ(host.gaugePosition, 3);
  // Each pair holds an input uid and the number of the output shape made from it. Nothing is
  // skipped here, so the two agree.
  EXPECT_EQ(host.finished, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {3, 3}}));
  const TGIS_Params& params = host.output.Params();
  EXPECT_EQ(params.Area.Pattern, TGIS_BrushStyle::Transparent);
  EXPECT_EQ(params.Area.OutlineColor, 0xFA0000u);
  EXPECT_EQ(params.Area.OutlineWidth, 25);
  EXPECT_EQ(params.Line.Color, 0xFA0000u);
  EXPECT_EQ(params.Line.Width, 25);

  const auto out = FakeSmoothingHost::liveShapes(host.output);
  ASSERT_EQ(out.size(), 3u);
  for (const TGIS_Shape* shape : out) {
    EXPECT_EQ(shape->Type(), ShapeType::Arc);
    EXPECT_TRUE(shape->GetField("NAME").IsUnassigned())
        << "smoothed shapes carry no attribute values";
  }
  ASSERT_EQ(out[0]->GetNumParts(), 1);
  EXPECT_EQ(out[0]->GetPartSize(0), 4);
  // The expected value is 7.48447298801694 rounded to six decimals; the tolerance is slightly more
  // than the 5e-7 such rounding can shift it.
  EXPECT_NEAR(out[0]->GetPoint(0, 2).X, 7.484473, 6e-7);
  ASSERT_EQ(out[1]->GetNumParts(), 2);
  // Each part is smoothed on its own and keeps its own ends.
  EXPECT_EQ(out[1]->GetPartSize(0), 4);
  EXPECT_EQ(out[1]->GetPartSize(1), 4);
  EXPECT_EQ(out[1]->GetPoint(0, 3).X, 10.0);
  EXPECT_EQ(out[1]->GetPoint(1, 0).X, 20.0);
  EXPECT_EQ(out[1]->GetPoint(1, 3).Y, 30.0);
  EXPECT_EQ(out[2]->GetPartSize(0), 2);
}

TEST(Linie, EmptyInputGivesEmptyOutput) {
  FakeSmoothingHost host(3);
  // Old content, so that an empty output proves the clearing takes place even when there is
  // nothing to smooth.
  host.output.AddShape(CreateShapeFromWKT("LINESTRING(1 1,2 2)").get(), false);
  host.Lines();
  EXPECT_TRUE(FakeSmoothingHost::liveShapes(host.output).empty());
  // The gauge runs up to the last uid, which is 0 for a layer without shapes.
  EXPECT_EQ(host.gaugeMax, 0);
  EXPECT_EQ(host.gaugePosition, 0);
  EXPECT_TRUE(host.shownMessages.empty());
}

TEST(Linie, BadDegreeIsRefusedBeforeTheOutputChanges) {
  // The nearest values on either side of the degrees 1 to 3 that the other tests run with.
  for (int degree : {0, 4}) {
    const struct {
      const char* name;
      bool polygons;
      int threads;
    } procedures[] = {
        {"linie", false, 1},
        {"poligony", true, 1},
        {"linie, 4 threads", false, 4},
        {"poligony, 4 threads", true, 4},
        {"linie, coverage", false, 2},
        {"poligony, coverage", true, 2},
    };
    for (const auto& procedure : procedures) {
      SCOPED_TRACE(std::string(procedure.name) + " degree " + std::to_string(degree));
      FakeSmoothingHost host(degree);
      host.settings.Threads = procedure.threads;
      // Coverage mode is derived from the row's name, so the word "coverage" in the last two rows
      // is more than a label: renaming them would silently test the pooled procedures twice.
      host.settings.Coverage = std::string(procedure.name).find("coverage") != std::string::npos;
      host.input.AddShape(CreateShapeFromWKT("LINESTRING(0 0,5 5,9 0)").get(), false);
      host.output.AddShape(CreateShapeFromWKT("LINESTRING(1 1,2 2)").get(), false);
      EXPECT_THROW(procedure.polygons ? host.Polygons() : host.Lines(), EGIS_Exception);
      // The shape added beforehand is still there, so the exception came before the output was
      // cleared.
      EXPECT_EQ(FakeSmoothingHost::liveShapes(host.output).size(), 1u);
      EXPECT_EQ(host.gaugeMax, -1) << "the gauge is set up only once the degree is accepted";
    }
  }
}

// A layer whose uids run past its shapes, as a store with a gap would.
class GappyLayer : public TGIS_LayerVector {
 public:
  int32_t GetLastUid() override { return TGIS_LayerVector::GetLastUid() + missingAtEnd; }
  int32_t missingAtEnd = 0;
};

TEST(Linie, SkipsShapesWithoutGeometryButCountsThem) {
  FakeSmoothingHost host(2);
  GappyLayer gappy;
  gappy.AddShape(CreateShapeFromWKT("LINESTRING(0 0,10 0,10 10)").get(), false);
  const TGIS_ShapeArc noParts(nullptr, {}, false, 0, nullptr);
  gappy.AddShape(&noParts, false);
  gappy.AddShape(CreateShapeFromWKT("LINESTRING(0 0,10 0)").get(), false);
  // Three stored shapes plus 2 give a last uid of 5, leaving uids 4 and 5 without a shape. Uid 2
  // is the other kind of gap: a shape that exists but has no parts.
  gappy.missingAtEnd = 2;

  host.Lines(gappy);

  const auto out = FakeSmoothingHost::liveShapes(host.output);
  ASSERT_EQ(out.size(), 2u);
  // Each pass turns n vertices of an open line into 2n - 2, so degree 2 takes 3 to 4 and then to
  // 6.
  EXPECT_EQ(out[0]->GetPartSize(0), 6);
  EXPECT_EQ(out[1]->GetPartSize(0), 2);
  EXPECT_EQ(host.gaugeMax, 5);
  // All five uids move the gauge, though only two gave output; otherwise it would stop short of
  // its maximum.
  EXPECT_EQ(host.gaugePosition, 5);
  // Every uid is finished, the gaps with no shape.
  EXPECT_EQ(host.finished,
            (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 0}, {3, 2}, {4, 0}, {5, 0}}));
}

// Going over the limit ends the run with a message, not an exception. What was smoothed before
// stays in the output, and the small fourth line, harmless by itself, is not reached.
TEST(Linie, VertexLimitEndsTheJobAfterEarlierShapes) {
  FakeSmoothingHost host(3);
  host.addInput("LINESTRING(0 0,10 0,10 10)");
  host.addInput(longLine(625'001));
  // One vertex more than the line before, which at degree 3 means 8 more in the result: 8 * 625000
  // + 2 = 5000002. The pair of lines thus brackets the limit closely.
  host.addInput(longLine(625'002));
  host.addInput("LINESTRING(0 0,10 0,10 10)");

  host.Lines();

  ASSERT_EQ(host.shownMessages.size(), 1u);
  EXPECT_EQ(host.shownMessages[0],
            "Zbyt wiele węzłów w pojedyńczym obiekcie. Aplikacja przerwana.");
  const auto out = FakeSmoothingHost::liveShapes(host.output);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->GetPartSize(0), 10);
  // An open line of n vertices grows to 8 * (n - 2) + 2 at degree 3: 8 * 624999 + 2 = 4999994,
  // still accepted.
  EXPECT_EQ(out[1]->GetPartSize(0), 4'999'994);
  EXPECT_EQ(host.gaugePosition, 2) << "no later uid is read";
}

// However large a shape, the host hears from the smoothing often enough to
// keep a window alive: at least once per bounded number of vertices, on
// both read-back paths. (The pooled procedures' calling thread, while it
// waits for a worker, pumps every few milliseconds instead.)
TEST(Linie, TheHostIsPumpedAtLeastOncePerBoundedNumberOfVertices) {
  const struct {
    const char* name;
    bool polygons;
    ReadBackPath path;
  } cases[] = {
      {"linie, text", false, ReadBackPath::Text},
      {"linie, direct", false, ReadBackPath::Direct},
      {"poligony, text", true, ReadBackPath::Text},
      {"poligony, direct", true, ReadBackPath::Direct},
  };
  constexpr int vertices = 20'000;
  std::string ring = "POLYGON((";
  for (int i = 0; i < vertices; ++i) ring += std::to_string(i) + (i % 2 ? " 1," : " 0,");
  // The last two points lead back to the start, because a WKT ring repeats its first vertex at the
  // end.
  ring += "0 -5,0 0))";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSmoothingHost host(3);
    host.settings.ReadBack = c.path;
    host.addInput(c.polygons ? ring : longLine(vertices));
    c.polygons ? host.Polygons() : host.Lines();
    const auto out = FakeSmoothingHost::liveShapes(host.output);
    ASSERT_EQ(out.size(), 1u);
    // Every pass's run counted: at least half the output's vertices.
    const long handled = out[0]->GetNumPoints() / 2;
    // For the line rows the output has 8 * 19998 + 2 = 159986 vertices, so the least number of
    // calls is worked out for 79993. It is a lower bound only; pumping more often passes.
    EXPECT_GE(host.messageCalls, testing::MinimumPumps(handled));
  }
}

}  // namespace
}  // namespace curvista
