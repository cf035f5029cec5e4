// Property target of the polygon repair: a polygon that is valid geometry
// before smoothing is valid geometry after it, as GEOS judges the rings the
// output holds; and the direct and the text read-back give the same shape.
// Input: byte 0 the degree (1 + value % 3); byte 1 the outer ring's vertex
// count (3 + value % 40); byte 2 the holes (value % 4); byte 3 the scale
// (10^(value % 9 - 3)); byte 4 bit 0 moves the polygon far from the origin,
// so that coordinates use all 15 digits, bit 1 adds a second outer ring
// (bit 3: with copies of the holes), bit 2 writes the outer rings
// counter-clockwise, as some writers do. Then
// per outer vertex two bytes: its radius and the jitter of its angle (the
// angles grow, so the ring is star-shaped and simple: sharp spikes and
// notches, no crossing). Then per hole: its vertex count (3 + value % 12),
// its centre (two bytes) and per vertex a radius byte. Holes lie inside the
// outer ring; holes that meet each other make an invalid input, which is
// skipped. Last, for the second outer ring, one byte: the gap between the
// first ring and its copy moved right by the width of the first (the two
// may meet, which is skipped too).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "GeosOracle.h"
#include "GisWKT.h"
#include "ShapeRings.h"
#include "ShapeSmoother.h"
#include "TGIS_Shape.h"

namespace {

using namespace curvista;
using Rings = std::vector<std::vector<GeoPoint>>;

struct Bytes {
  const uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
};

std::string wktOf(const Rings& rings) {
  std::string text = "POLYGON(";
  char buffer[64];
  for (std::size_t r = 0; r < rings.size(); ++r) {
    text += r == 0 ? "(" : ",(";
    for (std::size_t i = 0; i < rings[r].size(); ++i) {
      std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", i == 0 ? "" : ",", rings[r][i].X,
                    rings[r][i].Y);
      text += buffer;
    }
    text += ')';
  }
  return text + ")";
}

// Twice the signed area, relative to the first vertex (negative: clockwise).
double RingArea(const std::vector<GeoPoint>& ring) {
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    sum += (ring[i].X - ring[0].X) * (ring[i + 1].Y - ring[0].Y) -
           (ring[i + 1].X - ring[0].X) * (ring[i].Y - ring[0].Y);
  }
  return sum;
}

[[noreturn]] void fault(const char* what, const std::string& input, int degree) {
  std::fprintf(stderr, "fuzz_validity: %s at degree %d for %s\n", what, degree, input.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static GeosOracle geos;
  Bytes in{data, size};
  const int degree = 1 + in.next() % 3;
  const int vertices = 3 + in.next() % 40;
  const int holes = in.next() % 4;
  const double scale = std::pow(10.0, in.next() % 9 - 3);
  const uint8_t flags = in.next();
  const double centre = (flags & 1) != 0 ? 5e5 * scale : 0.0;
  const double turn = 2 * std::numbers::pi;

  Rings rings(1);
  for (int i = 0; i < vertices; ++i) {
    const double radius = 51 + in.next();
    const double angle = -turn * (i + 0.9 * in.next() / 256.0) / vertices;  // clockwise
    rings[0].push_back(
        {centre + scale * radius * std::cos(angle), centre + scale * radius * std::sin(angle)});
  }
  rings[0].push_back(rings[0][0]);
  for (int h = 0; h < holes; ++h) {
    const int n = 3 + in.next() % 12;
    // Centre within 20 and radii within 30 of it: inside every outer vertex.
    const double cx = (in.next() % 41) - 20.0;
    const double cy = (in.next() % 41) - 20.0;
    std::vector<GeoPoint> hole;
    for (int i = 0; i < n; ++i) {
      const double radius = 1 + in.next() % 29;
      const double angle = turn * i / n;  // counter-clockwise
      hole.push_back({centre + scale * (cx + radius * std::cos(angle)),
                      centre + scale * (cy + radius * std::sin(angle))});
    }
    hole.push_back(hole[0]);
    rings.push_back(std::move(hole));
  }

  if ((flags & 2) != 0) {
    double xMin = rings[0][0].X;
    double xMax = xMin;
    for (const GeoPoint& p : rings[0]) {
      xMin = std::min(xMin, p.X);
      xMax = std::max(xMax, p.X);
    }
    const double shift = xMax - xMin + scale * in.next() / 16.0;
    // With bit 3 the copy takes the holes along.
    const std::size_t copied = (flags & 8) != 0 ? rings.size() : 1;
    for (std::size_t r = 0; r < copied; ++r) {
      std::vector<GeoPoint> copy = rings[r];
      for (GeoPoint& p : copy) {
        p.X += shift;
      }
      rings.push_back(std::move(copy));
    }
  }
  if ((flags & 4) != 0) {
    for (std::vector<GeoPoint>& ring : rings) {
      if (RingArea(ring) < 0) {
        std::reverse(ring.begin(), ring.end());
      }
    }
  }
  const std::string text = wktOf(rings);
  const std::unique_ptr<TGIS_Shape> input = CreateShapeFromWKT(text);
  if (input == nullptr || !geos.PolygonIsValid(curvista::testing::ShapeRings(*input))) {
    return 0;  // not a valid polygon to begin with
  }
  // Kept from run to run, as a worker keeps its smoother from shape to shape.
  static std::unique_ptr<ShapeSmoother> smoothers[3][2];
  auto& slot = smoothers[degree - 1];
  if (slot[0] == nullptr) {
    slot[0] = std::make_unique<ShapeSmoother>(SmoothingKind::Polygons, degree, ReadBackPath::Direct,
                                              true);
    slot[1] =
        std::make_unique<ShapeSmoother>(SmoothingKind::Polygons, degree, ReadBackPath::Text, true);
  }
  ShapeSmoother& direct = *slot[0];
  ShapeSmoother& viaText = *slot[1];
  std::unique_ptr<TGIS_Shape> a;
  std::unique_ptr<TGIS_Shape> b;
  if (direct.Smooth(*input, a) != srOk || viaText.Smooth(*input, b) != srOk) {
    fault("smoothing refused", text, degree);
  }
  if (a == nullptr || b == nullptr) {
    fault("no shape", text, degree);
  }
  const Rings smoothed = curvista::testing::ShapeRings(*a);
  if (smoothed != curvista::testing::ShapeRings(*b)) {
    fault("direct and text paths differ", text, degree);
  }
  if (direct.LastRepair().InputInvalid) {
    fault("a valid input taken for invalid", text, degree);
  }
  if (!geos.PolygonIsValid(smoothed)) {
    fault("invalid after smoothing", text, degree);
  }
  return 0;
}
