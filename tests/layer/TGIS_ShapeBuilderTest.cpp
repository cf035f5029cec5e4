// The builder against the shapes' own point-by-point rules: a part built at
// once must give the very bytes (box, counts, part starts, points) that a
// reader adding the same points one by one leaves, for the runs that make
// those rules matter (repeats of the first point, parts of nothing else,
// one-point parts).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "TGIS_Shape.h"
#include "TGIS_ShapeBuilder.h"

namespace curvista {
namespace {

using Parts = std::vector<std::vector<GeoPoint>>;

// What the geometry text reader does: a locked shape, AddPart and AddPoint
// per point, unlocked at the end.
std::unique_ptr<TGIS_Shape> addedOneByOne(ShapeType type, const Parts& parts) {
  std::unique_ptr<TGIS_Shape> shape;
  if (type == ShapeType::Polygon) {
    shape = std::make_unique<TGIS_ShapePolygon>(nullptr, std::span<const uint8_t>{}, false, -1,
                                                nullptr);
  } else {
    shape =
        std::make_unique<TGIS_ShapeArc>(nullptr, std::span<const uint8_t>{}, false, -1, nullptr);
  }
  shape->Lock(3);
  for (const auto& part : parts) {
    shape->AddPart();
    for (const GeoPoint& p : part) shape->AddPoint(p);
  }
  shape->Unlock();
  return shape;
}

std::vector<uint8_t> bytes(const TGIS_Shape& shape) {
  std::vector<uint8_t> out(shape.HeaderData(), shape.HeaderData() + shape.HeaderBytes());
  out.insert(out.end(), shape.PointsData(), shape.PointsData() + shape.PointsBytes());
  return out;
}

TEST(TGIS_ShapeBuilder, PartsBuiltAtOnceEqualPointsAddedOneByOne) {
  const GeoPoint a{1, 1}, b{4, 2}, c{3, 5}, d{-2, 0.5};
  const struct {
    const char* name;
    Parts parts;
  } cases[] = {
      {"plain", {{a, b, c}}},
      {"one point", {{a}}},
      {"only copies of the first", {{a, a, a}}},
      {"repeats of the first before another", {{a, a, b, c}}},
      {"the first again later", {{a, b, a, c, a}}},
      {"closed", {{a, b, c, a}}},
      {"repeats elsewhere", {{a, b, b, c, c}}},
      {"two parts, the second beyond the box", {{a, b, c}, {d, c, d}}},
      {"a part of one point between others", {{a, b}, {c}, {d, a, a}}},
  };
  TGIS_ShapeBuilder builder;
  for (const ShapeType type : {ShapeType::Arc, ShapeType::Polygon}) {
    for (const auto& one : cases) {
      SCOPED_TRACE(std::string(type == ShapeType::Arc ? "line: " : "ring: ") + one.name);
      builder.Start(type);
      for (const auto& part : one.parts) builder.AddPart(part);
      ASSERT_EQ(builder.PartCount(), one.parts.size());
      const std::unique_ptr<TGIS_Shape> built = builder.Build();
      const std::unique_ptr<TGIS_Shape> expected = addedOneByOne(type, one.parts);
      EXPECT_EQ(built->Type(), type);
      EXPECT_EQ(built->GetNumParts(), expected->GetNumParts());
      EXPECT_EQ(built->GetNumPoints(), expected->GetNumPoints());
      EXPECT_TRUE(built->GetExtent() == expected->GetExtent());
      EXPECT_EQ(bytes(*built), bytes(*expected));
      EXPECT_FALSE(built->IsBorrowed());
      EXPECT_EQ(built->Uid(), -1);
    }
  }
}

TEST(TGIS_ShapeBuilder, RingsComeOutClosedAndLinesKeepTheirEnds) {
  TGIS_ShapeBuilder builder;
  const std::vector<GeoPoint> run{{0, 0}, {2, 0}, {0, 0}, {2, 2}, {0, 2}};
  builder.Start(ShapeType::Polygon);
  builder.AddPart(run);
  // The ring drops the inner copy of its first point and is closed with it.
  const std::vector<GeoPoint> ring{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
  const auto kept = builder.Part(0);
  EXPECT_EQ(std::vector<GeoPoint>(kept.begin(), kept.end()), ring);
  const auto polygon = builder.Build();
  EXPECT_EQ(builder.PartCount(), 0u) << "Build leaves the builder empty";
  EXPECT_TRUE(polygon->GetExtent() == (GeoExtent{0, 0, 2, 2}));

  builder.Start(ShapeType::Arc);
  builder.AddPart(run);
  const auto line = builder.Build();
  ASSERT_EQ(line->GetPartSize(0), 5);
  EXPECT_EQ(line->GetPoint(0, 2), (GeoPoint{0, 0}));
  EXPECT_EQ(line->GetPoint(0, 4), (GeoPoint{0, 2}));
}

}  // namespace
}  // namespace curvista
