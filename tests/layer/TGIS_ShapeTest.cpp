/*
 * Checks how line and ring shapes store their points and how they move between borrowed record
 * bytes and bytes of their own. Points enter through AddPart and AddPoint, which complete each
 * part as it grows, while the lock level decides whether the box and the layer follow at once.
 * Records enter through Recreate, which checks the layout first and then shares the caller's
 * buffer until the shape is copied or changed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EGIS_Exception.h"
#include "RecordBytes.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"

namespace curvista {
namespace {

// Reads what the shape stores, so points added by doubling or closing appear in the result too.
std::vector<GeoPoint> pointsOf(const TGIS_Shape& s, int32_t part) {
  std::vector<GeoPoint> out;
  for (int32_t i = 0; i < s.GetPartSize(part); ++i) out.push_back(s.GetPoint(part, i));
  return out;
}

template <class T>
std::unique_ptr<T> freeShape() {
  return std::make_unique<T>(nullptr, std::span<const uint8_t>{}, false, -1, nullptr);
}

TEST(TGIS_Shape, AddPointRulesOfArcAndPolygon) {
  struct Case {
    const char* name;
    bool polygon;
    std::vector<GeoPoint> in;
    std::vector<GeoPoint> stored;
  };
  // An arc folds repeats of its first point only until another point arrives, so (0,0), (0,0),
  // (1,1) stores two points while a later pair of (1,1) stays. A lone point is stored twice. A
  // ring ends with its first point, added unless the input already closes it.
  const std::vector<Case> cases = {
      {"arc repeated first point collapses", false, {{0, 0}, {0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
      {"arc single point is doubled", false, {{2, 3}}, {{2, 3}, {2, 3}}},
      {"arc keeps later repeats",
       false,
       {{0, 0}, {1, 1}, {1, 1}, {2, 2}},
       {{0, 0}, {1, 1}, {1, 1}, {2, 2}}},
      {"arc three distinct", false, {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}},
      {"polygon open ring is closed",
       true,
       {{0, 0}, {1, 0}, {1, 1}},
       {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
      {"polygon closed ring kept",
       true,
       {{0, 0}, {1, 0}, {1, 1}, {0, 0}},
       {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
      {"polygon single point closed", true, {{5, 5}}, {{5, 5}, {5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TGIS_Shape> s;
    if (c.polygon) {
      s = freeShape<TGIS_ShapePolygon>();
    } else {
      s = freeShape<TGIS_ShapeArc>();
    }
    s->AddPart();
    for (const GeoPoint& p : c.in) s->AddPoint(p);
    ASSERT_EQ(s->GetNumParts(), 1);
    EXPECT_EQ(s->GetNumPoints(), static_cast<int32_t>(c.stored.size()));
    EXPECT_EQ(pointsOf(*s, 0), c.stored);
    EXPECT_EQ(s->PointsBytes(), 16 * c.stored.size());
    // The header has 32 bytes of box, two counts of 4 bytes and 4 bytes for each part start, which
    // is 44 for one part and 48 for two.
    EXPECT_EQ(s->HeaderBytes(), 44u);
  }
}

TEST(TGIS_Shape, PartsStayApartAndEmptyLastPartIsReused) {
  auto s = freeShape<TGIS_ShapePolygon>();
  EXPECT_TRUE(s->IsEmpty());
  s->AddPart();
  s->AddPart();  // last part still empty: no new part
  EXPECT_EQ(s->GetNumParts(), 1);
  EXPECT_TRUE(s->IsEmpty());
  for (GeoPoint p : {GeoPoint{0, 0}, GeoPoint{10, 0}, GeoPoint{10, 10}}) s->AddPoint(p);
  s->AddPart();
  s->AddPart();
  for (GeoPoint p : {GeoPoint{2, 2}, GeoPoint{3, 2}, GeoPoint{3, 3}}) s->AddPoint(p);
  ASSERT_EQ(s->GetNumParts(), 2);
  EXPECT_EQ(pointsOf(*s, 0), (std::vector<GeoPoint>{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
  EXPECT_EQ(pointsOf(*s, 1), (std::vector<GeoPoint>{{2, 2}, {3, 2}, {3, 3}, {2, 2}}));
  EXPECT_EQ(s->GetExtent(), (GeoExtent{0, 0, 10, 10}));
  // Appending to an inner part must not overwrite the next one.
  s->AppendPoint(0, GeoPoint{-1, -1});
  // Part 0 had four points with its closing one. The fifth takes the place where part 1 began, so
  // the points and the start of part 1 have to move along.
  EXPECT_EQ(s->GetPartSize(0), 5);
  EXPECT_EQ(pointsOf(*s, 1), (std::vector<GeoPoint>{{2, 2}, {3, 2}, {3, 3}, {2, 2}}));
}

TEST(TGIS_Shape, LockThreeKeepsLayerUntouchedAndUnlockRecomputesBox) {
  TGIS_LayerVector layer;
  TGIS_ShapeArc s(nullptr, {}, false, 7, &layer);
  // At this level AddPoint leaves the layer alone, so a reader can build a shape without marking
  // the layer as modified.
  s.Lock(3);
  s.AddPart();
  for (GeoPoint p : {GeoPoint{5, -2}, GeoPoint{-3, 4}, GeoPoint{1, 9}}) s.AddPoint(p);
  EXPECT_FALSE(layer.IsModified());
  s.Unlock();
  EXPECT_EQ(s.LockLevel(), 0);
  EXPECT_EQ(s.GetExtent(), (GeoExtent{-3, -2, 5, 9}));
  EXPECT_FALSE(layer.IsModified());
  // Unlock brings the shape's own box up to date but does not pass it on to the layer.
  EXPECT_TRUE(layer.Extent().IsEmpty());

  // Unlocked: every point extends the box and the layer at once.
  TGIS_ShapeArc t(nullptr, {}, false, 8, &layer);
  t.AddPart();
  t.AddPoint(GeoPoint{1, 1});
  t.AddPoint(GeoPoint{4, -1});
  EXPECT_TRUE(layer.IsModified());
  EXPECT_EQ(t.GetExtent(), (GeoExtent{1, -1, 4, 1}));
  EXPECT_EQ(layer.Extent(), (GeoExtent{1, -1, 4, 1}));
}

// Record content of a two-part polyline, as a storage reads it.
std::vector<uint8_t> twoPartRecord() {
  return testing::PartsRecord({{{0, 0}, {1, 1}, {2, 2}}, {{3, 3}, {4, 4}}});
}

TEST(TGIS_Shape, BorrowedShapeReadsBufferAndCopyOwnsItsGeometry) {
  TGIS_LayerVector layer;
  auto rec = std::make_unique<std::vector<uint8_t>>(twoPartRecord());
  TGIS_ShapeArc reading(nullptr, {}, false, -1, nullptr);
  reading.Recreate(nullptr, *rec, true, 3, &layer);
  EXPECT_TRUE(reading.IsBorrowed());
  // The same address shows that nothing was copied: the shape is valid only while the record is.
  EXPECT_EQ(reading.HeaderData(), rec->data());
  EXPECT_EQ(reading.GetNumParts(), 2);
  EXPECT_EQ(reading.GetPartSize(0), 3);
  EXPECT_EQ(reading.GetPartSize(1), 2);
  EXPECT_EQ(reading.GetPoint(1, 1), (GeoPoint{4, 4}));
  EXPECT_EQ(reading.Uid(), 3);

  std::unique_ptr<TGIS_Shape> copy = reading.CreateCopy();
  EXPECT_FALSE(copy->IsBorrowed());
  EXPECT_EQ(copy->Uid(), 3);
  EXPECT_EQ(copy->Layer(), &layer);
  EXPECT_EQ(copy->HeaderBytes(), 48u);
  // Overwriting before freeing makes any leftover link to the buffer show up as wrong values.
  rec->assign(rec->size(), 0xEE);  // the storage reuses its buffer
  rec.reset();
  EXPECT_EQ(copy->GetNumParts(), 2);
  EXPECT_EQ(copy->GetPoint(0, 2), (GeoPoint{2, 2}));
  EXPECT_EQ(copy->GetExtent(), (GeoExtent{0, 0, 4, 4}));
}

TEST(TGIS_Shape, DamagedRecordLayoutIsRefused) {
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
    size_t cutTo;  // 0 = keep length
  };
  // The fixed part of the header ends at byte 40: part count at 32, point count at 36, then the
  // starts at 40 and 44. The record has five points, so a count or a start of 6 is just past the
  // end, and 39 bytes are one too few.
  const Case cases[] = {
      {"negative parts", 32, -1, 0},      {"parts beyond record", 32, 1000000, 0},
      {"points beyond record", 36, 6, 0}, {"negative points", 36, -5, 0},
      {"first start not 0", 40, 1, 0},    {"starts decreasing", 44, -1, 0},
      {"start beyond points", 44, 6, 0},  {"header cut short", 0, 0, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> rec = twoPartRecord();
    if (c.cutTo != 0) {
      rec.resize(c.cutTo);
    } else {
      testing::SetLE32(rec, c.at, c.value);
    }
    std::string why;
    EXPECT_FALSE(TGIS_Shape::IsValidRecordLayout(ShapeType::Arc, rec, &why));
    EXPECT_FALSE(why.empty());
    TGIS_ShapeArc s(nullptr, {}, false, -1, nullptr);
    EXPECT_THROW(s.Recreate(nullptr, rec, true, 1, nullptr), EGIS_Exception);
    // The check comes before anything is taken over, so a refused record leaves the shape empty.
    EXPECT_EQ(s.GetNumPoints(), 0);
  }
  EXPECT_TRUE(TGIS_Shape::IsValidRecordLayout(ShapeType::Arc, twoPartRecord()));
}

TEST(TGIS_Shape, FirstChangeOfBorrowedShapeCopiesAndLeavesBufferAlone) {
  std::vector<uint8_t> rec = twoPartRecord();
  const std::vector<uint8_t> before = rec;
  TGIS_ShapeArc s(nullptr, rec, true, 1, nullptr);
  s.AddPart();
  s.AddPoint(GeoPoint{9, 9});
  EXPECT_FALSE(s.IsBorrowed());
  // The change went to a copy. Writing through the borrowed view would alter the storage's buffer.
  EXPECT_EQ(rec, before);
  EXPECT_EQ(s.GetNumParts(), 3);
  // Index 1 exists because the single point of the new part is stored twice.
  EXPECT_EQ(s.GetPoint(2, 1), (GeoPoint{9, 9}));
}

}  // namespace
}  // namespace curvista
