// AddShape taking a free shape over must leave the layer exactly as adding a
// copy and freeing the argument does.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"

namespace curvista {
namespace {

// Passing no layer makes the shape free, which is the condition for AddShape to take it over. The
// three points are left open, and x0 only shifts them: ring(10) covers x from 10 to 14 and y from
// 0 to 5.
std::unique_ptr<TGIS_Shape> ring(double x0) {
  auto shape =
      std::make_unique<TGIS_ShapePolygon>(nullptr, std::span<const uint8_t>{}, false, 0, nullptr);
  shape->AddPart();
  for (const GeoPoint& p : {GeoPoint{x0, 0}, GeoPoint{x0 + 4, 1}, GeoPoint{x0 + 2, 5}}) {
    shape->AddPoint(p);
  }
  return shape;
}

// Joins header and points so that one comparison covers box, counts, part starts and coordinates
// alike.
std::vector<uint8_t> blocks(const TGIS_Shape& s) {
  std::vector<uint8_t> b(s.HeaderData(), s.HeaderData() + s.HeaderBytes());
  b.insert(b.end(), s.PointsData(), s.PointsData() + s.PointsBytes());
  return b;
}

TEST(TGIS_LayerVectorAdopt, TakingAFreeShapeEqualsAddingACopy) {
  TGIS_LayerVector copied;
  TGIS_LayerVector adopted;
  for (TGIS_LayerVector* layer : {&copied, &adopted}) {
    layer->AddField("name", FieldType::String, 10, 0);
  }
  for (int i = 0; i < 3; ++i) {
    // Two equal shapes are needed each round, because the second is moved into its layer while the
    // first stays with the caller.
    auto a = ring(10.0 * i);
    auto b = ring(10.0 * i);
    copied.AddShape(a.get(), false);
    // Taken before the move, since b is empty afterwards.
    TGIS_Shape* raw = b.get();
    TGIS_Shape* added = adopted.AddShape(std::move(b));
    EXPECT_EQ(added, raw);  // no copy
  }
  ASSERT_EQ(copied.InMemoryShapes().size(), adopted.InMemoryShapes().size());
  for (size_t i = 0; i < copied.InMemoryShapes().size(); ++i) {
    const TGIS_Shape& c = *copied.InMemoryShapes()[i];
    const TGIS_Shape& a = *adopted.InMemoryShapes()[i];
    EXPECT_EQ(c.Uid(), a.Uid());
    EXPECT_EQ(a.Layer(), &adopted);
    EXPECT_EQ(blocks(c), blocks(a));
    EXPECT_EQ(c.IsNew(), a.IsNew());
    EXPECT_EQ(c.IsEditable(), a.IsEditable());
    EXPECT_EQ(c.IsModified(), a.IsModified());
    EXPECT_EQ(c.LockLevel(), a.LockLevel());
    EXPECT_TRUE(c.CachedExtent() == a.CachedExtent());
  }
  EXPECT_TRUE(copied.Extent() == adopted.Extent());
  EXPECT_EQ(copied.IsModified(), adopted.IsModified());
  // Uids are given by the layer: the rings carry uid 0, yet three additions end at 3.
  EXPECT_EQ(copied.GetLastUid(), 3);
}

TEST(TGIS_LayerVectorAdopt, AShapeOfAnotherLayerIsCopied) {
  TGIS_LayerVector source;
  source.AddShape(ring(0).get(), false);
  TGIS_LayerVector target;
  // A shape that still belongs to a layer cannot be taken over; the
  // argument's owner frees it afterwards.
  std::unique_ptr<TGIS_Shape> held = source.InMemoryShapes()[0]->CreateCopy();
  // A copy keeps the layer of its source, so held is not free although no layer holds it. Without
  // that, the next call would test the takeover again.
  ASSERT_EQ(held->Layer(), &source);
  const TGIS_Shape* raw = held.get();
  // The argument is given up here, so raw is only compared from now on and never dereferenced.
  TGIS_Shape* added = target.AddShape(std::move(held));
  EXPECT_NE(added, raw);
  EXPECT_EQ(added->Layer(), &target);
  EXPECT_EQ(blocks(*added), blocks(*source.InMemoryShapes()[0]));
}

}  // namespace
}  // namespace curvista
