// gen_layers: deterministic benchmark layers written through the project's own
// shapefile writer.
//
//   gen_layers DIR SIZE...        e.g. gen_layers /tmp/bench-data 100k 1M 5M
//
// For every SIZE (total vertices over the layer; k and M suffixes) it writes
// DIR/lines_SIZE.shp and DIR/polys_SIZE.shp (.shx, .dbf beside them):
//   lines:    random-walk polylines with a persistent, noisy heading, 20..400
//             vertices per part, about 10 % of the features of 2..4 parts;
//   polygons: blobs laid out on a grid so that none overlaps another, a
//             quarter of them with one or two holes, about 5 % of two polygons;
//             every ring closed (the closing vertex is counted).
// DIR/acute_SIZE.shp:
//   acute:    polygons of the same plan whose outer rings are toothed: every
//             other vertex a tip 20 to 70 degrees sharp, like the outlines of
//             provinces along mountain ridges; for the cost of cutting sharp
//             corners and of mending the rings that still cross;
// DIR/coverage_SIZE.shp:
//   coverage: a jittered grid of quadrilateral cells whose shared edges carry
//             the same wiggly vertices on both sides (no gap, no overlap),
//             every tenth cell with a hole that an island polygon fills
//             exactly; about SIZE vertices.
// and DIR/slivers_SIZE.shp:
//   slivers:  SIZE / 13 long thin strips side by side (1 m wide, 7 km
//             long, slanted at 45 degrees), each sharing its long sides,
//             wiggled at four vertices, with its neighbours: a coverage of
//             long boundaries whose boxes hold thousands of others.
// Fields of every type: text, integers, floats, a boolean and a date. The last
// feature is trimmed so that the total is exact. The random numbers come from
// a fixed generator, so the same arguments give the same shapes and values
// (the table's header carries the date of writing).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GisTypes.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_Shape.h"
#include "TGIS_Variant.h"

namespace curvista {
namespace {

constexpr double originX = 500000.0;
constexpr double originY = 5000000.0;
constexpr double cellMetres = 1000.0;  // one feature per grid cell
constexpr int gridColumns = 256;
constexpr double twoPi = 6.283185307179586;

// splitmix64: tiny, fast and fully specified, unlike the standard library's
// distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // [0, 1)
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  int Integer(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // Roughly normal (sum of four uniforms), enough for a wiggle.
  double Wiggle(double sigma) {
    return (Unit() + Unit() + Unit() + Unit() - 2.0) * sigma * 1.7320508;
  }

 private:
  std::uint64_t state_;
};

using Part = std::vector<GeoPoint>;

GeoPoint cellOrigin(int feature) {
  return {originX + (feature % gridColumns) * cellMetres,
          originY + (feature / gridColumns) * cellMetres};
}

Part randomWalk(Random& rng, int count, GeoPoint start) {
  Part part;
  part.reserve(static_cast<size_t>(count));
  double heading = rng.Uniform(0.0, twoPi);
  const double turn = rng.Uniform(0.15, 0.6);
  GeoPoint p = start;
  for (int i = 0; i < count; ++i) {
    part.push_back(p);
    heading += rng.Wiggle(turn);
    const double step = 10.0 * rng.Uniform(0.5, 1.5);
    p.X += step * std::cos(heading);
    p.Y += step * std::sin(heading);
  }
  return part;
}

// A closed ring of count vertices (count - 1 distinct plus the closing copy)
// around centre, its radius varying between minRadius and maxRadius.
Part blobRing(Random& rng, int count, GeoPoint centre, double minRadius, double maxRadius,
              bool clockwise) {
  const int distinct = count - 1;
  double phase[4];
  double amplitude[4];
  for (int k = 0; k < 4; ++k) {
    phase[k] = rng.Uniform(0.0, twoPi);
    amplitude[k] = rng.Uniform(0.0, 0.35);
  }
  const double start = rng.Uniform(0.0, twoPi);
  Part ring;
  ring.reserve(static_cast<size_t>(count));
  for (int i = 0; i < distinct; ++i) {
    const double t = twoPi * i / distinct;
    double f = 0.6;
    for (int k = 0; k < 4; ++k) {
      f += amplitude[k] * std::sin((k + 2) * t + phase[k]) * 0.4 / 1.4;
    }
    f += rng.Uniform(-0.05, 0.05);
    f = std::fmin(1.0, std::fmax(0.0, f));
    const double r = minRadius + (maxRadius - minRadius) * f;
    const double a = start + (clockwise ? -t : t);
    ring.push_back({centre.X + r * std::cos(a), centre.Y + r * std::sin(a)});
  }
  ring.push_back(ring.front());
  return ring;
}

// A closed clockwise ring of count vertices around centre whose every other
// vertex is a tooth's tip on radius, the ones between sunk so that the tips
// are 20 to 70 degrees sharp (or as sharp as half the radius allows).
Part toothedRing(Random& rng, int count, GeoPoint centre, double radius) {
  const int distinct = count - 1;
  const double step = twoPi / distinct;
  const double start = rng.Uniform(0.0, twoPi);
  Part ring;
  ring.reserve(static_cast<size_t>(count));
  for (int i = 0; i < distinct; ++i) {
    double r = radius;
    if (i % 2 == 1) {
      const double tip = rng.Uniform(20.0, 70.0) * twoPi / 360.0;
      r = radius - std::fmin(0.5 * radius, radius * step / std::tan(tip / 2));
    }
    const double a = start - step * i;
    ring.push_back({centre.X + r * std::cos(a), centre.Y + r * std::sin(a)});
  }
  ring.push_back(ring.front());
  return ring;
}

// Features as lists of parts; lines: part sizes; the sum over all is total.
std::vector<std::vector<int>> planLines(Random& rng, std::int64_t total) {
  std::vector<std::vector<int>> features;
  std::int64_t left = total;
  while (left > 0) {
    const int parts = rng.Unit() < 0.10 ? rng.Integer(2, 4) : 1;
    std::vector<int> sizes;
    for (int i = 0; i < parts && left > 0; ++i) {
      int n = rng.Integer(20, 400);
      if (n > left) {
        n = static_cast<int>(left);
      }
      if (n < 2) {  // a part needs two vertices: give the rest to the last one
        if (!sizes.empty()) {
          sizes.back() += n;
        } else {
          features.back().back() += n;
        }
        left -= n;
        break;
      }
      sizes.push_back(n);
      left -= n;
    }
    if (!sizes.empty()) {
      features.push_back(std::move(sizes));
    }
  }
  return features;
}

// Polygons: every feature a list of polygons, each a list of ring sizes
// (outer ring first).
std::vector<std::vector<std::vector<int>>> planPolygons(Random& rng, std::int64_t total) {
  std::vector<std::vector<std::vector<int>>> features;
  std::int64_t left = total;
  while (left > 0) {
    const int polygons = rng.Unit() < 0.05 ? 2 : 1;
    std::vector<std::vector<int>> feature;
    for (int p = 0; p < polygons && left > 0; ++p) {
      std::vector<int> rings{rng.Integer(16, 400)};
      if (rng.Unit() < 0.25) {
        const int holes = rng.Integer(1, 2);
        for (int h = 0; h < holes; ++h) {
          rings.push_back(rng.Integer(8, 64));
        }
      }
      std::vector<int> fitted;
      for (int n : rings) {
        if (n > left) {
          n = static_cast<int>(left);
        }
        if (n < 4) {  // a ring needs 3 distinct vertices and the closing one
          break;
        }
        fitted.push_back(n);
        left -= n;
      }
      if (fitted.empty()) {
        break;
      }
      feature.push_back(std::move(fitted));
    }
    if (feature.empty()) {
      // The 1..3 vertices left over grow the last ring written.
      features.back().back().back() += static_cast<int>(left);
      left = 0;
      break;
    }
    features.push_back(std::move(feature));
  }
  return features;
}

const char* const categories[] = {"road",    "river", "trail", "coast",
                                  "contour", "fence", "rail",  "canal"};
const char* const syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa",
                                 "to", "vi", "ze", "qu", "an", "el"};

void addFields(TGIS_LayerSHP& layer) {
  layer.AddField("name", FieldType::String, 24, 0);
  layer.AddField("category", FieldType::String, 8, 0);
  layer.AddField("id", FieldType::Number, 10, 0);
  layer.AddField("count", FieldType::Number, 6, 0);
  layer.AddField("value", FieldType::Float, 16, 4);
  layer.AddField("ratio", FieldType::Float, 12, 6);
  layer.AddField("verified", FieldType::Boolean, 1, 0);
  layer.AddField("survey", FieldType::Date, 8, 0);
}

void setFields(TGIS_Shape& shape, Random& rng, int feature, int vertices) {
  std::string name;
  const int syllableCount = rng.Integer(2, 5);
  for (int i = 0; i < syllableCount; ++i) {
    name += syllables[rng.Integer(0, 11)];
  }
  name.push_back(' ');
  name.append(std::to_string(feature + 1));
  shape.SetField("name", TGIS_Variant(name));
  shape.SetField("category", TGIS_Variant(categories[rng.Integer(0, 7)]));
  shape.SetField("id", TGIS_Variant(static_cast<int32_t>(feature + 1)));
  shape.SetField("count", TGIS_Variant(static_cast<int32_t>(vertices)));
  shape.SetField("value", TGIS_Variant(std::round(rng.Uniform(0.0, 100000.0) * 1e4) / 1e4));
  shape.SetField("ratio", TGIS_Variant(std::round(rng.Unit() * 1e6) / 1e6));
  shape.SetField("verified", TGIS_Variant(rng.Unit() < 0.5));
  const auto date = GisEncodeDate(rng.Integer(1990, 2023), rng.Integer(1, 12), rng.Integer(1, 28));
  shape.SetField("survey", TGIS_Variant::FromDateTime(*date));
}

std::unique_ptr<TGIS_LayerSHP> newLayer(const std::filesystem::path& path) {
  std::filesystem::remove(path);
  auto layer = std::make_unique<TGIS_LayerSHP>();
  layer->SetPath(path.string());
  layer->SetName(path.filename().string());
  addFields(*layer);
  return layer;
}

void writeLines(const std::filesystem::path& path, std::int64_t total) {
  Random rng(0x6c696e6573ULL ^ static_cast<std::uint64_t>(total));
  const auto plan = planLines(rng, total);
  auto layer = newLayer(path);
  for (size_t f = 0; f < plan.size(); ++f) {
    const GeoPoint origin = cellOrigin(static_cast<int>(f));
    TGIS_ShapeArc shape(nullptr, {}, false, 0, nullptr);
    int vertices = 0;
    for (int size : plan[f]) {
      const GeoPoint start{origin.X + rng.Uniform(0.0, cellMetres),
                           origin.Y + rng.Uniform(0.0, cellMetres)};
      shape.AddPart();
      for (const GeoPoint& p : randomWalk(rng, size, start)) {
        shape.AddPoint(p);
      }
      vertices += size;
    }
    TGIS_Shape* added = layer->AddShape(&shape, false);
    setFields(*added, rng, static_cast<int>(f), vertices);
  }
  layer->SaveAll();
}

void writePolygons(const std::filesystem::path& path, std::int64_t total, bool toothed) {
  Random rng((toothed ? 0x7465657468ULL : 0x706f6c7973ULL) ^ static_cast<std::uint64_t>(total));
  const auto plan = planPolygons(rng, total);
  auto layer = newLayer(path);
  for (size_t f = 0; f < plan.size(); ++f) {
    const GeoPoint origin = cellOrigin(static_cast<int>(f));
    TGIS_ShapePolygon shape(nullptr, {}, false, 0, nullptr);
    int vertices = 0;
    const auto& polygons = plan[f];
    for (size_t p = 0; p < polygons.size(); ++p) {
      // Two polygons of one feature share its cell side by side.
      const double slot = cellMetres / static_cast<double>(polygons.size());
      const GeoPoint centre{origin.X + slot * (static_cast<double>(p) + 0.5),
                            origin.Y + cellMetres / 2};
      const double maxRadius = 0.45 * slot;
      const double minRadius = 0.25 * slot;
      for (size_t r = 0; r < polygons[p].size(); ++r) {
        const int size = polygons[p][r];
        Part ring;
        if (r == 0 && toothed) {
          ring = toothedRing(rng, size, centre, maxRadius);
        } else if (r == 0) {
          ring = blobRing(rng, size, centre, minRadius, maxRadius, true);
        } else {
          // Holes sit well inside the smallest radius of the outer ring,
          // one on each side of the centre.
          const double side = r == 1 ? -1.0 : 1.0;
          const GeoPoint holeCentre{centre.X + side * 0.45 * minRadius, centre.Y};
          ring = blobRing(rng, size, holeCentre, 0.1 * minRadius, 0.35 * minRadius, false);
        }
        shape.AddPart();
        for (const GeoPoint& pt : ring) {
          shape.AddPoint(pt);
        }
        vertices += size;
      }
    }
    TGIS_Shape* added = layer->AddShape(&shape, false);
    setFields(*added, rng, static_cast<int>(f), vertices);
  }
  layer->SaveAll();
}

// The coverage: nodes on a jittered grid 1000 m apart, every edge between two
// nodes with edgeInner wiggly vertices that both cells along it share.
class CoverageGrid {
 public:
  static constexpr int edgeInner = 24;
  static constexpr int islandInner = 40;

  explicit CoverageGrid(int cells) : cells_(cells) {}

  // Clockwise, as a shapefile's outer ring runs; closed.
  Part Cell(int i, int j) const {
    Part ring;
    append(ring, edge(i, j, i, j + 1));                    // left, upwards
    append(ring, edge(i, j + 1, i + 1, j + 1));            // top, rightwards
    append(ring, reversed(edge(i + 1, j, i + 1, j + 1)));  // right, downwards
    append(ring, reversed(edge(i, j, i + 1, j)));          // bottom, leftwards
    ring.push_back(ring.front());
    return ring;
  }

  bool HasIsland(int i, int j) const { return (j * cells_ + i) % 10 == 3; }

  // The island's outline, clockwise and closed; the hole is the same reversed.
  Part Island(int i, int j) const {
    const GeoPoint a = node(i, j);
    const GeoPoint c = node(i + 1, j + 1);
    const GeoPoint centre{(a.X + c.X) / 2, (a.Y + c.Y) / 2};
    Part ring;
    for (int k = 0; k < islandInner; ++k) {
      const double angle = -twoPi * k / islandInner;
      const double radius = 150 + 60 * noise(static_cast<std::uint64_t>(j * cells_ + i) * 97 +
                                             static_cast<std::uint64_t>(k));
      ring.push_back({centre.X + radius * std::cos(angle), centre.Y + radius * std::sin(angle)});
    }
    ring.push_back(ring.front());
    return ring;
  }

 private:
  static double noise(std::uint64_t key) {
    Random rng(key * 0x9e3779b97f4a7c15ULL + 0x636f76ULL);
    return rng.Unit() - 0.5;
  }
  GeoPoint node(int i, int j) const {
    const auto key = static_cast<std::uint64_t>(j) * 100003 + static_cast<std::uint64_t>(i);
    return {originX + i * cellMetres + 200 * noise(2 * key),
            originY + j * cellMetres + 200 * noise(2 * key + 1)};
  }
  Part edge(int i0, int j0, int i1, int j1) const {
    const GeoPoint a = node(i0, j0);
    const GeoPoint b = node(i1, j1);
    const auto key =
        (static_cast<std::uint64_t>(j0) * 100003 + static_cast<std::uint64_t>(i0)) * 2 +
        (i1 != i0 ? 0 : 1);
    Part points{a};
    for (int k = 1; k <= edgeInner; ++k) {
      const double t = static_cast<double>(k) / (edgeInner + 1);
      const double off = 0.06 * noise(key * 64 + static_cast<std::uint64_t>(k));
      points.push_back(
          {a.X + (b.X - a.X) * t - (b.Y - a.Y) * off, a.Y + (b.Y - a.Y) * t + (b.X - a.X) * off});
    }
    points.push_back(b);
    return points;
  }
  static Part reversed(const Part& points) { return {points.rbegin(), points.rend()}; }
  static void append(Part& ring, const Part& points) {
    ring.insert(ring.end(), points.begin(), points.end() - 1);
  }

  int cells_;
};

void writeCoverage(const std::filesystem::path& path, std::int64_t total) {
  Random rng(0x636f766572ULL ^ static_cast<std::uint64_t>(total));
  // A cell ring has 4 (edgeInner + 1) + 1 points; one in ten adds an island
  // and its hole.
  const double perCell =
      4 * (CoverageGrid::edgeInner + 1) + 1 + 0.2 * (CoverageGrid::islandInner + 1);
  const int cells =
      std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(total) / perCell))));
  const CoverageGrid grid(cells);
  auto layer = newLayer(path);
  int feature = 0;
  auto add = [&](const std::vector<Part>& rings) {
    TGIS_ShapePolygon shape(nullptr, {}, false, 0, nullptr);
    int vertices = 0;
    for (const Part& ring : rings) {
      shape.AddPart();
      for (const GeoPoint& p : ring) {
        shape.AddPoint(p);
      }
      vertices += static_cast<int>(ring.size());
    }
    TGIS_Shape* added = layer->AddShape(&shape, false);
    setFields(*added, rng, feature++, vertices);
  };
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      if (grid.HasIsland(i, j)) {
        const Part island = grid.Island(i, j);
        add({grid.Cell(i, j), Part(island.rbegin(), island.rend())});
        add({island});
      } else {
        add({grid.Cell(i, j)});
      }
    }
  }
  layer->SaveAll();
}

// Slivers: long thin strips side by side, slanted at 45 degrees, each
// sharing its long sides with its neighbours, every long side with a few
// vertices wiggled across it; 13 points per ring (six on each long side and
// the closing one). Every boundary's box holds thousands of others.
constexpr int sliverSidePoints = 6;
constexpr double sliverWidth = 1.0;
constexpr double sliverRise = 5000.0;  // and as much to the east

// The side between strips k - 1 and k, south-west to north-east.
Part sliverSide(std::int64_t k) {
  Part side;
  for (int v = 0; v < sliverSidePoints; ++v) {
    const std::uint64_t key = static_cast<std::uint64_t>(k) * 8 + static_cast<std::uint64_t>(v);
    Random rng(key * 0x9e3779b97f4a7c15ULL);
    const bool end = v == 0 || v + 1 == sliverSidePoints;
    const double along = sliverRise * v / (sliverSidePoints - 1);
    const double wiggle = end ? 0.0 : rng.Uniform(-0.3, 0.3) * sliverWidth;
    side.push_back(
        {originX + static_cast<double>(k) * sliverWidth + along + wiggle, originY + along});
  }
  return side;
}

void writeSlivers(const std::filesystem::path& path, std::int64_t total) {
  Random rng(0x736c69766572ULL ^ static_cast<std::uint64_t>(total));
  const std::int64_t slivers = std::max<std::int64_t>(1, total / (2 * sliverSidePoints + 1));
  auto layer = newLayer(path);
  Part left = sliverSide(0);
  for (std::int64_t k = 0; k < slivers; ++k) {
    const Part right = sliverSide(k + 1);
    // Clockwise: up the left side, down the right one.
    TGIS_ShapePolygon shape(nullptr, {}, false, 0, nullptr);
    shape.AddPart();
    for (const GeoPoint& p : left) shape.AddPoint(p);
    for (auto p = right.rbegin(); p != right.rend(); ++p) shape.AddPoint(*p);
    shape.AddPoint(left.front());
    TGIS_Shape* added = layer->AddShape(&shape, false);
    setFields(*added, rng, static_cast<int>(k), 2 * sliverSidePoints + 1);
    left = right;
  }
  layer->SaveAll();
}

bool parseSize(const std::string& text, std::int64_t& out) {
  if (text.empty()) {
    return false;
  }
  std::int64_t scale = 1;
  std::string digits = text;
  const char last = digits.back();
  if (last == 'k' || last == 'K') {
    scale = 1000;
    digits.pop_back();
  } else if (last == 'm' || last == 'M') {
    scale = 1000000;
    digits.pop_back();
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
      digits.size() > 9) {
    return false;
  }
  out = std::stoll(digits) * scale;
  return out >= 4;
}

}  // namespace
}  // namespace curvista

int main(int argc, char** argv) {
  using namespace curvista;
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: gen_layers DIR SIZE...   (SIZE: total vertices, e.g. 100k 1M 5M)\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  try {
    std::filesystem::create_directories(dir);
    for (int i = 2; i < argc; ++i) {
      std::int64_t total = 0;
      if (!parseSize(argv[i], total)) {
        std::fprintf(stderr, "gen_layers: bad size \"%s\"\n", argv[i]);
        return 2;
      }
      writeLines(dir / ("lines_" + std::string(argv[i]) + ".shp"), total);
      writePolygons(dir / ("polys_" + std::string(argv[i]) + ".shp"), total, false);
      writePolygons(dir / ("acute_" + std::string(argv[i]) + ".shp"), total, true);
      writeCoverage(dir / ("coverage_" + std::string(argv[i]) + ".shp"), total);
      writeSlivers(dir / ("slivers_" + std::string(argv[i]) + ".shp"), total);
      std::printf("%s: lines_%s.shp polys_%s.shp acute_%s.shp coverage_%s.shp slivers_%s.shp\n",
                  dir.string().c_str(), argv[i], argv[i], argv[i], argv[i], argv[i]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_layers: %s\n", e.what());
    return 1;
  }
  return 0;
}
