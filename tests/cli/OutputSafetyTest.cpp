// What a run must never do to the user's files, on every reader and writer:
// write over its input under another spelling of its name, fill holes,
// report a broken source as done, corrupt a GeoPackage another program has
// open, or leave a mixed or half-replaced output. Fixtures are made with
// ogr2ogr from CSV text, and every result is read back through GDAL or
// SQLite.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "CliPath.h"
#include "FileBytes.h"
#include "TempDir.h"

namespace curvista {
namespace {

using namespace curvista::testing;
namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every name in a folder with its bytes.
std::map<std::string, std::string> folderBytes(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = e.is_regular_file() ? ReadBytes(e.path()) : "<dir>";
  return files;
}

// Per feature: its geometry type, the number of polygons and of holes in
// it, and its "name" value, as GDAL reads them.
const char* kShapesScript = R"PY(
import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
layer = ds.GetLayerByName(sys.argv[2]) if len(sys.argv) > 2 else ds.GetLayer(0)
for f in layer:
    g = f.GetGeometryRef()
    name = f.GetField("name") if f.GetFieldIndex("name") >= 0 else None
    if g is None:
        print("NULL", name)
        continue
    polys = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())] \
        if ogr.GT_Flatten(g.GetGeometryType()) == ogr.wkbMultiPolygon else [g]
    holes = sum(max(p.GetGeometryCount() - 1, 0) for p in polys) \
        if ogr.GT_Flatten(polys[0].GetGeometryType()) == ogr.wkbPolygon else 0
    print(ogr.GeometryTypeToName(g.GetGeometryType()), len(polys), holes, name)
)PY";

// "ok" when SQLite finds the database whole.
const char* kIntegrityScript = R"PY(
import sqlite3, sys
c = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
print(c.execute("pragma integrity_check").fetchone()[0])
)PY";

class OutputSafety : public ::testing::Test {
 protected:
  ChildResult cli(const std::vector<std::string>& args) { return RunProgram(CliPath(), args); }
  void ogr2ogr(std::vector<std::string> args) {
    args.insert(args.begin(), "-q");
    const ChildResult r = RunProgram("/usr/bin/ogr2ogr", args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // A layer from WKT lines of a CSV with an "id" and a "name" column.
  void fromCsv(const std::string& csv, const fs::path& to, const std::string& type,
               std::vector<std::string> extra = {}) {
    WriteBytes(dir / "src.csv", csv);
    std::vector<std::string> args = {
        "-nlt", type, "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(to);
    args.push_back(dir / "src.csv");
    ogr2ogr(args);
    fs::remove(dir / "src.csv");
  }
  std::vector<std::string> shapes(const fs::path& path, const std::string& layer = {}) {
    std::vector<std::string> args = {"-c", kShapesScript, path.string()};
    if (!layer.empty()) args.push_back(layer);
    const ChildResult r = RunProgram("/usr/bin/python3", args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string integrity(const fs::path& path) {
    const ChildResult r = RunProgram("/usr/bin/python3", {"-c", kIntegrityScript, path.string()});
    return r.exitCode == 0 ? r.out : "failed: " + r.err;
  }
  // No staging folder, temporary file, journal or backup of a run is left.
  void expectNoLeftovers() {
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_FALSE(contains(name, ".curvista-") || contains(name, "~tmp") || contains(name, ".~"))
          << name;
    }
  }

  TempDir dir;
};

std::string linesCsv(int count) {
  std::string csv = "id,name,WKT\n";
  for (int i = 1; i <= count; ++i) {
    const std::string x = std::to_string(i * 20);
    csv += std::to_string(i) + ",Łódź " + std::to_string(i) + ",\"LINESTRING ZM (" + x +
           " 0 1 2, " + x + " 10 3 4, " + std::to_string(i * 20 + 10) + " 10 5 6, " +
           std::to_string(i * 20 + 10) + " 20 7 8)\"\n";
  }
  return csv;
}

// Every spelling of the input's files an output may take, through our own
// reader and through GDAL's, with Z/M kept and dropped: refused, and the
// input's folder afterwards is what it was, byte for byte.
TEST_F(OutputSafety, NoOutputNameWritesOverTheInput) {
  fromCsv(linesCsv(3), dir / "in.shp", "LINESTRINGZM", {"-lco", "ENCODING=UTF-8"});
  ogr2ogr({dir / "in.gpkg", dir / "in.shp", "-nln", "in"});
  const std::string d = dir.path().string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"case-folded main file, our reader", {"-o", d + "/in.SHP", d + "/in.shp"}},
      {"case-folded main file, GDAL's reader", {"-l", "in", "-o", d + "/in.SHP", d + "/in.shp"}},
      {"case-folded name, GDAL's reader, 2D",
       {"-l", "in", "--2d", "-o", d + "/IN.shp", d + "/in.shp"}},
      {"the input's folder as a shapefile output",
       {"-of", "ESRI Shapefile", "-o", d + "/", d + "/in.shp"}},
      {"the input's folder without a slash", {"-of", "GPKG", "-o", d, d + "/in.shp"}},
      {"the input's table as GeoJSON", {"-o", d + "/in.dbf", "-of", "GeoJSON", d + "/in.shp"}},
      {"the input's index as FlatGeobuf",
       {"-o", d + "/in.SHX", "-of", "FlatGeobuf", d + "/in.shp"}},
      {"a GeoPackage onto itself in capitals", {"-o", d + "/IN.GPKG", d + "/in.gpkg"}},
      {"a GeoPackage onto itself through ./", {"-o", d + "/./in.gpkg", d + "/in.gpkg"}},
  };
  const auto before = folderBytes(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* zm : {"", "--2d"}) {
      std::vector<std::string> args = {"-q", "--overwrite"};
      if (*zm != '\0' && std::find(c.args.begin(), c.args.end(), "--2d") == c.args.end())
        args.push_back(zm);
      args.insert(args.end(), c.args.begin(), c.args.end());
      const ChildResult r = cli(args);
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_FALSE(r.err.empty());
      EXPECT_EQ(folderBytes(dir.path()), before) << r.err;
    }
  }
}

// A PolygonZM layer with holes keeps its holes through every path to a
// shapefile: our own reader and GDAL's, both into our own writer.
TEST_F(OutputSafety, HolesOfZMPolygonsStayHolesInAShapefile) {
  fromCsv(
      "id,name,WKT\n"
      "1,Łódź,\"POLYGON ZM ((0 0 1 2, 0 20 1 2, 20 20 1 2, 20 0 1 2, 0 0 1 2),"
      "(5 5 3 4, 15 5 3 4, 15 15 3 4, 5 15 3 4, 5 5 3 4))\"\n"
      "2,Kraków,\"POLYGON ZM ((30 0 1 2, 30 20 1 2, 50 20 1 2, 50 0 1 2, 30 0 1 2),"
      "(35 5 3 4, 38 5 3 4, 38 8 3 4, 35 8 3 4, 35 5 3 4),"
      "(40 10 3 4, 45 10 3 4, 45 15 3 4, 40 15 3 4, 40 10 3 4))\"\n",
      dir / "zm.gpkg", "POLYGONZM");
  ASSERT_EQ(shapes(dir / "zm.gpkg"), (std::vector<std::string>{"3D Measured Polygon 1 1 Łódź",
                                                               "3D Measured Polygon 1 2 Kraków"}));
  const ChildResult viaGdal = cli({"-q", "-d", "3", "-o", dir / "a.shp", dir / "zm.gpkg"});
  ASSERT_EQ(viaGdal.exitCode, 0) << viaGdal.err;
  const ChildResult viaOurs = cli({"-q", "-d", "1", "-o", dir / "b.shp", dir / "a.shp"});
  ASSERT_EQ(viaOurs.exitCode, 0) << viaOurs.err;
  for (const char* out : {"a.shp", "b.shp"}) {
    SCOPED_TRACE(out);
    const std::vector<std::string> read = shapes(dir / out);
    ASSERT_EQ(read.size(), 2u);
    // A shapefile polygon reads as a multi-polygon type; one polygon each.
    EXPECT_TRUE(contains(read[0], "Measured") && contains(read[0], " 1 1 Łódź")) << read[0];
    EXPECT_TRUE(contains(read[1], " 1 2 Kraków")) << read[1];
    EXPECT_EQ(static_cast<unsigned char>(ReadBytes(dir / out).at(32)), 15) << "PolygonZ code";
  }
}

// Polish letters arrive as they were through every writer.
TEST_F(OutputSafety, PolishTextThroughEveryWriter) {
  fromCsv(linesCsv(2), dir / "in.gpkg", "LINESTRINGZM", {"-nln", "in"});
  ogr2ogr({"-lco", "ENCODING=UTF-8", dir / "in.shp", dir / "in.gpkg"});
  struct Case {
    const char* input;
    const char* output;
  };
  for (const Case& c : std::vector<Case>{{"in.shp", "o1.shp"},
                                         {"in.gpkg", "o2.shp"},
                                         {"in.gpkg", "o3.gpkg"},
                                         {"in.shp", "o4.geojson"},
                                         {"in.gpkg", "o5.fgb"},
                                         {"in.shp", "o6.shp"}}) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> args = {"-q", "-o", dir / c.output, dir / c.input};
    if (std::string(c.output) == "o6.shp") args.insert(args.begin(), "--2d");
    const ChildResult r = cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> read = shapes(dir / c.output);
    // A FlatGeobuf's spatial index sorts its features.
    std::sort(read.begin(), read.end());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(contains(read[0], "Łódź 1")) << read[0];
    EXPECT_TRUE(contains(read[1], "Łódź 2")) << read[1];
  }
}

// A source broken halfway (a file cut short, damaged pages, a geometry that
// cannot be decoded) ends the run with exit 1 naming it, and nothing is
// written.
TEST_F(OutputSafety, ABrokenSourceIsAnErrorAndNothingIsWritten) {
  fromCsv(linesCsv(400), dir / "l.gpkg", "LINESTRINGZM", {"-nln", "l"});
  ogr2ogr({dir / "l.fgb", dir / "l.gpkg"});
  ogr2ogr({"-f", "GeoJSONSeq", dir / "l.geojsonl", dir / "l.gpkg"});
  auto cutInHalf = [&](const std::string& from, const std::string& to) {
    const std::string bytes = ReadBytes(dir / from);
    WriteBytes(dir / to, bytes.substr(0, bytes.size() / 2));
  };
  cutInHalf("l.fgb", "cut.fgb");
  cutInHalf("l.geojsonl", "cut.geojsonl");
  cutInHalf("l.gpkg", "cut.gpkg");
  {
    // Three pages of the table's middle overwritten.
    std::string bytes = ReadBytes(dir / "l.gpkg");
    const size_t middle = bytes.size() / 4096 / 2;
    for (size_t page = middle; page < middle + 3; ++page)
      std::fill_n(bytes.begin() + static_cast<long>(page * 4096 + 100), 3900, '\xff');
    WriteBytes(dir / "pages.gpkg", bytes);
  }
  fs::copy_file(dir / "l.gpkg", dir / "geometry.gpkg");
  ASSERT_EQ(RunProgram("/usr/bin/ogrinfo",
                       {"-q", dir / "geometry.gpkg", "-sql",
                        "UPDATE l SET geom = X'4750000100000000DEADBEEF' WHERE fid = 7"})
                .exitCode,
            0);
  for (const char* source :
       {"cut.fgb", "cut.geojsonl", "cut.gpkg", "pages.gpkg", "geometry.gpkg"}) {
    SCOPED_TRACE(source);
    for (const char* output : {"out.gpkg", "out.shp"}) {
      const ChildResult r = cli({"-q", "-o", dir / output, dir / source});
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_TRUE(contains(r.err, source)) << r.err;
      EXPECT_FALSE(fs::exists(dir / output));
    }
  }
  expectNoLeftovers();
}

// A GeoPackage another connection holds open in WAL mode, as QGIS does, is
// not replaced under it: the run is refused, the file stays whole; once the
// other program lets go, the replacement goes through and leaves no -wal,
// -shm or -journal.
TEST_F(OutputSafety, AGeoPackageHeldOpenElsewhereIsNeverCorrupted) {
  fromCsv(linesCsv(30), dir / "in.gpkg", "LINESTRINGZM", {"-nln", "in"});
  ASSERT_EQ(cli({"-q", "-o", dir / "out.gpkg", dir / "in.gpkg"}).exitCode, 0);
  const std::string script =
      "import sqlite3, sys, time\n"
      "c = sqlite3.connect(sys.argv[1])\n"
      "c.execute('pragma journal_mode=wal')\n"
      "c.execute('select count(*) from gpkg_contents').fetchall()\n"
      "c.execute('create table if not exists t(x)'); c.execute('insert into t values (1)')\n"
      "c.commit()\n"
      "open(sys.argv[2], 'w').close()\n"
      "time.sleep(30)\n";
  const fs::path ready = dir.path() / "ready";
  std::thread holder([&] {
    ChildOptions options;
    options.killAfter = std::chrono::seconds(4);
    RunChild({"/usr/bin/python3", "-c", script, dir / "out.gpkg", ready.string()}, options);
  });
  for (int i = 0; i < 200 && !fs::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(ready));
  ASSERT_TRUE(fs::exists(dir / "out.gpkg-wal"));
  const ChildResult held =
      cli({"-q", "--overwrite", "-d", "3", "-o", dir / "out.gpkg", dir / "in.gpkg"});
  EXPECT_EQ(held.exitCode, 1);
  EXPECT_TRUE(contains(held.err, "otwarty w innym programie")) << held.err;
  EXPECT_EQ(integrity(dir / "out.gpkg"), "ok\n");
  holder.join();
  fs::remove(ready);

  const ChildResult replaced =
      cli({"-q", "--overwrite", "-d", "3", "-o", dir / "out.gpkg", dir / "in.gpkg"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(integrity(dir / "out.gpkg"), "ok\n");
  EXPECT_EQ(shapes(dir / "out.gpkg", "in").size(), 30u);
  for (const char* sidecar : {"-wal", "-shm", "-journal"})
    EXPECT_FALSE(fs::exists(dir.path() / ("out.gpkg" + std::string(sidecar)))) << sidecar;
  expectNoLeftovers();
}

// Eight runs at once onto one output through GDAL: the lock lets one write
// at a time, the others are refused, and the output is one whole
// generation.
TEST_F(OutputSafety, ConcurrentRunsOntoOneOutputLeaveItWhole) {
  fromCsv(linesCsv(300), dir / "in.gpkg", "LINESTRINGZM", {"-nln", "in"});
  for (const char* output : {"out.gpkg", "out.shp"}) {
    SCOPED_TRACE(output);
    const std::string command = "for i in 1 2 3 4 5 6 7 8; do " + ShellQuote(CliPath()) +
                                " -q --overwrite -d 3 -o " + ShellQuote(dir / output) + " " +
                                ShellQuote(dir / "in.gpkg") + " 2>/dev/null; echo $? >> " +
                                ShellQuote(dir / "codes") + " & done; wait";
    ASSERT_EQ(RunShell(command).exitCode, 0);
    const std::string codes = ReadBytes(dir / "codes");
    fs::remove(dir / "codes");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), '\n'), 8) << codes;
    EXPECT_TRUE(contains(codes, "0\n")) << codes;
    for (char c : codes) EXPECT_TRUE(c == '0' || c == '1' || c == '\n') << codes;
    EXPECT_EQ(shapes(dir / output).size(), 300u);
    if (std::string(output) == "out.gpkg") {
      EXPECT_EQ(integrity(dir / output), "ok\n");
    }
    expectNoLeftovers();
  }
}

// A run killed at any moment of a GeoPackage write leaves the previous
// generation or the new one, never a mix; the next run clears what the
// killed one left.
TEST_F(OutputSafety, AKillDuringAGeoPackageWriteLeavesOneGeneration) {
  fromCsv(linesCsv(3000), dir / "in.gpkg", "LINESTRINGZM", {"-nln", "in"});
  ASSERT_EQ(cli({"-q", "-d", "1", "-o", dir / "out.gpkg", dir / "in.gpkg"}).exitCode, 0);
  ASSERT_EQ(cli({"-q", "-d", "3", "-o", dir / "new.gpkg", dir / "in.gpkg"}).exitCode, 0);
  const std::vector<std::string> newShapes = shapes(dir / "new.gpkg");
  const std::vector<std::string> oldShapes = shapes(dir / "out.gpkg");
  int killed = 0;
  for (int ms = 20; ms <= 600; ms += 45) {
    SCOPED_TRACE(ms);
    ChildOptions options;
    options.killAfter = std::chrono::milliseconds(ms);
    const ChildResult r = RunChild(
        {CliPath(), "-q", "--overwrite", "-d", "3", "-o", dir / "out.gpkg", dir / "in.gpkg"},
        options);
    killed += r.killed ? 1 : 0;
    EXPECT_EQ(integrity(dir / "out.gpkg"), "ok\n");
    const std::vector<std::string> now = shapes(dir / "out.gpkg");
    EXPECT_TRUE(now == oldShapes || now == newShapes);
    // Back to the previous generation for the next kill.
    const ChildResult clean =
        cli({"-q", "--overwrite", "-d", "1", "-o", dir / "out.gpkg", dir / "in.gpkg"});
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    ASSERT_EQ(shapes(dir / "out.gpkg"), oldShapes);
    fs::remove(dir / "new.gpkg");
    expectNoLeftovers();
  }
  EXPECT_GT(killed, 0);
}

// Where attribute values are kept, a record without a shape stays, without
// geometry, so that the records keep their order; dropped values drop it.
TEST_F(OutputSafety, ARecordWithoutAShapeKeepsItsPlace) {
  WriteBytes(dir / "in.geojson", R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"name": "a"}, "geometry":
    {"type": "LineString", "coordinates": [[0, 0], [10, 0], [10, 10]]}},
  {"type": "Feature", "properties": {"name": "b"}, "geometry": null},
  {"type": "Feature", "properties": {"name": "c"}, "geometry":
    {"type": "LineString", "coordinates": [[0, 5], [10, 5], [20, 10]]}},
  {"type": "Feature", "properties": {"name": "d"}, "geometry": null}]})");
  ASSERT_EQ(cli({"-q", "-o", dir / "kept.gpkg", dir / "in.geojson"}).exitCode, 0);
  const std::vector<std::string> kept = shapes(dir / "kept.gpkg");
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_TRUE(contains(kept[0], " a"));
  EXPECT_EQ(kept[1], "NULL b");
  EXPECT_TRUE(contains(kept[2], " c"));
  EXPECT_EQ(kept[3], "NULL d");
  ASSERT_EQ(cli({"-q", "--no-attributes", "-o", dir / "empty.gpkg", dir / "in.geojson"}).exitCode,
            0);
  EXPECT_EQ(shapes(dir / "empty.gpkg").size(), 2u);
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

using namespace curvista::testing;

// A write cut short by the file-size limit (as by a full disk) is an
// error on every writer, GDAL's that do not check their writes included:
// nothing takes the output's name, and a previous output stays as it was.
TEST_F(OutputSafety, AWriteCutShortIsAnErrorOnEveryWriter) {
  fromCsv(linesCsv(400), dir / "in.gpkg", "LINESTRINGZM", {"-nln", "in"});
  for (const char* output : {"out.geojson", "out.fgb", "out.gpkg", "out.shp", "old.geojson"}) {
    SCOPED_TRACE(output);
    const bool previous = std::string(output) == "old.geojson";
    if (previous) WriteBytes(dir / output, "{\"type\": \"FeatureCollection\", \"features\": []}");
    const std::string before = previous ? ReadBytes(dir / output) : std::string();
    ChildOptions options;
    options.fileSizeLimit = 50 * 1024;
    const ChildResult r = RunChild(
        {CliPath(), "-q", "--overwrite", "-d", "3", "-o", dir / output, dir / "in.gpkg"}, options);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    if (previous) {
      EXPECT_EQ(ReadBytes(dir / output), before);
    } else {
      EXPECT_FALSE(fs::exists(dir.path() / output));
    }
    expectNoLeftovers();
  }
}

}  // namespace
}  // namespace curvista
