// GIS_AREA and GIS_LENGTH worked out by hand: a square with a hole in the
// rings' stored winding (outer clockwise, hole counter-clockwise), and a
// line of two parts.

#include <gtest/gtest.h>

#include <memory>

#include "GisShapeMeasures.h"
#include "GisWKT.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"

namespace curvista {
namespace {

TEST(GisShapeMeasures, AreaTakesHolesOffAndLengthAddsEveryPart) {
  const struct {
    const char* wkt;
    double area;
    double length;
  } cases[] = {
      {"POLYGON((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))", 96.0, 48.0},
      // The other winding: the measure is positive all the same.
      {"POLYGON((0 0,10 0,10 10,0 10,0 0))", 100.0, 40.0},
      {"MULTILINESTRING((0 0,3 4),(10 10,10 12,13 12))", 0.0, 10.0},
      {"POINT(3 4)", 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wkt);
    const std::unique_ptr<TGIS_Shape> shape = CreateShapeFromWKT(c.wkt);
    ASSERT_NE(shape, nullptr);
    EXPECT_DOUBLE_EQ(GisShapeArea(*shape), c.area);
    EXPECT_DOUBLE_EQ(GisShapeLength(*shape), c.length);
    // The same through the shape's measure fields.
    TGIS_LayerVector layer;
    const TGIS_Shape* held = layer.AddShape(shape.get(), false);
    EXPECT_DOUBLE_EQ(*held->GetField("GIS_AREA").ToDouble(), c.area);
    EXPECT_DOUBLE_EQ(*held->GetField("gis_length").ToDouble(), c.length);
  }
}

}  // namespace
}  // namespace curvista
