// Property target of the coverage mode: a valid coverage smoothed with
// --coverage stays one, as GEOS judges it: every polygon valid, the union's
// area the sum of the areas (no overlap) and no hole in the union (no gap),
// and no crossing left to report. Input: byte 0 the degree (1 + value % 3);
// byte 1 the cells per side (2 + value % 3); byte 2 flags: bit 0 moves the
// grid far from the origin, bit 1 (without bit 0) shrinks it so that
// coordinates are written in scientific notation, bit 2 smooths on two
// threads, bit 3 keeps Z and M (FuzzMeasures.h judges them). Then two bytes per
// inner node: its jitter in x and y. Then per edge of the grid (the rows'
// edges first, then the columns'): a count (value % 5) and per vertex on it
// two bytes: where along the edge (below 85: very near its start; below
// 170: very near its end; else anywhere) and how far off the straight edge.
// Vertices very near a node make the short edges beside long ones that
// smoothing is hardest on.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CoverageOracle.h"
#include "CoverageSmoothing.h"
#include "FakeSmoothingHost.h"
#include "FuzzMeasures.h"

namespace {

using namespace curvista;
using coverage_oracle::Geos;
using coverage_oracle::Rings;

struct Bytes {
  const uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
};

using Node = std::pair<int, int>;

[[noreturn]] void fault(const char* what, int degree, const std::string& layer) {
  std::fprintf(stderr, "fuzz_coverage: %s at degree %d for\n%s", what, degree, layer.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static Geos geos;
  Bytes in{data, size};
  const int degree = 1 + in.next() % 3;
  const int cells = 2 + in.next() % 3;
  const uint8_t flags = in.next();
  const double shift = (flags & 1) != 0 ? 5e5 : 0.0;
  // Not both: cells a millionth wide at 500,000 hold detail the 15 written
  // digits cannot, and their rounded input points cross already.
  const double scale = (flags & 3) == 2 ? 1e-6 : 1.0;
  const int threads = (flags & 4) != 0 ? 2 : 1;
  const bool measured = (flags & 8) != 0;

  std::map<Node, GeoPoint> nodes;
  for (int i = 0; i <= cells; ++i) {
    for (int j = 0; j <= cells; ++j) {
      const bool inner = i > 0 && i < cells && j > 0 && j < cells;
      const double dx = inner ? 0.3 * (in.next() - 128) / 128.0 : 0.0;
      const double dy = inner ? 0.3 * (in.next() - 128) / 128.0 : 0.0;
      nodes[{i, j}] = {i + dx, j + dy};
    }
  }
  // The points inside each edge, from its first node to its second.
  std::map<std::pair<Node, Node>, std::vector<GeoPoint>> edges;
  const auto addEdge = [&](Node a, Node b) {
    const GeoPoint p = nodes[a];
    const GeoPoint q = nodes[b];
    const int count = in.next() % 5;
    std::vector<std::pair<double, double>> along;  // fraction, offset
    for (int k = 0; k < count; ++k) {
      const int where = in.next();
      const double off = (in.next() - 128) / 128.0;
      double t;
      if (where < 85) {
        t = std::pow(10.0, -4 + 2.5 * where / 85.0);
      } else if (where < 170) {
        t = 1 - std::pow(10.0, -4 + 2.5 * (where - 85) / 85.0);
      } else {
        t = 0.05 + 0.9 * (where - 170) / 85.0;
      }
      along.push_back({t, off});
    }
    std::sort(along.begin(), along.end());
    along.erase(std::unique(along.begin(), along.end(),
                            [](const auto& x, const auto& y) { return x.first == y.first; }),
                along.end());
    std::vector<GeoPoint> points;
    for (const auto& [t, off] : along) {
      // Off the edge by at most a tenth of the distance to its nearer end,
      // so that the cell stays a simple polygon.
      const double away = 0.1 * off * std::min(t, 1 - t);
      points.push_back(
          {p.X + (q.X - p.X) * t - (q.Y - p.Y) * away, p.Y + (q.Y - p.Y) * t + (q.X - p.X) * away});
    }
    edges[{a, b}] = std::move(points);
  };
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i < cells; ++i) addEdge({i, j}, {i + 1, j});
  }
  for (int i = 0; i <= cells; ++i) {
    for (int j = 0; j < cells; ++j) addEdge({i, j}, {i, j + 1});
  }

  FakeSmoothingHost host(degree);
  std::string layer;
  char buffer[64];
  const auto place = [&](GeoPoint p) {
    std::snprintf(buffer, sizeof buffer, "%.17g %.17g", shift + scale * p.X, shift + scale * p.Y);
    return std::string(buffer);
  };
  for (int i = 0; i < cells; ++i) {
    for (int j = 0; j < cells; ++j) {
      // Clockwise, as a shapefile's outer ring runs.
      const Node corners[4] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
      std::string text = "POLYGON((";
      for (int k = 0; k < 4; ++k) {
        const Node a = corners[k];
        const Node b = corners[(k + 1) % 4];
        text += place(nodes[a]) + ",";
        const auto forward = edges.find({a, b});
        if (forward != edges.end()) {
          for (const GeoPoint& p : forward->second) text += place(p) + ",";
        } else {
          const auto& back = edges[{b, a}];
          for (auto p = back.rbegin(); p != back.rend(); ++p) text += place(*p) + ",";
        }
      }
      text += place(nodes[corners[0]]) + "))";
      if (measured) {
        fuzz_measures::AddMeasuredInput(host, text);
      } else {
        host.addInput(text);
      }
      layer += text + "\n";
    }
  }

  const std::vector<Rings> input = coverage_oracle::layerRings(host.input);
  Geos::Facts before;
  try {
    before = geos.Judge(input);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (before.invalidPolygons != 0 || before.unionHoles != 0 ||
      std::fabs(before.unionArea - before.sumOfAreas) > 1e-9 * before.sumOfAreas) {
    return 0;  // not a valid coverage to begin with
  }
  const SmoothingResult report = host.PolygonCoverage(threads);
  if (report.StoppedAtLimit()) {
    fault("stopped at the vertex limit", degree, layer);
  }
  const std::vector<Rings> output = coverage_oracle::layerRings(host.output);
  if (output.size() != input.size()) {
    fault("polygons lost", degree, layer);
  }
  Geos::Facts after;
  try {
    after = geos.Judge(output);
  } catch (const std::runtime_error&) {
    fault("GEOS cannot union the result", degree, layer);
  }
  if (after.invalidPolygons != 0) {
    fault("a polygon made invalid", degree, layer);
  }
  if (std::fabs(after.unionArea - after.sumOfAreas) > 1e-9 * after.sumOfAreas) {
    fault("neighbours overlap", degree, layer);
  }
  if (after.unionHoles != 0) {
    fault("a gap opened", degree, layer);
  }
  if (report.BoundaryCrossings != 0) {
    fault("crossings left on a valid coverage", degree, layer);
  }
  if (measured) {
    if (const char* what = fuzz_measures::MeasuresFault(host.output)) fault(what, degree, layer);
  }
  return 0;
}
