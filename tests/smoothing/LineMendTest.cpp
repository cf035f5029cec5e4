// The line procedure mends the lines smoothing makes cross or touch
// themselves, or whose parts it makes meet, by default, the same way on
// every path and thread count, and --exact keeps the raw smoothing. GEOS
// judges.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeSmoothingHost.h"
#include "GeosOracle.h"
#include "GisWKT.h"
#include "ShapeSmoother.h"
#include "StoredCoordinate.h"

namespace curvista {
namespace {

using Parts = std::vector<std::vector<GeoPoint>>;

Parts partsOf(const TGIS_Shape& shape) {
  Parts parts;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    parts.emplace_back();
    for (int32_t i = 0; i < shape.GetPartSize(part); ++i) {
      parts.back().push_back(shape.GetPoint(part, i));
    }
  }
  return parts;
}

std::vector<Parts> outputParts(const FakeSmoothingHost& host) {
  std::vector<Parts> out;
  for (const TGIS_Shape* shape : FakeSmoothingHost::liveShapes(host.output)) {
    out.push_back(partsOf(*shape));
  }
  return out;
}

// Whether two different parts of the line meet.
bool partsMeet(GeosOracle& geos, const Parts& parts) {
  for (std::size_t a = 0; a < parts.size(); ++a) {
    for (std::size_t b = a + 1; b < parts.size(); ++b) {
      if (geos.RingsMeet(parts[a], parts[b])) return true;
    }
  }
  return false;
}

struct Case {
  const char* name;
  std::string wkt;
  bool partsMeetInInput;
};

// Islands of a state boundary network, each one closed arc, smoothing
// pulls across themselves near the point where they close.
const char* const island =
    "166.61939538078764 19.281642977347119,166.63819419765252 19.28644436981709,"
    "166.6347762777639 19.305731653116759,166.65235434168562 19.284247061339002,"
    "166.61939538078764 19.281642977347119";

const Case lines[] = {
    {"an island's closed arc", std::string("LINESTRING(") + island + ")", false},
    {"an island's closed arc with a 13 degree corner",
     "LINESTRING(-143.81761635295481 -16.539646150879381,-143.84874427534234 -16.492933876342086,"
     "-143.934234177463 -16.450290615983551,-143.86196855580872 -16.467217714253295,"
     "-143.81761635295481 -16.539646150879381)",
     false},
    // A short line inside the island, which smoothing sweeps over.
    {"a second part inside the island's arc",
     std::string("MULTILINESTRING((") + island +
         "),(166.64042138205784 19.294397729230848,166.64128825869531 19.296231286780166))",
     false},
    // Parts that cross in the input may go on crossing.
    {"two parts that cross in the input", "MULTILINESTRING((0 0,100 0),(50 -50,50 50))", true},
};

TEST(LineMend, NoLineIsMadeNonSimpleAndPartsMeetOnlyWhereTheyDid) {
  GeosOracle geos;
  int mendedLines = 0;
  for (const Case& c : lines) {
    const auto input = CreateShapeFromWKT(c.wkt);
    const Parts in = partsOf(*input);
    for (const std::vector<GeoPoint>& part : in) ASSERT_TRUE(geos.LineIsSimple(part)) << c.name;
    ASSERT_EQ(partsMeet(geos, in), c.partsMeetInInput) << c.name;
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE(std::string(c.name) + ", degree " + std::to_string(degree));
      FakeSmoothingHost host(degree);
      host.addInput(c.wkt);
      host.Lines();
      const std::vector<Parts> out = outputParts(host);
      ASSERT_EQ(out.size(), 1u);
      ASSERT_EQ(out[0].size(), in.size());
      for (std::size_t p = 0; p < in.size(); ++p) {
        EXPECT_TRUE(geos.LineIsSimple(out[0][p])) << "part " << p;
        // The ends as the file holds them.
        EXPECT_EQ(out[0][p].front(), StoredPoint(in[p].front()));
        EXPECT_EQ(out[0][p].back(), StoredPoint(in[p].back()));
      }
      EXPECT_EQ(partsMeet(geos, out[0]), c.partsMeetInInput);
      mendedLines += host.linesRepaired;
      // --exact: the raw smoothing, nothing mended.
      FakeSmoothingHost exact(degree);
      exact.settings.RepairPolygons = false;
      exact.addInput(c.wkt);
      exact.Lines();
      EXPECT_EQ(exact.linesRepaired, 0);
      if (host.linesRepaired > 0) {
        EXPECT_NE(outputParts(exact), out);
      }
    }
  }
  // The fixtures do break: the mend had work to do.
  EXPECT_GT(mendedLines, 0);
}

TEST(LineMend, MendedPartsCarryTheZAndMOfTheirOwnPasses) {
  // Z and M are affine in X and Y, so whatever passes made a vertex, its Z
  // and M must be that function of its X and Y; a part smoothed again with
  // fewer passes whose measures came from the job's passes would not match.
  const Case& c = lines[2];  // the parts step back
  const auto source = CreateShapeFromWKT(c.wkt);
  std::vector<GeoMeasure> measures;
  for (int32_t part = 0; part < source->GetNumParts(); ++part) {
    for (int32_t i = 0; i < source->GetPartSize(part); ++i) {
      const GeoPoint p = source->GetPoint(part, i);
      measures.push_back({1000 * p.X - 166000, 2000 * p.Y - 38000});
    }
  }
  source->SetMeasures(MeasureKind::Z, measures, true);
  int mended = 0;
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    ShapeSmoother smoother(SmoothingKind::Lines, degree, ReadBackPath::Direct, true);
    smoother.CarryMeasures(true);
    std::unique_ptr<TGIS_Shape> result;
    ASSERT_EQ(smoother.Smooth(*source, result), srOk);
    ASSERT_NE(result, nullptr);
    mended += smoother.LastRepair().LinesRepaired;
    for (int32_t part = 0; part < result->GetNumParts(); ++part) {
      for (int32_t i = 0; i < result->GetPartSize(part); ++i) {
        const GeoPoint p = result->GetPoint(part, i);
        const GeoMeasure m = result->GetMeasure(part, i);
        EXPECT_NEAR(m.Z, 1000 * p.X - 166000, 1e-6) << "part " << part << ", vertex " << i;
        EXPECT_NEAR(m.M, 2000 * p.Y - 38000, 1e-6) << "part " << part << ", vertex " << i;
      }
    }
  }
  EXPECT_GT(mended, 0);
}

TEST(LineMend, EveryPathAndThreadCountMendsToTheSameBytes) {
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    auto fill = [](FakeSmoothingHost& host) {
      for (int copy = 0; copy < 20; ++copy) {
        for (const Case& c : lines) host.addInput(c.wkt);
        host.addInput("LINESTRING(0 0,10 5,20 0,30 5)");
      }
    };
    FakeSmoothingHost text(degree);
    fill(text);
    text.Lines();
    for (const int threads : {0, 1, 3}) {
      SCOPED_TRACE(threads);
      FakeSmoothingHost other(degree);
      fill(other);
      if (threads == 0) {
        other.settings.ReadBack = ReadBackPath::Direct;
        other.Lines();
      } else {
        other.LinesPooled(threads);
      }
      EXPECT_EQ(outputParts(other), outputParts(text));
      EXPECT_EQ(other.linesRepaired, text.linesRepaired);
    }
  }
}

}  // namespace
}  // namespace curvista
