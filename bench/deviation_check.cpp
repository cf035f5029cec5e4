// deviation_check INPUT.shp OUTPUT.shp BOUND [PIECES [PLAIN.shp]]: GEOS as
// the judge of a run with --max-deviation BOUND. For every feature, part by
// part where the part counts agree (the whole feature otherwise), the
// Hausdorff distance between input and output measured at every vertex and
// at PIECES - 1 points between each two (default 8): the distance of each
// such point to the other side is GEOS's (a prepared geometry). Prints the
// features, the largest distance, the features over BOUND (plus the
// coordinates' rounding), and with PLAIN.shp (the run without a bound) the
// share of output vertices that differ from it. Exit 1 when a feature is
// over the bound.

#include <geos_c.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "TGIS_LayerSHP.h"

using curvista::GeoPoint;
using curvista::TGIS_LayerSHP;
using curvista::TGIS_Shape;

namespace {

using Part = std::vector<GeoPoint>;

std::vector<Part> parts(const TGIS_Shape& shape) {
  std::vector<Part> out;
  for (int32_t p = 0; p < shape.GetNumParts(); ++p) {
    Part part;
    for (int32_t i = 0; i < shape.GetPartSize(p); ++i) part.push_back(shape.GetPoint(p, i));
    if (!part.empty()) out.push_back(std::move(part));
  }
  return out;
}

class Judge {
 public:
  Judge() : context_(GEOS_init_r()) {}
  ~Judge() { GEOS_finish_r(context_); }

  // The largest distance from the densified points of `from` to `to`.
  double Directed(const std::vector<Part>& from, const std::vector<Part>& to, int pieces) {
    GEOSGeometry* target = lines(to);
    const GEOSPreparedGeometry* prepared = GEOSPrepare_r(context_, target);
    double largest = 0.0;
    const auto measure = [&](double x, double y) {
      GEOSGeometry* point = GEOSGeom_createPointFromXY_r(context_, x, y);
      double d = 0.0;
      GEOSPreparedDistance_r(context_, prepared, point, &d);
      GEOSGeom_destroy_r(context_, point);
      largest = std::max(largest, d);
    };
    for (const Part& part : from) {
      measure(part[0].X, part[0].Y);
      for (std::size_t i = 1; i < part.size(); ++i)
        for (int k = 1; k <= pieces; ++k) {
          const double t = static_cast<double>(k) / pieces;
          measure(part[i - 1].X + (part[i].X - part[i - 1].X) * t,
                  part[i - 1].Y + (part[i].Y - part[i - 1].Y) * t);
        }
    }
    GEOSPreparedGeom_destroy_r(context_, prepared);
    GEOSGeom_destroy_r(context_, target);
    return largest;
  }

 private:
  GEOSGeometry* lines(const std::vector<Part>& ps) {
    std::vector<GEOSGeometry*> geoms;
    for (const Part& p : ps) {
      GEOSCoordSequence* s = GEOSCoordSeq_create_r(context_, static_cast<unsigned>(p.size()), 2);
      for (std::size_t i = 0; i < p.size(); ++i)
        GEOSCoordSeq_setXY_r(context_, s, static_cast<unsigned>(i), p[i].X, p[i].Y);
      geoms.push_back(p.size() == 1 ? GEOSGeom_createPoint_r(context_, s)
                                    : GEOSGeom_createLineString_r(context_, s));
    }
    return GEOSGeom_createCollection_r(context_, GEOS_GEOMETRYCOLLECTION, geoms.data(),
                                       static_cast<unsigned>(geoms.size()));
  }
  GEOSContextHandle_t context_;
};

double largestCoordinate(const std::vector<Part>& ps) {
  double m = 0.0;
  for (const Part& p : ps)
    for (const GeoPoint& q : p) m = std::max({m, std::fabs(q.X), std::fabs(q.Y)});
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: deviation_check INPUT.shp OUTPUT.shp BOUND [PIECES [PLAIN.shp]]\n");
    return 2;
  }
  const double bound = std::strtod(argv[3], nullptr);
  const int pieces = argc > 4 ? std::max(1, std::atoi(argv[4])) : 8;
  TGIS_LayerSHP input, output, plain;
  input.SetPath(argv[1]);
  input.Open();
  output.SetPath(argv[2]);
  output.Open();
  const bool comparing = argc > 5;
  if (comparing) {
    plain.SetPath(argv[5]);
    plain.Open();
  }
  // Read first (the layers serve one shape at a time), judged on threads.
  struct Feature {
    int32_t uid;
    std::vector<Part> in, out, plain;
  };
  std::vector<Feature> all;
  // Output records follow the input's, records without a shape left out.
  int32_t out = 0;
  for (int32_t uid = 1; uid <= input.GetLastUid(); ++uid) {
    const TGIS_Shape* in = input.GetShape(uid);
    if (in == nullptr) continue;
    std::vector<Part> a = parts(*in);
    if (a.empty()) continue;
    const TGIS_Shape* result = output.GetShape(++out);
    if (result == nullptr) continue;
    Feature f{uid, std::move(a), parts(*result), {}};
    if (comparing) {
      const TGIS_Shape* reference = plain.GetShape(out);
      if (reference != nullptr) f.plain = parts(*reference);
    }
    all.push_back(std::move(f));
  }
  std::vector<double> distance(all.size(), 0.0);
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      Judge judge;
      for (std::size_t i; (i = next.fetch_add(1)) < all.size();) {
        const Feature& f = all[i];
        std::vector<std::pair<std::vector<Part>, std::vector<Part>>> pairs;
        if (f.in.size() == f.out.size()) {
          for (std::size_t p = 0; p < f.in.size(); ++p) pairs.push_back({{f.in[p]}, {f.out[p]}});
        } else {
          pairs.push_back({f.in, f.out});
        }
        double d = 0.0;
        for (const auto& [x, y] : pairs)
          d = std::max({d, judge.Directed(x, y, pieces), judge.Directed(y, x, pieces)});
        distance[i] = d;
      }
    });
  for (std::thread& t : pool) t.join();
  double largest = 0.0;
  long features = 0, over = 0, vertices = 0, differing = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Feature& f = all[i];
    const double d = distance[i];
    ++features;
    largest = std::max(largest, d);
    if (d > bound + 1.5e-14 * std::max(largestCoordinate(f.in), largestCoordinate(f.out))) {
      ++over;
      if (over <= 5) std::printf("over the bound: record %d, %.9g\n", f.uid, d);
    }
    if (comparing) {
      for (std::size_t p = 0; p < f.out.size(); ++p) {
        vertices += static_cast<long>(f.out[p].size());
        for (std::size_t k = 0; k < f.out[p].size(); ++k)
          if (p >= f.plain.size() || k >= f.plain[p].size() || !(f.plain[p][k] == f.out[p][k]))
            ++differing;
      }
    }
  }
  std::printf("features %ld, largest %.9g, over %.9g: %ld", features, largest, bound, over);
  if (comparing)
    std::printf(
        ", vertices differing from the plain run %ld of %ld (%.2f %%)", differing, vertices,
        vertices ? 100.0 * static_cast<double>(differing) / static_cast<double>(vertices) : 0.0);
  std::printf("\n");
  return over > 0 ? 1 : 0;
}
