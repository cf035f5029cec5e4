// curvista-cli on layers in formats other than shapefiles, read and written
// through GDAL: the fixtures are made with ogr2ogr from shapefiles of our own
// writer, and every result is read back through GDAL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliPath.h"
#include "FileBytes.h"
#include "JobFixtures.h"

namespace curvista {
namespace {

using namespace curvista::testing;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The plain layers with a line that turns once more and a polygon of two
// parts, which every format must keep as they are.
FixtureLayer lines() {
  FixtureLayer layer = AllKindsLines();
  layer.records[0].parts[0].push_back({3, 14});
  return layer;
}

FixtureLayer polygons() {
  FixtureLayer layer = AllKindsPolygons();
  layer.records[1].parts.push_back(Square(30, 0, 3, true));
  return layer;
}

// The features' geometries in a form that does not depend on what a format
// may change without changing the geometry: the order of features (a
// spatial index sorts them), of parts, and a ring's start and direction
// (shapefile writers orient rings), and whether a single line or polygon
// is wrapped as a multi-geometry (a layer of multi-geometries wraps all).
std::vector<std::pair<std::string, std::vector<Ring>>> canonical(const OgrLayer& layer) {
  std::vector<std::pair<std::string, std::vector<Ring>>> features;
  for (const OgrLayer::Feature& feature : layer.features) {
    std::vector<Ring> parts = feature.parts;
    for (Ring& part : parts) {
      // A ring repeats its first vertex at the end. The repeat has to go before the rotation: A B
      // C A turned to start at B would give B C A A, while the same ring stored from B is B C A B,
      // and the two would differ.
      const bool closed = part.size() > 1 && part.front() == part.back();
      if (closed) part.pop_back();
      Ring reversed(part.rbegin(), part.rend());
      if (closed) {
        // Vertices compare by X, then Y, so each ring is turned to start at its leftmost vertex,
        // the lowest of those on a tie: (10,0) (10,10) (0,10) (0,0) becomes (0,0) (10,0) (10,10)
        // (0,10). The reversed copy is turned separately, because its smallest vertex sits at
        // another index.
        std::rotate(part.begin(), std::min_element(part.begin(), part.end()), part.end());
        std::rotate(reversed.begin(), std::min_element(reversed.begin(), reversed.end()),
                    reversed.end());
      }
      // Of the two directions, the lexicographically smaller stands for both. Open lines skip the
      // rotation but not this step, so a line and its reverse also compare equal.
      part = std::min(part, reversed);
    }
    std::sort(parts.begin(), parts.end());
    std::string type = feature.geometryType;
    if (type.rfind("MULTI", 0) == 0) type = type.substr(5);
    features.emplace_back(type, std::move(parts));
  }
  // Features sort by type and then by their vertices. Nothing is merged, so a duplicated or lost
  // feature still makes two layers differ.
  std::sort(features.begin(), features.end());
  return features;
}

// GoogleTest builds a new fixture for each test, so each works in its own folder and can reuse
// names such as l.shp or o.gpkg.
class GdalFormats : public ::testing::Test {
 protected:
  ChildResult run(const std::string& program, const std::vector<std::string>& args) {
    return RunProgram(program, args);
  }
  ChildResult cli(const std::vector<std::string>& args) { return run(CliPath(), args); }
  // ogr2ogr from one of our shapefiles into another format.
  void convert(const std::string& from, const std::string& to,
               std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-q"};
    // ogr2ogr takes the destination before the source, the reverse of convert's own parameters;
    // the extra options go ahead of both.
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(to);
    args.push_back(from);
    const ChildResult r = run("/usr/bin/ogr2ogr", args);
    // ASSERT_EQ leaves convert only. The calling test has the failure recorded but carries on, so
    // an error in a later step may stem from here.
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
};

// The geometry of every feature, as GDAL reads it, is what our own
// shapefile path writes for the same layer: formats change nothing of the
// smoothing.
TEST_F(GdalFormats, EveryFormatGivesTheCoordinatesOfTheShapefilePath) {
  struct Case {
    const char* name;
    FixtureLayer layer;
    const char* from;  // extension of the converted input
    const char* to;    // extension of the output
  };
  const std::vector<Case> cases = {
      {"gpkg to gpkg, lines", lines(), ".gpkg", ".gpkg"},
      {"gpkg to gpkg, polygons", polygons(), ".gpkg", ".gpkg"},
      {"geojson to fgb, lines", lines(), ".geojson", ".fgb"},
      {"geojson to gpkg, polygons", polygons(), ".geojson", ".gpkg"},
      {"shp through GDAL to gpkg", polygons(), ".shp", ".gpkg"},
      {"gpkg to shp through GDAL", lines(), ".gpkg", ".shp"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one folder, so the counter gives each its own file names: c0.shp,
    // c0_own.shp, c0_in.gpkg, c0_gdal.gpkg, then c1 and so on.
    const std::string stem = "c" + std::to_string(n++);
    WriteShapefile(dir / (stem + ".shp"), c.layer);
    ASSERT_EQ(
        cli({"-q", "-d", "3", "-o", dir / (stem + "_own.shp"), dir / (stem + ".shp")}).exitCode, 0);
    std::string input = dir / (stem + ".shp");
    if (std::string(c.from) != ".shp") {
      input = dir / (stem + "_in" + c.from);
      convert(dir / (stem + ".shp"), input);
    }
    const std::string output = dir / (stem + "_gdal" + c.to);
    const ChildResult r = cli({"-q", "-d", "3", "-o", output, input});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const OgrLayer own = ReadWithOgr(dir / (stem + "_own.shp"));
    const OgrLayer gdal = ReadWithOgr(output);
    ASSERT_TRUE(gdal.opened);
    EXPECT_TRUE(gdal.messages.empty()) << gdal.messages.front();
    EXPECT_EQ(gdal.features.size(), own.features.size());
    // The vertices are compared as doubles with no tolerance, so a difference in the last bit
    // fails.
    EXPECT_EQ(canonical(gdal), canonical(own));
  }
}

// Stricter than the canonical comparison: raw bytes also fix the record order, the ring order,
// each ring's start and direction, and the header. Only the .shp is compared, not its .shx or
// .dbf.
TEST_F(GdalFormats, AShapefileWrittenThroughGdalIsByteIdenticalToOurOwn) {
  WriteShapefile(dir / "p.shp", polygons());
  convert(dir / "p.shp", dir / "p.gpkg");
  ASSERT_EQ(cli({"-q", "-d", "2", "-o", dir / "own.shp", dir / "p.shp"}).exitCode, 0);
  const ChildResult r = cli({"-q", "-d", "2", "-o", dir / "gdal.shp", dir / "p.gpkg"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "own.shp"), ReadBytes(dir / "gdal.shp"));
}

TEST_F(GdalFormats, FieldsKeepTheirNamesTypesAndValuesAndTheCrsIsKept) {
  // A GeoPackage with what a shapefile cannot hold: a long name with a
  // dash, a 64-bit integer.
  const std::string geojson = dir / "f.geojson";
  WriteBytes(
      geojson,
      R"({"type":"FeatureCollection","crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::2180"}},
"features":[{"type":"Feature","properties":{"ISO3166-1":"PL-MZ","population_total":9007199254740993},
"geometry":{"type":"LineString","coordinates":[[0,0],[10,0],[10,10]]}}]})");
  convert(geojson, dir / "f.gpkg", {"-nln", "rivers"});
  ASSERT_EQ(cli({"-q", "--keep-attributes", "-o", dir / "kept.gpkg", dir / "f.gpkg"}).exitCode, 0);
  ASSERT_EQ(cli({"-q", "--no-attributes", "-o", dir / "empty.gpkg", dir / "f.gpkg"}).exitCode, 0);
  // Values are kept by default.
  ASSERT_EQ(cli({"-q", "-o", dir / "default.gpkg", dir / "f.gpkg"}).exitCode, 0);
  EXPECT_TRUE(contains(run("/usr/bin/ogrinfo", {"-al", "-q", dir / "default.gpkg"}).out,
                       "ISO3166-1 (String) = PL-MZ"));
  const ChildResult info = run("/usr/bin/ogrinfo", {"-al", "-q", dir / "kept.gpkg"});
  EXPECT_TRUE(contains(info.out, "ISO3166-1 (String) = PL-MZ")) << info.out;
  EXPECT_TRUE(contains(info.out, "population_total (Integer64) = 9007199254740993")) << info.out;
  EXPECT_TRUE(contains(info.out, "Layer name: rivers")) << info.out;
  const ChildResult nulls = run("/usr/bin/ogrinfo", {"-al", "-q", dir / "empty.gpkg"});
  EXPECT_TRUE(contains(nulls.out, "ISO3166-1 (String) = (null)")) << nulls.out;
  const ChildResult srs = run("/usr/bin/ogrinfo", {"-so", "-al", dir / "kept.gpkg"});
  EXPECT_TRUE(contains(srs.out, "ID[\"EPSG\",2180]")) << srs.out;
}

TEST_F(GdalFormats, LayersDriversAndExistingOutputsAreCheckedBeforeAnythingIsWritten) {
  WriteShapefile(dir / "l.shp", lines());
  WriteShapefile(dir / "p.shp", polygons());
  convert(dir / "l.shp", dir / "two.gpkg", {"-nln", "rzeki"});
  convert(dir / "p.shp", dir / "two.gpkg", {"-update", "-nln", "jeziora"});

  const ChildResult several = cli({"-q", "-o", dir / "o.gpkg", dir / "two.gpkg"});
  EXPECT_EQ(several.exitCode, 1);
  EXPECT_TRUE(contains(several.err, "rzeki") && contains(several.err, "jeziora")) << several.err;
  const ChildResult missing = cli({"-q", "-l", "drogi", "-o", dir / "o.gpkg", dir / "two.gpkg"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(contains(missing.err, "drogi")) << missing.err;
  const ChildResult badDriver =
      cli({"-q", "-of", "NoSuchDriver", "-o", dir / "o.x", dir / "two.gpkg"});
  EXPECT_EQ(badDriver.exitCode, 2);
  EXPECT_TRUE(contains(badDriver.err, "NoSuchDriver")) << badDriver.err;
  EXPECT_FALSE(fs::exists(dir / "o.gpkg"));

  const ChildResult picked = cli({"-q", "-l", "jeziora", "-o", dir / "o.gpkg", dir / "two.gpkg"});
  ASSERT_EQ(picked.exitCode, 0) << picked.err;
  // A shapefile layer says Polygon and yet holds multi-polygons, and so
  // does its copy in a GeoPackage: the output says what it holds, which a
  // writer such as FlatGeobuf's insists on.
  ASSERT_EQ(cli({"-q", "-o", dir / "fromshp.gpkg", dir / "p.shp"}).exitCode, 0);
  EXPECT_EQ(ReadWithOgr(dir / "fromshp.gpkg").geometryType, "MULTI POLYGON");
  EXPECT_EQ(ReadWithOgr(dir / "o.gpkg").geometryType, "MULTI POLYGON");
  const ChildResult fgb = cli({"-q", "-l", "jeziora", "-o", dir / "o.fgb", dir / "two.gpkg"});
  ASSERT_EQ(fgb.exitCode, 0) << fgb.err;
  EXPECT_EQ(ReadWithOgr(dir / "o.fgb").features.size(), 2u);
  const std::string before = ReadBytes(dir / "o.gpkg");
  const ChildResult again = cli({"-q", "-l", "rzeki", "-o", dir / "o.gpkg", dir / "two.gpkg"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(contains(again.err, "--overwrite")) << again.err;
  EXPECT_EQ(ReadBytes(dir / "o.gpkg"), before);
  const ChildResult replaced = cli(
      {"-q", "--overwrite", "-l", "rzeki", "-of", "GPKG", "-o", dir / "o.gpkg", dir / "two.gpkg"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  // The layer of that name is added or replaced; the others stay, as with
  // ogr2ogr -overwrite.
  for (int round = 0; round < 2; ++round) {
    const ChildResult layers = run("/usr/bin/ogrinfo", {"-q", dir / "o.gpkg"});
    EXPECT_TRUE(contains(layers.out, "jeziora (Multi Polygon)")) << layers.out;
    EXPECT_TRUE(contains(layers.out, "rzeki (Multi Line String)")) << layers.out;
    EXPECT_EQ(std::count(layers.out.begin(), layers.out.end(), '\n'), 2) << layers.out;
    ASSERT_EQ(
        cli({"-q", "--overwrite", "-l", "rzeki", "-o", dir / "o.gpkg", dir / "two.gpkg"}).exitCode,
        0);
  }
  // Nothing of the run's own staging is left beside the output.
  for (const std::string& name : entries())
    EXPECT_EQ(name.find(".curvista-"), std::string::npos) << name;
}

TEST_F(GdalFormats, TheDefaultOutputKeepsTheInputsFormat) {
  WriteShapefile(dir / "l.shp", lines());
  convert(dir / "l.shp", dir / "l.geojson");
  const ChildResult r = cli({"-q", dir / "l.geojson"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // No -o was given: the name comes from the input, with an underscore before the extension, so
  // l.geojson gives l_.geojson.
  const OgrLayer out = ReadWithOgr(dir / "l_.geojson");
  EXPECT_TRUE(out.opened);
  EXPECT_EQ(out.features.size(), 2u);
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

// Every vertex of every feature of a layer as "x y z m" lines, read by GDAL.
const char* kVerticesScript = R"PY(
import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
layer = ds.GetLayer(0)
print("TYPE", ogr.GeometryTypeToName(layer.GetGeomType()))
for feature in layer:
    g = feature.GetGeometryRef()
    stack = [g]
    while stack:
        g = stack.pop(0)
        if g.GetGeometryCount() > 0:
            stack = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())] + stack
            continue
        for i in range(g.GetPointCount()):
            print("%.17g %.17g %.17g %.17g" % (g.GetX(i), g.GetY(i), g.GetZ(i), g.GetM(i)))
)PY";

struct Vertex {
  double x, y, z, m;
};

TEST_F(GdalFormats, ZAndMAreSmoothedWithTheWeightsOfXAndY) {
  // A contour at a constant height, and a line whose M is its X along a
  // straight first stretch.
  WriteBytes(
      dir / "zm.csv",
      "id,WKT\n"
      "1,\"LINESTRING ZM (0 0 100 0, 10 0 100 10, 10 10 100 20, 20 10 100 30, 20 20 100 40)\"\n"
      "2,\"LINESTRING ZM (0 0 5 0, 100 0 15 100, 100 50 25 150, 0 80 35 300)\"\n");
  convert(dir / "zm.csv", dir / "zm.gpkg",
          {"-nlt", "LINESTRINGZM", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO",
           "-nln", "contours"});
  auto vertices = [&](const std::string& path, std::string& type) {
    const ChildResult r = run("/usr/bin/python3", {"-c", kVerticesScript, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Vertex> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("TYPE ", 0) == 0) {
        type = line.substr(5);
        continue;
      }
      Vertex v{};
      std::istringstream(line) >> v.x >> v.y >> v.z >> v.m;
      out.push_back(v);
    }
    return out;
  };

  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    const std::string d = std::to_string(degree);
    const ChildResult kept =
        cli({"-q", "--overwrite", "-d", d, "--keep-zm", "-o", dir / "kept.gpkg", dir / "zm.gpkg"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    const ChildResult flat =
        cli({"-q", "--overwrite", "-d", d, "--2d", "-o", dir / "flat.gpkg", dir / "zm.gpkg"});
    ASSERT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_TRUE(contains(flat.err, "--2d")) << "no note that Z and M were dropped";

    std::string keptType, flatType;
    const std::vector<Vertex> withZM = vertices(dir / "kept.gpkg", keptType);
    const std::vector<Vertex> without = vertices(dir / "flat.gpkg", flatType);
    EXPECT_EQ(keptType, "3D Measured Line String");
    EXPECT_EQ(flatType, "Line String");
    ASSERT_EQ(withZM.size(), without.size());
    size_t onStretch = 0;
    for (size_t i = 0; i < withZM.size(); ++i) {
      // X and Y are those of the 2D smoothing, bit for bit.
      EXPECT_EQ(withZM[i].x, without[i].x);
      EXPECT_EQ(withZM[i].y, without[i].y);
    }
    // The first feature's vertices come first; its Z never leaves 100.
    size_t i = 0;
    for (; i < withZM.size() && !(withZM[i].x == 20 && withZM[i].y == 20); ++i)
      EXPECT_NEAR(withZM[i].z, 100.0, 1e-9) << "vertex " << i;
    for (++i; i < withZM.size(); ++i) {
      if (withZM[i].y == 0.0) {
        EXPECT_NEAR(withZM[i].m, withZM[i].x, 1e-9) << "vertex " << i;
        ++onStretch;
      }
    }
    EXPECT_GE(onStretch, 2u);
  }
}

TEST_F(GdalFormats, AShapefileWithZKeepsItsTypeAndTheCoordinatesOfOurOwnPath) {
  WriteBytes(dir / "z.csv",
             "id,WKT\n"
             "1,\"POLYGON Z ((0 0 1, 0 10 2, 10 10 3, 10 0 4, 0 0 1))\"\n");
  convert(dir / "z.csv", dir / "z.shp",
          {"-nlt", "POLYGONZ", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
  const ChildResult kept =
      cli({"-q", "-d", "3", "--keep-zm", "-o", dir / "kept.shp", dir / "z.shp"});
  ASSERT_EQ(kept.exitCode, 0) << kept.err;
  const ChildResult flat = cli({"-q", "-d", "3", "--2d", "-o", dir / "flat.shp", dir / "z.shp"});
  ASSERT_EQ(flat.exitCode, 0) << flat.err;
  EXPECT_TRUE(contains(flat.err, "--2d"));
  const std::string keptBytes = ReadBytes(dir / "kept.shp");
  const std::string flatBytes = ReadBytes(dir / "flat.shp");
  ASSERT_GE(keptBytes.size(), 100u);
  ASSERT_GE(flatBytes.size(), 100u);
  EXPECT_EQ(static_cast<unsigned char>(keptBytes[32]), 15) << "PolygonZ";
  EXPECT_EQ(static_cast<unsigned char>(flatBytes[32]), 5) << "Polygon";
  EXPECT_EQ(canonical(ReadWithOgr(dir / "kept.shp")), canonical(ReadWithOgr(dir / "flat.shp")));
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

TEST_F(GdalFormats, CurvesAreLinearisedWithANoteAndPointsAreRefused) {
  WriteBytes(dir / "c.csv",
             "id,WKT\n"
             "1,\"COMPOUNDCURVE(CIRCULARSTRING(0 0,10 10,20 0),(20 0,30 5))\"\n");
  convert(
      dir / "c.csv", dir / "c.gpkg",
      {"-nlt", "COMPOUNDCURVE", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
  const ChildResult r = cli({"-q", "-o", dir / "c_.gpkg", dir / "c.gpkg"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The Polish word means curves: the run succeeds but tells the user that the layer held some.
  EXPECT_TRUE(contains(r.err, "krzywe")) << r.err;
  const OgrLayer out = ReadWithOgr(dir / "c_.gpkg");
  EXPECT_EQ(out.geometryType, "LINE STRING");
  ASSERT_EQ(out.features.size(), 1u);
  // The arc became many segments before it was smoothed.
  EXPECT_GT(out.features[0].parts.at(0).size(), 20u);

  WriteBytes(dir / "p.csv", "id,WKT\n1,\"POINT(1 2)\"\n");
  convert(dir / "p.csv", dir / "p.gpkg",
          {"-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
  // A point layer has nothing to smooth, so it is refused with exit code 1 and no output file. The
  // Polish text says that it was not recognised as linear or polygonal.
  const ChildResult points = cli({"-q", "-o", dir / "p_.gpkg", dir / "p.gpkg"});
  EXPECT_EQ(points.exitCode, 1);
  EXPECT_TRUE(contains(points.err, "nie została rozpoznana jako liniowa lub poligonowa"))
      << points.err;
  EXPECT_FALSE(fs::exists(dir / "p_.gpkg"));
}

}  // namespace
// Features without points give no output feature through GDAL either, and
// the summary says how many there were.
// The largest deviation on the summary's first line, or "" when there is
// none.
std::string deviationFigure(const std::string& out) {
  const std::string label = "największe odchylenie: ";
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return {};
  const std::size_t from = at + label.size();
  return out.substr(from, out.find('\n', from) - from);
}

// --deviation names the same figure whichever path reads and writes the
// layer, with one thread or with the pool, which reads a streamed source
// ahead of the shapes it finishes; without the flag no path names one.
TEST_F(GdalFormats, TheDeviationIsTheShapefilePathsWhateverTheFormats) {
  struct Case {
    const char* name;
    FixtureLayer layer;
    const char* from;  // extension of the input
    const char* to;    // extension of the output
  };
  const std::vector<Case> cases = {
      {"gpkg to gpkg, lines", lines(), ".gpkg", ".gpkg"},
      {"geojson to shp through GDAL, lines", lines(), ".geojson", ".shp"},
      {"gpkg to geojson, polygons", polygons(), ".gpkg", ".geojson"},
      {"shp to geojson, polygons", polygons(), ".shp", ".geojson"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string stem = "d" + std::to_string(n++);
    WriteShapefile(dir / (stem + ".shp"), c.layer);
    std::string input = dir / (stem + ".shp");
    if (std::string(c.from) != ".shp") {
      input = dir / (stem + "_in" + c.from);
      convert(dir / (stem + ".shp"), input);
    }
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + threads);
      const auto run = [&](const std::string& from, const std::string& to, bool measure) {
        std::vector<std::string> args = {"--overwrite", "-d", "3", "--threads", threads};
        if (measure) args.push_back("--deviation");
        args.insert(args.end(), {"-o", dir / to, from});
        const ChildResult r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
      };
      const std::string own = deviationFigure(run(dir / (stem + ".shp"), stem + "_own.shp", true));
      ASSERT_FALSE(own.empty());
      EXPECT_NE(own, "0");
      EXPECT_EQ(deviationFigure(run(input, stem + "_gdal" + c.to, true)), own);
      EXPECT_EQ(deviationFigure(run(dir / (stem + ".shp"), stem + "_own.shp", false)), "");
      EXPECT_EQ(deviationFigure(run(input, stem + "_gdal" + c.to, false)), "");
    }
  }
}

// The summary is the one job's on every path: the same lines, the same
// figures, line repairs, rings left out and stretches held to the deviation
// bound included (only the time differs).
TEST_F(GdalFormats, TheSummaryHasTheShapefilePathsLinesOnEveryFormat) {
  FixtureLayer lakes = AllKindsPolygons();
  lakes.records[0].parts.push_back({{6, 6}, {8, 6}, {6, 6}});
  const struct {
    const char* name;
    FixtureLayer layer;
    const char* figure;  // a figure the summary must hold, so that it shows the lines compared
    std::vector<std::string> options;
  } cases[] = {
      {"luki", SelfCrossingArcs(), ", naprawione linie: 1,", {}},
      {"jeziora", lakes, ", pominięte pierścienie: 1,", {}},
      {"drogi", lines(), "Obiekty: 2,", {}},
      {"trzymane", lines(), ", odcinki przytrzymane: ", {"--max-deviation", "0.05"}},
  };
  const auto withoutTime = [](std::string out) {
    const size_t at = out.find(", czas: ");
    const size_t end = at == std::string::npos ? at : out.find(" s", at);
    return at == std::string::npos || end == std::string::npos ? out : out.erase(at, end + 2 - at);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shp = dir / (std::string(c.name) + ".shp");
    WriteShapefile(shp, c.layer);
    const std::string gpkg = dir / (std::string(c.name) + ".gpkg");
    convert(shp, gpkg);
    const auto args = [&](const std::string& output, const std::string& input) {
      std::vector<std::string> all = c.options;
      all.insert(all.end(), {"-d", "2", "-o", output, input});
      return all;
    };
    const ChildResult own = cli(args(dir / (std::string(c.name) + "_own.shp"), shp));
    ASSERT_EQ(own.exitCode, 0) << own.err;
    EXPECT_TRUE(contains(own.out, c.figure)) << own.out;
    for (const std::string to : {"_g.gpkg", "_g.shp", "_g.geojson"}) {
      SCOPED_TRACE(to);
      const ChildResult gdal = cli(args(dir / (std::string(c.name) + to), gpkg));
      ASSERT_EQ(gdal.exitCode, 0) << gdal.err;
      EXPECT_EQ(withoutTime(gdal.out), withoutTime(own.out));
    }
  }
}

// --preview draws what the job read and wrote whatever the formats: the
// same picture as the shapefile path's for the same layer, also from a
// source of several layers and into a GeoPackage that keeps another layer;
// a picture that cannot be made stops the run before the output is touched.
TEST_F(GdalFormats, ThePreviewOfEveryFormatIsTheShapefilePathsPicture) {
  if (!fs::exists(std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-preview"))
    GTEST_SKIP() << "built without Qt: no preview helper";
  WriteShapefile(dir / "a.shp", polygons());
  WriteShapefile(dir / "b.shp", lines());
  convert(dir / "a.shp", dir / "one.gpkg");
  convert(dir / "a.shp", dir / "two.gpkg");
  convert(dir / "b.shp", dir / "two.gpkg", {"-update", "-nln", "b"});
  const ChildResult own = cli({"-q", "-d", "3", "--preview", dir / "own.png", dir / "a.shp"});
  ASSERT_EQ(own.exitCode, 0) << own.err;
  const std::string picture = ReadBytes(dir / "own.png");
  ASSERT_EQ(picture.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // The output GeoPackage already holds the lines as "b"; the polygons'
  // layer is added beside them, and the picture shows that one.
  convert(dir / "b.shp", dir / "kept.gpkg", {"-nln", "b"});
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"gpkg to geojson", {"-o", dir / "g1.geojson", dir / "one.gpkg"}},
      {"gpkg to shp", {"-o", dir / "g2.shp", dir / "one.gpkg"}},
      {"shp to gpkg", {"-o", dir / "g3.gpkg", dir / "a.shp"}},
      {"layer of two", {"-l", "a", "-o", dir / "g4.fgb", dir / "two.gpkg"}},
      {"into a gpkg of another layer", {"--overwrite", "-o", dir / "kept.gpkg", dir / "one.gpkg"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = dir / ("p" + std::to_string(n++) + ".png");
    std::vector<std::string> args = {"-q", "-d", "3", "--preview", png};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildResult r = cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(png), picture);
  }
  const ChildResult kept = RunShell("ogrinfo -so " + ShellQuote(dir / "kept.gpkg") + " b");
  EXPECT_TRUE(contains(kept.out, "Feature Count: " + std::to_string(lines().records.size())))
      << kept.out;

  const ChildResult bad =
      cli({"-q", "--preview", dir / "brak/p.png", "-o", dir / "g5.gpkg", dir / "one.gpkg"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(contains(bad.err, "p.png")) << bad.err;
  EXPECT_FALSE(fs::exists(dir / "g5.gpkg"));
}

// The spatial index of a GeoPackage output is made with the layer and
// filled as each feature is inserted: every feature's box is there, in a
// new file and in one that keeps another layer, and SQLite finds the file
// whole.
TEST_F(GdalFormats, TheSpatialIndexOfAGeoPackageOutputHoldsEveryFeaturesBox) {
  WriteShapefile(dir / "a.shp", polygons());
  WriteShapefile(dir / "b.shp", lines());
  convert(dir / "a.shp", dir / "a.gpkg");
  convert(dir / "b.shp", dir / "kept.gpkg", {"-nln", "b"});
  const std::string features = std::to_string(polygons().records.size());
  for (const std::string output : {"new.gpkg", "kept.gpkg"}) {
    SCOPED_TRACE(output);
    const ChildResult r = cli({"-q", "--overwrite", "-o", dir / output, dir / "a.gpkg"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto sql = [&](const std::string& query) {
      const ChildResult q =
          RunShell("ogrinfo -q " + ShellQuote(dir / output) + " -sql " + ShellQuote(query));
      EXPECT_EQ(q.exitCode, 0) << q.err;
      return q.out;
    };
    EXPECT_TRUE(
        contains(sql("SELECT COUNT(*) AS n FROM rtree_a_geom"), "n (Integer) = " + features));
    EXPECT_TRUE(contains(sql("SELECT COUNT(*) AS n FROM a JOIN rtree_a_geom r ON a.fid = r.id "
                             "WHERE r.minx <= ST_MinX(a.geom) AND r.maxx >= ST_MaxX(a.geom) "
                             "AND r.miny <= ST_MinY(a.geom) AND r.maxy >= ST_MaxY(a.geom)"),
                         "n (Integer) = " + features));
    EXPECT_TRUE(contains(sql("PRAGMA integrity_check"), "= ok"));
  }
}

// Features without points give no output feature through GDAL either, and
// the summary says how many there were.
TEST_F(GdalFormats, FeaturesWithoutPointsAreCountedInTheSummary) {
  const std::string in = dir / "f.geojson";
  WriteBytes(in,
             R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {}, "geometry":
    {"type": "LineString", "coordinates": [[0, 0], [10, 0], [10, 10]]}},
  {"type": "Feature", "properties": {}, "geometry": null}]})");
  // No -q here: the summary goes to standard output, and -q would silence it.
  const ChildResult r = cli({in, "-o", dir / "out.gpkg"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The text means that one empty feature was skipped: the one with a null geometry. The line of
  // three points is not counted.
  EXPECT_TRUE(contains(r.out, "pominięte puste obiekty: 1")) << r.out;
}

}  // namespace curvista

namespace curvista {
namespace {

// --coverage reads the same layer from a GeoPackage as from a shapefile:
// the same coordinates, and through our own shapefile writer the same bytes.
TEST_F(GdalFormats, CoverageOnAGeoPackageGivesTheShapefilesCoordinates) {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = AllKindsOfFields();
  layer.records.push_back({{Square(0, 0, 10, true)}, AllKindsValues(1)});
  layer.records.push_back({{Square(10, 0, 10, true)}, AllKindsValues(2)});
  layer.records.push_back({{Square(0, 10, 20, true)}, AllKindsValues(3)});
  WriteShapefile(dir / "c.shp", layer);
  convert(dir / "c.shp", dir / "c.gpkg");
  ASSERT_EQ(cli({"-q", "--coverage", "-d", "3", "-o", dir / "own.shp", dir / "c.shp"}).exitCode, 0);
  const ChildResult gpkg =
      cli({"-q", "--coverage", "-d", "3", "-o", dir / "out.gpkg", dir / "c.gpkg"});
  ASSERT_EQ(gpkg.exitCode, 0) << gpkg.err;
  const ChildResult shp =
      cli({"-q", "--coverage", "-d", "3", "-o", dir / "out.shp", dir / "c.gpkg"});
  ASSERT_EQ(shp.exitCode, 0) << shp.err;
  EXPECT_EQ(canonical(ReadWithOgr(dir / "out.gpkg")), canonical(ReadWithOgr(dir / "own.shp")));
  EXPECT_EQ(ReadBytes(dir / "out.shp"), ReadBytes(dir / "own.shp"));
  // Without --coverage the shared edges are smoothed apart: the test sees
  // what the option does.
  ASSERT_EQ(cli({"-q", "-d", "3", "-o", dir / "plain.gpkg", dir / "c.gpkg"}).exitCode, 0);
  EXPECT_NE(canonical(ReadWithOgr(dir / "plain.gpkg")), canonical(ReadWithOgr(dir / "out.gpkg")));
}

// A ring too large to smooth stops a GeoPackage run with exit 3, as on a
// shapefile, and the shapes before it are saved.
TEST_F(GdalFormats, TheVertexLimitStopsAGeoPackageRunWithTheEarlierShapesSaved) {
  FixtureLayer layer = polygons();
  const Ring big = RingOverTheVertexLimit(100);
  layer.records.push_back({{big}, AllKindsValues(3)});
  WriteShapefile(dir / "duze.shp", layer);
  convert(dir / "duze.shp", dir / "duze.gpkg");
  const ChildResult r = cli({"-d", "3", "-o", dir / "out.gpkg", dir / "duze.gpkg"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_TRUE(contains(r.err, "Zbyt wiele węzłów")) << r.err;
  EXPECT_TRUE(contains(r.out, "Obiekty: 2,")) << r.out;
  EXPECT_EQ(ReadWithOgr(dir / "out.gpkg").features.size(), 2u);
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

// A join by record order pairs the output with the input only while every
// record keeps its place: with the attributes kept, a record without
// geometry comes out as a Null record with its values, through our own
// shapefile path and through GDAL's (a GeoPackage source), and reads back
// through our reader as well. Without them, such records are left out, as
// they always were.
TEST_F(GdalFormats, RecordsWithoutGeometryKeepTheirPlaceWhenAttributesAreKept) {
  const Parts none;
  const std::vector<std::vector<int>> layouts = {{1, 0, 2}, {0, 1, 0, 2, 0}};  // 0: Null record
  for (const std::vector<int>& layout : layouts) {
    for (int type : {3, 5}) {
      FixtureLayer layer;
      layer.shapeType = type;
      layer.fields = AllKindsOfFields();
      for (size_t i = 0; i < layout.size(); ++i) {
        const Parts shape = layout[i] == 0 ? none
                            : type == 5    ? Parts{Square(20.0 * layout[i], 0, 8, true)}
                                           : Parts{{{0, 10.0 * layout[i]}, {9, 1}, {12, 14}}};
        layer.records.push_back({shape, AllKindsValues(static_cast<int>(i))});
      }
      const std::string in = dir / "in.shp";
      fs::remove(dir / "in.gpkg");
      WriteShapefile(in, layer);
      convert(in, dir / "in.gpkg");
      const OgrLayer input = ReadWithOgr(in);
      ASSERT_EQ(input.features.size(), layout.size());
      for (const std::string& source : {in, std::string(dir / "in.gpkg")}) {
        const std::vector<std::vector<std::string>> runs = {
            {}, {"--threads", "4"}, {"--no-attributes"}};
        for (const std::vector<std::string>& options : runs) {
          std::string label = source + " type " + std::to_string(type);
          for (const std::string& o : options) label += " " + o;
          SCOPED_TRACE(label + ", " + std::to_string(layout.size()) + " records");
          const bool kept = options.empty() || options[0] != "--no-attributes";
          const std::string out = dir / "out.shp";
          std::vector<std::string> args = {"-q", "--overwrite", "-o", out, source};
          args.insert(args.begin(), options.begin(), options.end());
          const ChildResult r = cli(args);
          ASSERT_EQ(r.exitCode, 0) << r.err;
          const OgrLayer read = ReadWithOgr(out);
          EXPECT_TRUE(read.messages.empty()) << read.messages.front();
          size_t shapes = 0;
          for (int s : layout) shapes += s != 0 ? 1 : 0;
          ASSERT_EQ(read.features.size(), kept ? layout.size() : shapes);
          for (size_t i = 0, f = 0; i < layout.size(); ++i) {
            if (!kept && layout[i] == 0) continue;
            const OgrLayer::Feature& feature = read.features[f++];
            EXPECT_EQ(feature.geometryType == "NONE", layout[i] == 0) << "record " << i;
            if (kept) {
              // A GeoPackage's real column comes back with GDAL's width: the
              // text and integer columns tell the records apart.
              ASSERT_EQ(feature.values.size(), input.features[i].values.size());
              for (size_t v = 0; v < 2; ++v)
                EXPECT_EQ(feature.values[v], input.features[i].values[v]) << "record " << i;
              if (source == in) {
                EXPECT_EQ(feature.values, input.features[i].values);
              }
            }
          }
          // Our own reader takes the Null records as records: smoothing the
          // output again keeps each of them in its place.
          const std::string again = dir / "again.shp";
          ASSERT_EQ(cli({"-q", "--overwrite", "-o", again, out}).exitCode, 0);
          EXPECT_EQ(ReadWithOgr(again).features.size(), read.features.size());
        }
      }
    }
  }
}

}  // namespace
}  // namespace curvista
