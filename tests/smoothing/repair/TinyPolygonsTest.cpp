// Valid polygons a few units in the last place across (a triangle 1e-9
// across at x = 5e5): the stored coordinates fold their smoothed rings flat
// or to a point, and no repair can settle that. They are kept as the input
// has them, or, where even the input's points are stored as text (the
// coverage), left out and counted; never written invalid. GEOS judges.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "FakeSmoothingHost.h"
#include "GeosOracle.h"

namespace curvista {
namespace {

using Rings = std::vector<std::vector<GeoPoint>>;

Rings ringsOf(const TGIS_Shape& shape) {
  Rings rings;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    rings.emplace_back();
    for (int32_t i = 0; i < shape.GetPartSize(part); ++i) {
      rings.back().push_back(shape.GetPoint(part, i));
    }
  }
  return rings;
}

std::string text(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

TEST(TinyPolygons, ValidTrianglesAFewUnitsInTheLastPlaceAcrossAreNeverWrittenInvalid) {
  // Clockwise triangles of sides about 1e-9, where a unit in the last place
  // is 6e-11 (x = 5e5), 9e-10 (y = 5e6), or far less (y near 0).
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> side(0.3e-9, 3e-9);
  GeosOracle geos;
  std::vector<std::string> triangles;
  for (const double y0 : {5e6, 0.0, 1234.5}) {
    for (int k = 0; k < 40; ++k) {
      const double x = 5e5 + k * 1e-6;
      const GeoPoint p{x, y0};
      const GeoPoint q{x, y0 + side(random)};
      const GeoPoint r{x + side(random), y0};
      // Only valid input: at y = 5e6 a side may be less than a unit.
      if (!geos.PolygonIsValid({{p, q, r, p}})) continue;
      triangles.push_back("POLYGON((" + text(p.X) + " " + text(p.Y) + "," + text(q.X) + " " +
                          text(q.Y) + "," + text(r.X) + " " + text(r.Y) + "," + text(p.X) + " " +
                          text(p.Y) + "))");
    }
  }
  ASSERT_GT(triangles.size(), 100u);
  using Procedure = void (*)(FakeSmoothingHost&);
  const std::pair<const char*, Procedure> procedures[] = {
      {"text", [](FakeSmoothingHost& h) { h.Polygons(); }},
      {"direct",
       [](FakeSmoothingHost& h) {
         h.settings.ReadBack = ReadBackPath::Direct;
         h.Polygons();
       }},
      {"pooled", [](FakeSmoothingHost& h) { h.PolygonsPooled(3); }},
  };
  for (const auto& [name, run] : procedures) {
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE(std::string(name) + ", degree " + std::to_string(degree));
      FakeSmoothingHost host(degree);
      for (const std::string& wkt : triangles) host.addInput(wkt);
      run(host);
      const auto in = FakeSmoothingHost::liveShapes(host.input);
      const auto out = FakeSmoothingHost::liveShapes(host.output);
      ASSERT_EQ(out.size(), in.size());
      for (std::size_t k = 0; k < out.size(); ++k) {
        EXPECT_TRUE(geos.PolygonIsValid(ringsOf(*out[k]))) << triangles[k];
      }
    }
  }
  // The coverage writes every point as its 15-digit text gives it back, the
  // input's too: a ring folded flat is left out, and counted.
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("coverage, degree " + std::to_string(degree));
    FakeSmoothingHost host(degree);
    for (const std::string& wkt : triangles) host.addInput(wkt);
    host.PolygonCoverage(2);
    const auto out = FakeSmoothingHost::liveShapes(host.output);
    EXPECT_EQ(out.size() + static_cast<std::size_t>(host.ringsDropped), triangles.size());
    EXPECT_GT(out.size(), 0u);
    for (const TGIS_Shape* shape : out) {
      EXPECT_TRUE(geos.PolygonIsValid(ringsOf(*shape)));
    }
  }
}

}  // namespace
}  // namespace curvista
