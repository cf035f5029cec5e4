// Z and M of rings the repair changed: a ring that was closed in the input
// stays closed in Z and M too, whichever ring the repair rotated, cut or
// rebuilt. Readers take a ring whose last Z differs from its first for an
// unclosed one.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GisWKT.h"
#include "ShapeSmoother.h"

namespace curvista {
namespace {

// Every vertex gets its own Z and M, but the closing vertex of each ring
// repeats its first one's, as in a ring closed in the input.
std::unique_ptr<TGIS_Shape> closedZRings(const std::string& wkt) {
  auto shape = CreateShapeFromWKT(wkt);
  if (shape == nullptr) throw std::invalid_argument("fixture text not readable: " + wkt);
  std::vector<GeoMeasure> measures;
  for (int32_t part = 0; part < shape->GetNumParts(); ++part) {
    const auto first = measures.size();
    const int32_t size = shape->GetPartSize(part);
    for (int32_t i = 0; i < size; ++i) {
      measures.push_back(i + 1 == size ? measures[first]
                                       : GeoMeasure{10.0 * part + i + 1, 100.0 * part - i});
    }
  }
  shape->SetMeasures(MeasureKind::Z, measures, true);
  return shape;
}

TEST(RepairedRingMeasures, ARepairedRingClosedInTheInputRepeatsItsFirstZAndM) {
  // Each polygon is one the repair mends: a loop cut, a loop on a hole, a
  // hole and its outer ring rebuilt together.
  const char* const polygons[] = {
      "POLYGON((0 0,0 100,40 100,45 80,44 95,60 100,100 100,100 0,0 0))",
      "POLYGON((0 0,0 1000,1000 1000,1000 0,0 0),"
      "(300 300,480 300,481 480,478 470,480 440,460 500,300 500,300 300))",
      "POLYGON((0 0,0 100,100 100,100 0,0 0),(12 12,49 12,49 50,12 50,12 12))",
      "POLYGON((0 0,0 1000,1000 1000,1000 0,0 0),"
      "(300 300,500 300,500 400,400 400,400 500,300 500,300 300),"
      "(402 402,500 402,500 500,402 500,402 402))",
  };
  for (const ReadBackPath path : {ReadBackPath::Direct, ReadBackPath::Text}) {
    for (int degree = 1; degree <= 3; ++degree) {
      ShapeSmoother smoother(SmoothingKind::Polygons, degree, path, true);
      smoother.CarryMeasures(true);
      int repaired = 0;
      for (const char* wkt : polygons) {
        SCOPED_TRACE(std::string(wkt) + ", degree " + std::to_string(degree) +
                     (path == ReadBackPath::Text ? ", text" : ", direct"));
        const auto source = closedZRings(wkt);
        std::unique_ptr<TGIS_Shape> result;
        ASSERT_EQ(smoother.Smooth(*source, result), srOk);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->Measures(), MeasureKind::Z);
        repaired += smoother.LastRepair().RingsRepaired;
        for (int32_t part = 0; part < result->GetNumParts(); ++part) {
          const int32_t last = result->GetPartSize(part) - 1;
          ASSERT_GT(last, 0);
          ASSERT_EQ(result->GetPoint(part, 0), result->GetPoint(part, last));
          EXPECT_EQ(result->GetMeasure(part, 0), result->GetMeasure(part, last)) << "ring " << part;
        }
      }
      EXPECT_GT(repaired, 0) << "the fixtures no longer need the repair";
    }
  }
}

}  // namespace
}  // namespace curvista
