// curvista-cli --coverage on a grid coverage written by the test, judged by
// GEOS through GDAL (bench/coverage_check.py), and the same bytes for any
// thread count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "CliPath.h"
#include "CoverageFixtures.h"
#include "FileBytes.h"
#include "JobFixtures.h"

namespace curvista {
namespace {

using namespace curvista::testing;

const std::string checker = std::string(CURVISTA_SOURCE_DIR) + "/bench/coverage_check.py";

FixtureLayer gridLayer(int cells) {
  const coverage_fixtures::Grid grid(cells, 5);
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = {{"id", 'N', 6, 0}};
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      Ring ring;
      // Shapefile outer rings run clockwise.
      const std::vector<GeoPoint> cell = grid.Cell(i, j);
      for (auto p = cell.rbegin(); p != cell.rend(); ++p) {
        ring.push_back({p->X, p->Y});
      }
      layer.records.push_back({{ring}, {std::to_string(j * cells + i)}});
    }
  }
  return layer;
}

// Every vertex of every feature as GDAL reads it: one line per vertex,
// "feature part x y z m" (17 digits; z and m 0 where there are none).
const char* const vertexDump = R"(
import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
layer = ds.GetLayer(0)
print(ogr.GeometryTypeToName(layer.GetGeomType()))
for f, feat in enumerate(layer):
    geom = feat.GetGeometryRef()
    parts = [geom] if geom.GetGeometryCount() == 0 else [geom.GetGeometryRef(i) for i in range(geom.GetGeometryCount())]
    for p, part in enumerate(parts):
        for i in range(part.GetPointCount()):
            x, y, z, m = part.GetPointZM(i)
            print("%d %d %.17g %.17g %.17g %.17g" % (f, p, x, y, z or 0, m or 0))
)";

struct DumpedVertex {
  int feature = 0;
  int part = 0;
  double x = 0, y = 0, z = 0, m = 0;
};

struct Dumped {
  std::string type;
  std::vector<DumpedVertex> vertices;
};

Dumped dumpVertices(const std::string& path) {
  const ChildResult r = RunChild({"/usr/bin/python3", "-c", vertexDump, path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Dumped d;
  std::istringstream lines(r.out);
  std::getline(lines, d.type);
  for (DumpedVertex v; lines >> v.feature >> v.part >> v.x >> v.y >> v.z >> v.m;) {
    d.vertices.push_back(v);
  }
  return d;
}

double zOf(double x, double y) {
  return 2 * x + 3 * y + 7;
}
double mOf(double x, double y) {
  return -x + 0.5 * y;
}

// A layer written by ogr2ogr from WKT (a CSV of an id and the WKT).
void writeWithOgr(const fs::path& csv, const fs::path& out, const std::string& type,
                  const std::vector<std::string>& wkts) {
  std::string text = "id,WKT\n";
  for (std::size_t k = 0; k < wkts.size(); ++k) {
    text += std::to_string(k + 1) + ",\"" + wkts[k] + "\"\n";
  }
  WriteBytes(csv, text);
  const ChildResult made =
      RunChild({"/usr/bin/ogr2ogr", "-q", "-nlt", type, "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo",
                "KEEP_GEOM_COLUMNS=NO", out.string(), csv.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
}

// What a measured coverage output must hold against the same run in 2D: the
// same X and Y, vertex for vertex and digit for digit; the same Z and M at
// every point two features hold; Z and M affine in X and Y as the input's
// (measured: whether it has M).
void expectSharedMeasures(const Dumped& kept, const Dumped& flat, bool measured,
                          std::size_t sharedAtLeast) {
  ASSERT_EQ(kept.vertices.size(), flat.vertices.size());
  std::map<std::pair<double, double>, std::pair<int, DumpedVertex>> seen;
  std::size_t shared = 0;
  for (std::size_t k = 0; k < kept.vertices.size(); ++k) {
    const DumpedVertex& v = kept.vertices[k];
    EXPECT_EQ(v.feature, flat.vertices[k].feature);
    EXPECT_EQ(v.x, flat.vertices[k].x) << k;
    EXPECT_EQ(v.y, flat.vertices[k].y) << k;
    EXPECT_NEAR(v.z, zOf(v.x, v.y), 1e-9 * (1 + std::fabs(v.z))) << v.x << " " << v.y;
    if (measured) {
      EXPECT_NEAR(v.m, mOf(v.x, v.y), 1e-9 * (1 + std::fabs(v.m))) << v.x << " " << v.y;
    }
    const auto [at, fresh] = seen.try_emplace({v.x, v.y}, v.feature, v);
    if (!fresh && at->second.first != v.feature) {
      ++shared;
      EXPECT_EQ(at->second.second.z, v.z) << v.x << " " << v.y;
      EXPECT_EQ(at->second.second.m, v.m) << v.x << " " << v.y;
    }
  }
  EXPECT_GE(shared, sharedAtLeast);
}

std::string zmText(const std::vector<GeoPoint>& points, bool withM) {
  std::ostringstream text;
  text.precision(17);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const GeoPoint p = points[k];
    text << (k ? "," : "") << p.X << ' ' << p.Y << ' ' << zOf(p.X, p.Y);
    if (withM) text << ' ' << mOf(p.X, p.Y);
  }
  return text.str();
}

class CoverageCli : public ::testing::Test {
 protected:
  ChildResult run(const std::vector<std::string>& args, const std::string& program = CliPath()) {
    return RunProgram(program, args);
  }

  // The judge's fields for output against input: label, polygons, overlaps
  // in/out, holes in/out, new gaps, kept, invalid in/new, new overlaps,
  // seam ratio.
  std::vector<std::string> judge(const std::string& input, const std::string& output) {
    const ChildResult judged = run({checker, input, output}, "/usr/bin/python3");
    EXPECT_EQ(judged.exitCode, 0) << judged.err;
    std::istringstream fields(judged.out.substr(0, judged.out.find('\n')));
    std::vector<std::string> f;
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    EXPECT_EQ(f.size(), 12u) << judged.out;
    f.resize(12, "?");
    return f;
  }

  TempDir dir;
};

TEST_F(CoverageCli, NeighboursStaySeamlessAndThreadsDoNotChangeABit) {
  WriteShapefile(dir / "grid.shp", gridLayer(4));
  for (const std::string degree : {"1", "3"}) {
    SCOPED_TRACE("degree " + degree);
    std::string first[3];
    for (const std::string threads : {"1", "3", "8"}) {
      const std::string out = dir / ("c" + degree + "_" + threads + ".shp");
      const ChildResult r =
          run({"--coverage", "-d", degree, "--threads", threads, "-o", out, dir / "grid.shp"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.out.find("Obiekty: 16"), std::string::npos) << r.out;
      const std::string base = out.substr(0, out.size() - 4);
      const std::string bytes[3] = {ReadBytes(out), ReadBytes(base + ".shx"),
                                    ReadBytes(base + ".dbf")};
      if (threads == "1") {
        for (int k = 0; k < 3; ++k) first[k] = bytes[k];
        const std::vector<std::string> f = judge(dir / "grid.shp", out);
        EXPECT_EQ(f[1], "16");
        EXPECT_EQ(f[3], "0") << "overlapping neighbours";
        EXPECT_EQ(f[6], "0") << "new gaps";
        EXPECT_EQ(f[9], "0") << "polygons made invalid";
        EXPECT_GT(std::stod(f[7]), 0.99) << "shared boundary kept";
        EXPECT_EQ(f[11], "1.000") << "every seam point for point";
      } else {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bytes[k], first[k]) << "file " << k;
      }
    }
  }
}

TEST_F(CoverageCli, WithoutTheOptionTheSameLayerComesOutAsBefore) {
  // The plain job on the same grid opens the seams, which the judge sees:
  // the option is what makes the difference.
  WriteShapefile(dir / "grid.shp", gridLayer(3));
  const std::string out = dir / "plain.shp";
  ASSERT_EQ(run({"-q", "-d", "2", "-o", out, dir / "grid.shp"}).exitCode, 0);
  const std::vector<std::string> f = judge(dir / "grid.shp", out);
  EXPECT_NE(f[3], "0");
  EXPECT_EQ(f[10], f[3]) << "every overlap is new";
  EXPECT_GT(std::stod(f[11]), 1.1) << "split seams";
}

TEST_F(CoverageCli, CrossingOutlinesAreCountedInTheSummary) {
  // The third polygon lies across the boundary the first two share: their
  // outlines cross in the input already, and the output keeps the crossing.
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = {{"id", 'N', 6, 0}};
  layer.records.push_back({{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, {"1"}});
  layer.records.push_back({{{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}}, {"2"}});
  layer.records.push_back({{{{5, 5.5}, {5, 15.5}, {15, 15.5}, {15, 5.5}, {5, 5.5}}}, {"3"}});
  WriteShapefile(dir / "across.shp", layer);
  const ChildResult r = run({"--coverage", "-d", "3", dir / "across.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("przecięcia między granicami: "), std::string::npos) << r.out;
  const ChildResult quiet = run({"--coverage", "-q", "--overwrite", "-d", "3", dir / "across.shp"});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  // A seamless grid reports none, and neither does a short edge beside a
  // long one at a node, whose first smoothing crossed the neighbour's
  // outline: it is smoothed again on the arc, and the judge finds it clean.
  WriteShapefile(dir / "grid.shp", gridLayer(2));
  const ChildResult grid = run({"--coverage", "-d", "3", dir / "grid.shp"});
  ASSERT_EQ(grid.exitCode, 0) << grid.err;
  EXPECT_EQ(grid.out.find("przecięcia"), std::string::npos) << grid.out;
  FixtureLayer pair;
  pair.shapeType = 5;
  pair.fields = {{"id", 'N', 6, 0}};
  pair.records.push_back({{{{-100, 0.001}, {0, 0}, {0, -50}, {-100, -50}, {-100, 0.001}}}, {"1"}});
  pair.records.push_back({{{{0, 0}, {0.01, 0}, {100, 0}, {100, -50}, {0, -50}, {0, 0}}}, {"2"}});
  WriteShapefile(dir / "pair.shp", pair);
  const fs::path out = dir / "pair_smoothed.shp";
  const ChildResult mended = run({"--coverage", "-d", "3", "-o", out, dir / "pair.shp"});
  ASSERT_EQ(mended.exitCode, 0) << mended.err;
  EXPECT_EQ(mended.out.find("przecięcia"), std::string::npos) << mended.out;
  const std::vector<std::string> f = judge(dir / "pair.shp", out);
  EXPECT_EQ(f[3], "0") << "overlapping neighbours";
  EXPECT_EQ(f[6], "0") << "new gaps";
  EXPECT_EQ(f[9], "0") << "polygons made invalid";
  EXPECT_EQ(f[11], "1.000") << "the seam point for point";
}

TEST_F(CoverageCli, LineNetworkKeepsItsJunctionsAndCountsTheCrossingsItHad) {
  // Roads with T-junctions on segments and on vertices, a shared stretch and
  // a three-way node; then a second layer whose two lines cross where
  // neither has a vertex, in the input already.
  FixtureLayer roads;
  roads.shapeType = 3;
  roads.fields = {{"id", 'N', 6, 0}};
  roads.records.push_back({{{{0, 0}, {4, 1}, {8, -1}, {12, 1}, {16, 0}}}, {"1"}});
  roads.records.push_back({{{{10, 0}, {11, 4}, {9, 8}, {10, 12}}}, {"2"}});
  roads.records.push_back({{{{8, -1}, {7, -5}, {9, -9}}}, {"3"}});
  roads.records.push_back({{{{16, 0}, {12, 1}, {13, 6}, {20, 5}}}, {"4"}});
  roads.records.push_back({{{{10, 12}, {5, 13}}, {{10, 12}, {15, 14}}}, {"5"}});
  WriteShapefile(dir / "roads.shp", roads);
  const fs::path out = dir / "roads_smoothed.shp";
  const ChildResult r = run({"--coverage", "-d", "3", "-o", out, dir / "roads.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("przecięcia"), std::string::npos) << r.out;
  const ChildResult judged =
      run({std::string(CURVISTA_SOURCE_DIR) + "/bench/network_check.py", dir / "roads.shp", out},
          "/usr/bin/python3");
  ASSERT_EQ(judged.exitCode, 0) << judged.err;
  // lines, junctions, detached, moved ends, new contacts, new overlaps,
  // complex inputs, new self-crossings
  EXPECT_EQ(judged.out, "network\t6\t10\t0\t0\t0\t0\t0\t0\n");

  FixtureLayer across;
  across.shapeType = 3;
  across.fields = {{"id", 'N', 6, 0}};
  across.records.push_back({{{{0, 0}, {4, 1}, {8, -1.5}, {12, 1}, {16, 0}}}, {"1"}});
  across.records.push_back({{{{9, -6}, {11, -2}, {9.5, 2}, {10.5, 6}}}, {"2"}});
  WriteShapefile(dir / "across.shp", across);
  const ChildResult crossing = run({"--coverage", "-d", "2", dir / "across.shp"});
  ASSERT_EQ(crossing.exitCode, 0) << crossing.err;
  EXPECT_NE(crossing.out.find("przecięcia między liniami: "), std::string::npos) << crossing.out;
}

TEST_F(CoverageCli, PolygonZMShapefileKeepsOneBoundaryInXYZMForBothNeighbours) {
  const coverage_fixtures::Grid grid(3, 4);
  std::vector<std::string> cells;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      std::vector<GeoPoint> ring = grid.Cell(i, j);
      std::reverse(ring.begin(), ring.end());  // shapefile outer rings run clockwise
      cells.push_back("POLYGON ZM ((" + zmText(ring, true) + "))");
    }
  }
  writeWithOgr(dir / "cells.csv", dir / "cells.shp", "POLYGONZM", cells);
  for (const std::string degree : {"1", "3"}) {
    SCOPED_TRACE("degree " + degree);
    const std::string kept = dir / ("kept" + degree + ".shp");
    const std::string flat = dir / ("flat" + degree + ".shp");
    const ChildResult r =
        run({"--coverage", "-d", degree, "--threads", "3", "-o", kept, dir / "cells.shp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Z"), std::string::npos) << "no note of Z and M dropped: " << r.err;
    EXPECT_EQ(r.out.find("różnych Z/M"), std::string::npos) << r.out;
    ASSERT_EQ(
        run({"-q", "--coverage", "--2d", "-d", degree, "-o", flat, dir / "cells.shp"}).exitCode, 0);
    const Dumped out = dumpVertices(kept);
    EXPECT_EQ(out.type, "3D Measured Polygon");
    // Twelve inner edges of 4 + 2 points, each between two cells.
    expectSharedMeasures(out, dumpVertices(flat), true, 12 * 6);
    // Where four cells meet, the input's Z and M, exactly.
    const GeoPoint node = grid.Cell(1, 1).front();
    int seen = 0;
    for (const DumpedVertex& v : out.vertices) {
      if (v.x == node.X && v.y == node.Y) {
        ++seen;
        EXPECT_EQ(v.z, zOf(node.X, node.Y));
        EXPECT_EQ(v.m, mOf(node.X, node.Y));
      }
    }
    EXPECT_GE(seen, 4);
  }
}

TEST_F(CoverageCli, LineStringZGeoPackageSharesStretchesInZAndCountsDisagreements) {
  // A T-junction on a segment, a stretch two roads walk in opposite
  // directions, and a road ending on another's inner vertex.
  const std::vector<std::vector<GeoPoint>> roads = {
      {{0, 0}, {4, 1}, {8, -1}, {12, 1}, {16, 0}},
      {{10, 0}, {11, 4}, {9, 8}, {10, 12}},
      {{22, 5}, {12, 1}, {8, -1}, {4, 1}, {1, 6}},
      {{8, -1}, {9, -5}, {7, -9}},
  };
  std::vector<std::string> wkts;
  for (const auto& road : roads) wkts.push_back("LINESTRING Z (" + zmText(road, false) + ")");
  writeWithOgr(dir / "roads.csv", dir / "roads.gpkg", "LINESTRINGZ", wkts);
  const std::string kept = dir / "kept.gpkg";
  const std::string flat = dir / "flat.gpkg";
  const ChildResult r = run({"--coverage", "-d", "3", "-o", kept, dir / "roads.gpkg"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("różnych Z/M"), std::string::npos) << r.out;
  ASSERT_EQ(run({"-q", "--coverage", "--2d", "-d", "3", "-o", flat, dir / "roads.gpkg"}).exitCode,
            0);
  const Dumped out = dumpVertices(kept);
  EXPECT_EQ(out.type, "3D Line String");
  expectSharedMeasures(out, dumpVertices(flat), false, 8);
  // Every road's ends keep their input Z.
  for (std::size_t k = 0; k < roads.size(); ++k) {
    for (const GeoPoint end : {roads[k].front(), roads[k].back()}) {
      bool found = false;
      for (const DumpedVertex& v : out.vertices) {
        if (v.feature == static_cast<int>(k) && v.x == end.X && v.y == end.Y) {
          found = true;
          EXPECT_EQ(v.z, zOf(end.X, end.Y));
        }
      }
      EXPECT_TRUE(found) << "road " << k << " lost its end " << end.X << " " << end.Y;
    }
  }

  // Two roads crossing at a vertex both hold, with other Z there: the
  // first road's is taken for both, and the summary says so.
  writeWithOgr(dir / "two.csv", dir / "two.gpkg", "LINESTRINGZ",
               {"LINESTRING Z (0 0 1,4 2 5,8 0 1)", "LINESTRING Z (4 -3 2,4 2 9,4 8 2)"});
  const std::string twoOut = dir / "two_.gpkg";
  const ChildResult two = run({"--coverage", "-d", "2", "-o", twoOut, dir / "two.gpkg"});
  ASSERT_EQ(two.exitCode, 0) << two.err;
  EXPECT_NE(two.out.find("wierzchołki o różnych Z/M: 1 (przyjęto pierwsze)"), std::string::npos)
      << two.out;
  int atNode = 0;
  for (const DumpedVertex& v : dumpVertices(twoOut).vertices) {
    if (v.x == 4 && v.y == 2) {
      ++atNode;
      EXPECT_EQ(v.z, 5);
    }
  }
  EXPECT_EQ(atNode, 2);
}

}  // namespace
}  // namespace curvista
