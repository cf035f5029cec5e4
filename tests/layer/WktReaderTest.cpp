/*
 * Checks the reader that turns geometry text into shapes. A table pairs texts with the parts
 * expected from them, or with null where the text is refused. CreateShapeFromWKT reports failure
 * by returning null, while ParseWKT underneath throws, and its exceptions tell an unknown keyword
 * from a text that breaks off. The last tests make sure that reading neither alters a layer nor
 * depends on the thread's number settings.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "EGIS_Exception.h"
#include "GisWKT.h"
#include "TGIS_LayerVector.h"

namespace curvista {
namespace {

// The parts as stored, not as written: lone line points are doubled and open rings closed.
struct Expected {
  ShapeType type;
  std::vector<std::vector<GeoPoint>> parts;
};

TEST(WktReader, ExamplesAndFailures) {
  struct Case {
    const char* text;
    std::optional<Expected> shape;  // nullopt: CreateShapeFromWKT gives null
  };
  const GeoPoint o{0, 0};
  // Text after the final closing bracket is ignored, but a missing bracket refuses the whole text.
  // Commas separate points and are not decimal signs, so "0,5 1,5" fails. Lines and rings of the
  // MULTI forms become parts of a single Arc or Polygon. A POINT with two pairs keeps the last,
  // (3,4), and a third coordinate is refused.
  const std::vector<Case> cases = {
      {"LINESTRING(0 0,10 0,10 10)", Expected{ShapeType::Arc, {{o, {10, 0}, {10, 10}}}}},
      {"LINESTRING(0 0,10 0,10 10))", Expected{ShapeType::Arc, {{o, {10, 0}, {10, 10}}}}},
      {"linestring ( 0 0 , 10 0 ) ", Expected{ShapeType::Arc, {{o, {10, 0}}}}},
      {"LINESTRING(0.5 1.5;2.5 3.5)", Expected{ShapeType::Arc, {{{0.5, 1.5}, {2.5, 3.5}}}}},
      {"LINESTRING(0 0)", Expected{ShapeType::Arc, {{o, o}}}},
      {"LINESTRING(1e3 2E-1,3 4)", Expected{ShapeType::Arc, {{{1000, 0.2}, {3, 4}}}}},
      {"LINESTRING\t(\r\n-1.25 +2,3 4)trailing text",
       Expected{ShapeType::Arc, {{{-1.25, 2}, {3, 4}}}}},
      {"MULTILINESTRING((0 0,1 1),(2 2,3 3))",
       Expected{ShapeType::Arc, {{o, {1, 1}}, {{2, 2}, {3, 3}}}}},
      {"POLYGON((0 0,10 0,10 10,0 0),(2 2,3 2,3 3,2 2))",
       Expected{ShapeType::Polygon, {{o, {10, 0}, {10, 10}, o}, {{2, 2}, {3, 2}, {3, 3}, {2, 2}}}}},
      {"POLYGON((0 0,10 0,10 10))", Expected{ShapeType::Polygon, {{o, {10, 0}, {10, 10}, o}}}},
      {"POLYGON ((0 0, 1 0, 1 1, 0 0))", Expected{ShapeType::Polygon, {{o, {1, 0}, {1, 1}, o}}}},
      {"MULTIPOLYGON(((0 0,1 0,1 1)),((5 5,6 5,6 6,5 5)))",
       Expected{ShapeType::Polygon, {{o, {1, 0}, {1, 1}, o}, {{5, 5}, {6, 5}, {6, 6}, {5, 5}}}}},
      {"POINT(1 2,3 4)", Expected{ShapeType::Point, {{{3, 4}}}}},
      {"MULTIPOINT(1 2,3 4,5 6)", Expected{ShapeType::MultiPoint, {{{1, 2}, {3, 4}, {5, 6}}}}},
      {"LINESTRING EMPTY", std::nullopt},
      {"LINESTRING() ", std::nullopt},
      {"LINESTRING()", std::nullopt},
      {"LINESTRING Z (0 0 0, 1 1 1)", std::nullopt},
      {"LINESTRINGZ(0 0 0,1 1 1)", std::nullopt},
      {"LINESTRING(0 0 0,1 1 1)", std::nullopt},
      {"CIRCLE(0 0)", std::nullopt},
      {"LINESTRING((0 0,1 1))", std::nullopt},
      {"LINESTRING(0,5 1,5)", std::nullopt},
      {"LINESTRING(0 0,,1 1)", std::nullopt},
      {"LINESTRING(0 0,1 1", std::nullopt},
      {"LINESTRING(0 0,1 1 ", std::nullopt},
      {"LINESTRING(", std::nullopt},
      {"POLYGON((0 0,1 0,1 1)", std::nullopt},
      {"POLYGON((0 0,1 0,1 1),", std::nullopt},
      {"LINESTRING(a b)", std::nullopt},
      {"", std::nullopt},
      {"(0 0)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::unique_ptr<TGIS_Shape> s = CreateShapeFromWKT(c.text);
    if (!c.shape) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Type(), c.shape->type);
    EXPECT_EQ(s->Uid(), -1);
    EXPECT_EQ(s->Layer(), nullptr);
    // The reader locks the shape while adding points. A lock left behind would keep later edits
    // from updating the box.
    EXPECT_EQ(s->LockLevel(), 0);
    ASSERT_EQ(s->GetNumParts(), static_cast<int32_t>(c.shape->parts.size()));
    // Starts from the empty extent so that the first point sets the box, then grows it point by
    // point to compare with the one the shape computed.
    GeoExtent box = GisNoWorld();
    for (size_t part = 0; part < c.shape->parts.size(); ++part) {
      const auto& want = c.shape->parts[part];
      ASSERT_EQ(s->GetPartSize(static_cast<int32_t>(part)), static_cast<int32_t>(want.size()));
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(s->GetPoint(static_cast<int32_t>(part), static_cast<int32_t>(i)), want[i]);
        box = GisMaxExtent(box, GeoExtent{want[i].X, want[i].Y, want[i].X, want[i].Y});
      }
    }
    EXPECT_EQ(s->GetExtent(), box);
  }
}

TEST(WktReader, UnknownKeywordNamesItInTheError) {
  try {
    ParseWKT("circle(0 0)", nullptr, {}, false, -1, nullptr);
    FAIL() << "accepted";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_UNSUPPORTEDWKT);
    // The keyword is reported in upper case, although the text had "circle".
    EXPECT_STREQ(e.what(), "0141 Unsupported WKT type \"CIRCLE\"");
  }
  // A known keyword without coordinates raises a different exception type, so a handler for one
  // does not cover the other.
  EXPECT_THROW(ParseWKT("LINESTRING EMPTY", nullptr, {}, false, -1, nullptr), GisWktAbort);
}

TEST(WktReader, ShapeOfALayerDoesNotTouchTheLayer) {
  TGIS_LayerVector layer;
  TGIS_ShapeArc owner(nullptr, {}, false, 5, &layer);
  const auto s = owner.CreateFromWKT("LINESTRING(0 0,100 100)");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Layer(), &layer);
  // The new shape takes the layer of its owner but not uid 5, and stays outside the layer until it
  // is added.
  EXPECT_EQ(s->Uid(), -1);
  EXPECT_FALSE(layer.IsModified());
  EXPECT_TRUE(layer.Extent().IsEmpty());
}

TEST(WktReader, CommaPreferenceOfTheThreadDoesNotBreakPointText) {
  // This preference belongs to the thread and would make number parsing favour the comma, which
  // separates points in this text.
  SetParseFloatPreferredSeparator(',');
  const auto s = CreateShapeFromWKT("LINESTRING(0.5 1.5,2 3)");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetPoint(0, 0), (GeoPoint{0.5, 1.5}));
  EXPECT_EQ(s->GetPoint(0, 1), (GeoPoint{2, 3}));
  // Reading switches the preference to a dot and leaves it there, so code that wants the comma
  // afterwards must set it again.
  EXPECT_EQ(ParseFloatPreferredSeparator(), '.');
}

}  // namespace
}  // namespace curvista
