// curvista-cli --report: the rows name exactly the records the summary
// counts as mended or left out, say what was done to each, and add up to
// the summary's figures; a GeoPackage report carries each record's input
// geometry; the run through GDAL reports the same rows; and the report's
// path is refused where writing it would touch the input, the output or a
// file it was never asked to replace.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CliPath.h"
#include "FileBytes.h"
#include "JobFixtures.h"

namespace curvista {
namespace {

using namespace curvista::testing;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

Ring moved(Ring ring, double dx) {
  for (auto& p : ring) p.first += dx;
  return ring;
}

// A province of Zambia (Eastern, in QGIS's world_map.gpkg) whose sharp
// corners loop when smoothed, at every degree, where nothing else breaks.
const Ring loopingProvince = {
    {30.2144208916081, -14.9819656202732}, {30.2065080053723, -14.8306705630801},
    {30.0620207105806, -14.6984308225446}, {30.0511686589223, -14.6711973212332},
    {29.9942212263151, -14.6070667585169}, {30.0345805195395, -14.4424256563112},
    {30.069462111841, -14.4151405004007},  {30.0836214526657, -14.3778817445426},
    {30.1229988940921, -14.3725590654281}, {30.2187553246088, -14.2579407746911},
    {30.2915157462144, -14.2068329191718}, {30.3202478413303, -14.1427541076324},
    {30.2783382464788, -14.0817757184657}, {30.184442174363, -14.047204317664},
    {30.1487854358707, -13.9511894872029}, {30.0977291167947, -13.9318623869953},
    {30.8824874152843, -13.9272114694072}, {30.9369027057537, -13.86003228842},
    {30.9593302699301, -13.8525907013109}, {30.9706990913561, -13.8122315846833},
    {31.061597940071, -13.7735260237531},  {31.0560685609835, -13.757609682745},
    {31.0985982565279, -13.7138395223887}, {31.1351851717492, -13.6074894623367},
    {31.1832959369423, -13.5782407663381}, {31.2224149876122, -13.5822712982543},
    {31.2588985490275, -13.5136450074684}, {31.2832381521043, -13.5174174719079},
    {31.3593575340782, -13.4610900772355}, {31.429120726267, -13.4357172002486},
    {31.4613668163173, -13.4218161352171}, {31.518262569368, -13.4319447363893},
    {31.6137606101928, -13.3665738933123}, {31.6381002083128, -13.3356196858729},
    {31.6751005440046, -13.2005377601508}, {31.7145296518314, -13.174389192225},
    {31.7555607479765, -13.092223908649},  {31.7692549944502, -13.1064863794776},
    {31.8722978035154, -13.036981697544},  {31.9132255409834, -13.03078058472},
    {31.9132255352062, -12.9351790261889}, {31.9548250697502, -12.9010727613434},
    {32.0071216174897, -12.886241586835},  {32.0441736216216, -12.7974098669617},
    {32.0677897464355, -12.7846456313105}, {32.1408085452683, -12.4433744732912},
    {32.1937768882614, -12.3461711110485}, {32.2763558293949, -12.2635922280812},
    {32.2912903159184, -12.2011670227266}, {32.4329096045455, -12.21913073416},
    {32.4833184254857, -12.1687219961627}, {32.5001213639181, -12.1099116794333},
    {32.5421287093301, -12.0679042262538}, {32.7269610441125, -12.0595027958721},
    {33.0882242448805, -11.9502837551286}, {33.1974433488444, -11.7486484045558},
    {33.197443350241, -11.7015536885073},  {33.2163459495609, -11.6733355243166},
    {33.305048861822, -11.6440262113169},  {33.3140177802737, -11.7722001943165},
    {33.2974813241161, -11.8625306520269}, {33.3126741938009, -11.8987041151293},
    {33.2548999453543, -12.072647061302},  {33.2527295338577, -12.1395163207198},
    {33.2999617919802, -12.1959469594298}, {33.3494678151872, -12.3279286014823},
    {33.384607790594, -12.3400209259947},  {33.4582983813727, -12.3181100564849},
    {33.5141089270403, -12.3310291551294}, {33.5271313899842, -12.3556271915107},
    {33.5138871419312, -12.3742814363829}, {33.4653263784281, -12.4090606346979},
    {33.451115357473, -12.452985574907},   {33.4207812887307, -12.4649744039895},
    {33.3732389712019, -12.5185112002645}, {33.328280472671, -12.5376314103269},
    {33.3022355554425, -12.525125846254},  {33.2551066448503, -12.5319470356872},
    {33.2269946646853, -12.5790758832292}, {33.1732511749219, -12.6200036240973},
    {33.1303597367046, -12.5837267900837}, {33.0812671353739, -12.6048110416809},
    {33.0577026744195, -12.5834167496544}, {33.0248364655989, -12.6126656998875},
    {32.9411206501974, -12.7698655317578}, {32.9470117615685, -12.8432459935689},
    {33.0135710018436, -12.9172465440043}, {32.9659253371823, -13.1168210680678},
    {32.9981714248814, -13.2024487765397}, {32.937865025947, -13.2558821311592},
    {32.905487181279, -13.3513906070979},  {32.8742513390947, -13.4431575793925},
    {32.8190609167256, -13.4716831395711}, {32.8130664418229, -13.528216928872},
    {32.7228393957638, -13.5733822569777}, {32.6772607834762, -13.5678012201569},
    {32.6633081425926, -13.596326486725},  {32.6750903674216, -13.6280558117608},
    {32.7698649505758, -13.6468661645497}, {32.813376504689, -13.711151599113},
    {32.7573592472277, -13.7502188694881}, {32.7630436652017, -13.7771942418721},
    {32.8741479931503, -13.8206023930695}, {32.9239123942095, -13.8804436281521},
    {32.9361597142914, -13.9262290716024}, {32.9762606200256, -13.9445224006222},
    {32.9712996771191, -14.0059138581711}, {32.9998250766364, -14.0504591497076},
    {33.0181702060068, -14.0462216191628}, {33.0629736735238, -13.9817294437111},
    {33.1116011991213, -13.9645729307729}, {33.1402816118354, -13.9249886066096},
    {33.2027067474636, -14.0138721831727}, {31.6584082397974, -14.5195776366077},
    {31.4108781319631, -14.6335759230432}, {30.8157723336074, -14.768244600321},
    {30.4855599422623, -14.8859637705401}, {30.3184383543419, -14.9669922740768},
    {30.2144208916081, -14.9819656202732}};

// Records 2, 3, 4, 6 and 7 are mended or lose rings, 5 has no shape;
// record 1 is smoothed as it is.
FixtureLayer brokenPolygons() {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = {{"ID", 'N', 5, 0}};
  layer.records.push_back({{Square(0, 0, 100, true)}, {"1"}});
  layer.records.push_back({{loopingProvince}, {"2"}});
  // A hole near a corner of its shell: the smoothed shell cuts the corner.
  layer.records.push_back(
      {{Square(400, 0, 100, true), {{412, 12}, {449, 12}, {449, 50}, {412, 50}, {412, 12}}},
       {"3"}});
  // A sharp tip shrinks below its hole.
  layer.records.push_back({{moved({{0, 0}, {50, 200}, {100, 0}, {0, 0}}, 600),
                            moved({{49.5, 188}, {50.5, 188}, {50, 190}, {49.5, 188}}, 600)},
                           {"4"}});
  layer.records.push_back({{}, {"5"}});
  // A ring that bounds nothing, alone and beside a square.
  layer.records.push_back({{{{800, 0}, {810, 0}, {800, 0}}}, {"6"}});
  layer.records.push_back({{Square(900, 0, 50, true), {{960, 0}, {970, 0}, {960, 0}}}, {"7"}});
  return layer;
}

// Fields of one CSV line, quotes undone.
std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

struct Row {
  std::string actions;
  int parts = 0;
  int held = 0;
  std::string area;
  std::string deviation;
  std::string wkt;  // GDAL formats only
};

// The report's rows by feature number; the columns as a CSV report has them,
// with a GDAL format's geometry first when `wkt`.
std::map<long long, Row> parseReport(const std::string& text, bool wkt) {
  std::map<long long, Row> rows;
  std::size_t start = 0;
  bool header = true;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    std::vector<std::string> f = csvFields(line);
    if (header) {
      std::vector<std::string> columns = {"obiekt",       "naprawa",          "czesci",
                                          "przytrzymane", "zmiana_pola_proc", "odchylenie"};
      if (wkt) columns.insert(columns.begin(), "WKT");
      EXPECT_EQ(f, columns);
      header = false;
      continue;
    }
    Row row;
    if (wkt) {
      row.wkt = f.front();
      f.erase(f.begin());
    }
    EXPECT_EQ(f.size(), 6u) << line;
    if (f.size() != 6) continue;
    row.actions = f[1];
    row.parts = std::stoi(f[2]);
    row.held = std::stoi(f[3]);
    row.area = f[4];
    row.deviation = f[5];
    EXPECT_TRUE(rows.emplace(std::stoll(f[0]), row).second) << "feature twice: " << f[0];
  }
  return rows;
}

// A figure of the summary ("naprawione pierścienie: 5"), 0 when absent.
long long figure(const std::string& out, const std::string& name) {
  const std::size_t at = out.find(name + ": ");
  return at == std::string::npos ? 0 : std::stoll(out.substr(at + name.size() + 2));
}

// A GDAL vector file's features as CSV with their geometry as WKT.
std::string asCsv(const std::string& path, const std::string& where = {}) {
  std::vector<std::string> args = {"/usr/bin/ogr2ogr", "-f", "CSV", "/vsistdout/", path, "-lco",
                                   "GEOMETRY=AS_WKT"};
  if (!where.empty()) {
    args.push_back("-where");
    args.push_back(where);
  }
  const ChildResult run = RunChild(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

// GEOS's area of every record of a shapefile, by its ID field.
std::map<int, double> areasById(const std::string& shp) {
  const ChildResult run = RunChild({"/usr/bin/ogrinfo", "-q", "-dialect", "sqlite", "-sql",
                                    "select ID, st_area(geometry) as a from \"" +
                                        std::filesystem::path(shp).stem().string() + "\"",
                                    shp});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<int, double> areas;
  int id = 0;
  std::size_t at = 0;
  while ((at = run.out.find(" = ", at)) != std::string::npos) {
    const std::size_t lineStart = run.out.rfind('\n', at) + 1;
    const std::string name =
        run.out.substr(lineStart, run.out.find(' ', lineStart + 2) - lineStart);
    const std::string value = run.out.substr(at + 3, run.out.find('\n', at) - at - 3);
    if (name.find("ID") != std::string::npos) id = std::stoi(value);
    if (name.find("a") != std::string::npos && name.find("ID") == std::string::npos &&
        value != "(null)")
      areas[id] = std::stod(value);
    at += 3;
  }
  return areas;
}

class ReportCli : public ::testing::Test {
 protected:
  ChildResult cli(const std::vector<std::string>& args) { return RunCli(args); }
  TempDir dir;
};

TEST_F(ReportCli, RowsNameTheMendedAndMissingPolygonsAndAgreeWithTheSummary) {
  WriteShapefile(dir / "p.shp", brokenPolygons());
  for (const std::string degree : {"1", "2", "3"}) {
    SCOPED_TRACE("degree " + degree);
    const std::string report = dir / ("p" + degree + ".csv");
    const ChildResult r = cli(
        {"-d", degree, "-o", dir / ("out" + degree + ".shp"), "--report", report, dir / "p.shp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<long long, Row> rows = parseReport(ReadBytes(report), false);
    std::vector<long long> named;
    for (const auto& [feature, row] : rows) named.push_back(feature);
    EXPECT_EQ(named, (std::vector<long long>{2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(contains(r.out, "raport: " + report + ", wiersze: 6")) << r.out;
    // Every ring the summary counts is in a row.
    long long parts = 0;
    for (const auto& [feature, row] : rows) parts += row.parts;
    EXPECT_EQ(parts,
              figure(r.out, "naprawione pierścienie") + figure(r.out, "pominięte pierścienie"))
        << r.out;
    EXPECT_EQ(figure(r.out, "pominięte puste obiekty"), 2) << r.out;
    EXPECT_EQ(figure(r.out, "pominięte pierścienie"), 2) << r.out;
    if (rows.size() != 6) continue;

    EXPECT_TRUE(contains(rows.at(2).actions, "wycięta pętla pierścienia")) << rows.at(2).actions;
    EXPECT_TRUE(contains(rows.at(3).actions, "przebudowane pierścienie")) << rows.at(3).actions;
    EXPECT_TRUE(contains(rows.at(4).actions, "usunięta dziura poza pierścieniem zewnętrznym"))
        << rows.at(4).actions;
    EXPECT_EQ(rows.at(5).actions, "pominięty obiekt bez geometrii");
    EXPECT_EQ(rows.at(6).actions, "pominięte pierścienie bez powierzchni");
    EXPECT_EQ(rows.at(7).actions, "pominięte pierścienie bez powierzchni");
    EXPECT_EQ(rows.at(7).parts, 1);
    // A shape with a result has its deviation, and the area change GEOS
    // finds between the input record and its output record; one without
    // has no deviation and has lost all its area.
    const std::map<int, double> before = areasById(dir / "p.shp");
    const std::map<int, double> after = areasById(dir / ("out" + degree + ".shp"));
    for (const long long feature : {2, 3, 4, 7}) {
      SCOPED_TRACE(feature);
      ASSERT_FALSE(rows.at(feature).deviation.empty());
      EXPECT_GT(std::stod(rows.at(feature).deviation), 0.0);
      ASSERT_FALSE(rows.at(feature).area.empty());
      const int id = static_cast<int>(feature);
      ASSERT_TRUE(after.count(id));
      // GEOS gives no area for record 7, whose A-B-A ring is no ring: its
      // area is the square's.
      const double input = id == 7 ? 50.0 * 50.0 : before.at(id);
      EXPECT_NEAR(std::stod(rows.at(feature).area), (after.at(id) / input - 1) * 100, 1e-6);
    }
    EXPECT_EQ(rows.at(5).deviation, "");
    EXPECT_EQ(rows.at(6).deviation, "");
    EXPECT_EQ(rows.at(6).area, "");  // the input bounds no area either
  }
}

// With a deviation bound, the stretches held to it are in the rows of their
// records and add up to the summary's count, and each reported record lies
// within the bound of its input.
TEST_F(ReportCli, StretchesHeldToTheBoundAreInTheRowsAndAddUpToTheSummary) {
  WriteShapefile(dir / "p.shp", brokenPolygons());
  for (const std::string bound : {"0.5", "2"}) {
    SCOPED_TRACE("bound " + bound);
    const std::string report = dir / ("held" + bound + ".csv");
    const ChildResult r = cli({"-d", "3", "--max-deviation", bound, "-o",
                               dir / ("held" + bound + ".shp"), "--report", report, dir / "p.shp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<long long, Row> rows = parseReport(ReadBytes(report), false);
    long long held = 0;
    for (const auto& [feature, row] : rows) {
      SCOPED_TRACE(feature);
      held += row.held;
      EXPECT_EQ(row.held > 0,
                contains(row.actions, "odcinki przytrzymane przy granicy odchylenia"));
      // A ring left out (record 7's A-B-A beside its square) is measured
      // against as well: its distance is no movement of the smoothing.
      if (!row.deviation.empty() && !contains(row.actions, "ponad granicę") &&
          !contains(row.actions, "pominięte pierścienie")) {
        EXPECT_LE(std::stod(row.deviation), std::stod(bound) * (1 + 1e-9));
      }
    }
    EXPECT_GT(held, 0) << "the fixture no longer needs the bound";
    EXPECT_EQ(held, figure(r.out, "odcinki przytrzymane")) << r.out;
    // Record 1, a plain square, is held but not mended: it has a row now.
    ASSERT_TRUE(rows.count(1)) << r.out;
    EXPECT_EQ(rows.at(1).parts, 0);
  }
}

TEST_F(ReportCli, AMendedLineIsReportedWithTheLinesTheSummaryCounts) {
  FixtureLayer layer = SelfCrossingArcs();
  layer.records.push_back({{}, {"3"}});
  WriteShapefile(dir / "l.shp", layer);
  for (const std::string degree : {"1", "2", "3"}) {
    SCOPED_TRACE("degree " + degree);
    const std::string report = dir / ("l" + degree + ".csv");
    const ChildResult r = cli(
        {"-d", degree, "-o", dir / ("out" + degree + ".shp"), "--report", report, dir / "l.shp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<long long, Row> rows = parseReport(ReadBytes(report), false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(1).actions, "naprawiona linia (wycięta pętla lub mniej przejść)");
    EXPECT_EQ(rows.at(1).parts, figure(r.out, "naprawione linie")) << r.out;
    EXPECT_GT(rows.at(1).parts, 0);
    EXPECT_EQ(rows.at(1).area, "");  // a line has no area
    EXPECT_EQ(rows.at(3).actions, "pominięty obiekt bez geometrii");
  }
}

TEST_F(ReportCli, APartOverTheVertexLimitIsTheRowOfTheRecordThatStoppedTheRun) {
  FixtureLayer layer = AllKindsPolygons();
  const Ring big = RingOverTheVertexLimit(100);
  layer.records.push_back({{big}, AllKindsValues(3)});
  layer.records.push_back({{Square(300, 0, 10, true)}, AllKindsValues(4)});
  WriteShapefile(dir / "duze.shp", layer);
  for (const std::string threads : {"1", "4"}) {
    SCOPED_TRACE(threads + " threads");
    const std::string report = dir / ("duze" + threads + ".csv");
    const ChildResult r =
        cli({"-d", "3", "--threads", threads, "-o", dir / ("o" + threads + ".shp"), "--report",
             report, dir / "duze.shp"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::map<long long, Row> rows = parseReport(ReadBytes(report), false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, 3);
    EXPECT_EQ(rows.begin()->second.actions, "część ponad limit węzłów (przerwano)");
  }
}

// The GeoPackage report holds the rows of the CSV one, each with the
// geometry of the record it names; the run through GDAL (a GeoPackage
// output) reports the same rows under the same record numbers.
TEST_F(ReportCli, AGeoPackageReportCarriesTheInputGeometryAndGdalRunsReportTheSameRows) {
  WriteShapefile(dir / "p.shp", brokenPolygons());
  ASSERT_EQ(cli({"-q", "-d", "3", "-o", dir / "a.shp", "--report", dir / "r.csv", dir / "p.shp"})
                .exitCode,
            0);
  const ChildResult r =
      cli({"-q", "-d", "3", "-o", dir / "b.shp", "--report", dir / "r.gpkg", dir / "p.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::map<long long, Row> csv = parseReport(ReadBytes(dir / "r.csv"), false);
  const std::map<long long, Row> gpkg = parseReport(asCsv(dir / "r.gpkg"), true);
  ASSERT_EQ(gpkg.size(), csv.size());
  for (const auto& [feature, row] : csv) {
    SCOPED_TRACE(feature);
    const Row& other = gpkg.at(feature);
    EXPECT_EQ(other.actions, row.actions);
    EXPECT_EQ(other.parts, row.parts);
    if (!row.deviation.empty()) {
      // The CSV writes 15 digits.
      EXPECT_NEAR(std::stod(other.deviation), std::stod(row.deviation),
                  1e-13 * std::stod(row.deviation));
    }
    // The input's feature of that record, as GDAL reads it (from 0).
    const std::string dump = asCsv(dir / "p.shp", "FID=" + std::to_string(feature - 1));
    const std::string line = dump.substr(dump.find('\n') + 1);
    const std::string expected = csvFields(line.substr(0, line.find('\n'))).front();
    if (expected.empty()) {
      EXPECT_EQ(other.wkt, "");  // no shape in the input
    } else {
      // Ours is always a multi-polygon; GDAL reads a one-polygon record as
      // a polygon.
      ASSERT_EQ(expected.rfind("POLYGON (", 0), 0u) << expected;
      EXPECT_EQ(other.wkt, "MULTIPOLYGON (" + expected.substr(8) + ")");
    }
  }
  // Through GDAL: the same CSV, byte for byte.
  ASSERT_EQ(cli({"-q", "-d", "3", "-o", dir / "c.gpkg", "--report", dir / "g.csv", dir / "p.shp"})
                .exitCode,
            0);
  EXPECT_EQ(ReadBytes(dir / "g.csv"), ReadBytes(dir / "r.csv"));
}

// A run a signal stops writes no report: stopped before the output's
// commit, the rows would describe an output that is not on the disk; in
// it, the program ends as soon as the new output stands.
TEST_F(ReportCli, ARunStoppedBySignalWritesNoReport) {
  FixtureLayer layer = brokenPolygons();
  for (int i = 0; i < 20000; ++i)
    layer.records.push_back({{Square(2000 + 20 * (i % 100), 20 * (i / 100), 10, true)}, {"9"}});
  WriteShapefile(dir / "p.shp", layer);
  ChildOptions options;
  options.signalWhen = [](const std::string& line) { return line.rfind("P ", 0) == 0; };
  const ChildResult r = RunCli({"-d", "3", "--threads", "1", "--progress-lines", "-o",
                                dir / "o.shp", "--report", dir / "r.csv", dir / "p.shp"},
                               options);
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.err, "przerwano")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "r.csv"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(contains(entry.path().filename().string(), "r.")) << entry.path();
}

// Each refusal comes before the run: no output is written and the file
// the report would have hit keeps its bytes.
TEST_F(ReportCli, AReportPathOverTheRunsFilesOrAnExistingFileIsRefusedBeforeTheRun) {
  WriteShapefile(dir / "p.shp", brokenPolygons());
  std::filesystem::create_directory(dir.path() / "sub");
  WriteBytes(dir / "victim.txt", "keep me");
  WriteBytes(dir / "old.csv", "old report");
  std::filesystem::create_symlink(dir / "victim.txt", dir / "link.csv");
  std::filesystem::create_symlink(dir / "p.dbf", dir / "table-link.csv");
  std::filesystem::create_symlink(dir / "nowhere.txt", dir / "dangling.csv");
  struct Case {
    const char* name;
    std::string report;
    std::string output;
    bool overwrite;
  };
  const Case cases[] = {
      {"the input's main file", dir / "p.shp", dir / "o.shp", true},
      {"the input's table in another case", dir / "P.DBF", dir / "o.shp", true},
      {"a link to the input's table", dir / "table-link.csv", dir / "o.shp", true},
      {"the output", dir / "o.shp", dir / "o.shp", true},
      {"the output's table", dir / "o.dbf", dir / "o.shp", true},
      {"the GDAL output", dir / "o.gpkg", dir / "o.gpkg", true},
      {"an existing report", dir / "old.csv", dir / "o.shp", false},
      {"a link to another file", dir / "link.csv", dir / "o.shp", false},
      {"a dangling link", dir / "dangling.csv", dir / "o.shp", false},
      {"a folder", dir / "sub", dir / "o.shp", true},
  };
  const std::string input = ReadBytes(dir / "p.shp") + ReadBytes(dir / "p.dbf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-o", c.output, "--report", c.report};
    if (c.overwrite) args.push_back("--overwrite");
    args.push_back(dir / "p.shp");
    const ChildResult r = cli(args);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(contains(r.err, "--report: ")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(c.output)) << "the run went on";
  }
  EXPECT_EQ(ReadBytes(dir / "p.shp") + ReadBytes(dir / "p.dbf"), input);
  EXPECT_EQ(ReadBytes(dir / "victim.txt"), "keep me");
  EXPECT_EQ(ReadBytes(dir / "old.csv"), "old report");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.txt"));
}

// With --overwrite a link in the report's place is replaced by the new
// report, and what it pointed to keeps its bytes.
TEST_F(ReportCli, OverwriteReplacesTheReportNeverWritingThroughALink) {
  WriteShapefile(dir / "p.shp", brokenPolygons());
  WriteBytes(dir / "victim.txt", "keep me");
  for (const char* name : {"r.csv", "r.gpkg"}) {
    SCOPED_TRACE(name);
    std::filesystem::create_symlink(dir / "victim.txt", dir / name);
    const ChildResult r =
        cli({"-q", "--overwrite", "-o", dir / "o.shp", "--report", dir / name, dir / "p.shp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::is_symlink(dir / name));
    EXPECT_EQ(ReadBytes(dir / "victim.txt"), "keep me");
    // No backup or temporary file of ours stays beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_FALSE(contains(entry.path().filename().string(), "~")) << entry.path();
  }
  EXPECT_TRUE(contains(ReadBytes(dir / "r.csv"), "\r\n5,pominięty obiekt bez geometrii,0,0,,\r\n"));
}

}  // namespace
}  // namespace curvista
