// Rings that bound nothing (A-B-A, one point repeated) are left out of the
// smoothed polygon as empty parts are, and counted: smoothed, they would be
// rings of fewer than four points, which GEOS and GDAL refuse to read. Every
// way of smoothing polygons agrees on which rings go.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeSmoothingHost.h"

namespace curvista {
namespace {

struct Case {
  const char* name;
  const char* wkt;
  int ringsLeft;  // rings of the output shape; 0: no shape
  int dropped;
};

const Case cases[] = {
    {"a ring there and back", "POLYGON((0 0,10 0,0 0))", 0, 1},
    {"one point four times", "POLYGON((5 5,5 5,5 5,5 5))", 0, 1},
    {"there and back with a repeated point", "POLYGON((0 2,3 0,3 0,0 2))", 0, 1},
    {"a hole there and back", "POLYGON((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,2 2))", 1, 1},
    {"a hole of one point", "POLYGON((0 0,0 10,10 10,10 0,0 0),(3 3,3 3,3 3,3 3))", 1, 1},
    {"a triangle stays", "POLYGON((0 0,0 10,10 10,0 0))", 1, 0},
    {"an outer ring and a hole stay", "POLYGON((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 2))", 2, 0},
};

using Procedure = std::function<void(FakeSmoothingHost&)>;

TEST(DroppedRings, RingsThatBoundNothingAreLeftOutAndCountedByEveryProcedure) {
  const std::pair<const char*, Procedure> procedures[] = {
      {"sequential, text", [](FakeSmoothingHost& h) { h.Polygons(); }},
      {"sequential, direct",
       [](FakeSmoothingHost& h) {
         h.settings.ReadBack = ReadBackPath::Direct;
         h.Polygons();
       }},
      {"pooled", [](FakeSmoothingHost& h) { h.PolygonsPooled(3); }},
      {"coverage", [](FakeSmoothingHost& h) { h.PolygonCoverage(2); }},
  };
  for (const auto& [procedureName, run] : procedures) {
    for (const bool repair : {true, false}) {
      for (int degree = 1; degree <= 3; ++degree) {
        FakeSmoothingHost host(degree);
        host.settings.RepairPolygons = repair;
        int dropped = 0;
        for (const Case& c : cases) {
          host.addInput(c.wkt);
          dropped += c.dropped;
        }
        run(host);
        SCOPED_TRACE(std::string(procedureName) + (repair ? "" : ", no repair") + ", degree " +
                     std::to_string(degree));
        EXPECT_EQ(host.ringsDropped, dropped);
        const auto out = FakeSmoothingHost::liveShapes(host.output);
        std::vector<const Case*> kept;
        for (const Case& c : cases) {
          if (c.ringsLeft > 0) kept.push_back(&c);
        }
        ASSERT_EQ(out.size(), kept.size());
        for (std::size_t k = 0; k < out.size(); ++k) {
          SCOPED_TRACE(kept[k]->name);
          ASSERT_EQ(out[k]->GetNumParts(), kept[k]->ringsLeft);
          for (int32_t part = 0; part < out[k]->GetNumParts(); ++part) {
            EXPECT_GE(out[k]->GetPartSize(part), 4) << "ring " << part;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace curvista
