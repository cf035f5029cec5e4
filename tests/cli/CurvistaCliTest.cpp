// Runs the built curvista-cli on layers written by the tests and reads the
// results back through GDAL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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

class CurvistaCli : public ::testing::Test {
 protected:
  ChildResult cli(const std::vector<std::string>& args) { return RunCli(args); }
  std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
};

TEST_F(CurvistaCli, UsageErrorsExitWithTwoAndHelpIsPolish) {
  WriteShapefile(dir / "l.shp", AllKindsLines());
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"-d", "4", dir / "l.shp"},
      {"-d", "x", dir / "l.shp"},
      {"-d"},
      {"--threads", "0", dir / "l.shp"},
      {"--threads", "2x", dir / "l.shp"},
      {"--frobnicate", dir / "l.shp"},
      {"--overwrite=yes", dir / "l.shp"},
      {dir / "l.shp", dir / "l2.shp"},
  };
  for (const auto& args : bad) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    ChildResult r = cli(args);
    EXPECT_EQ(r.exitCode, 2);
    // The error and one line pointing to --help, not the whole help.
    EXPECT_TRUE(r.err.rfind("curvista-cli: ", 0) == 0) << r.err;
    EXPECT_TRUE(r.err.ends_with("\nWięcej informacji: curvista-cli --help\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"l.dbf", "l.shp", "l.shx"}));

  ChildResult help = cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(contains(help.out, "stopień wygładzenia")) << help.out;
  EXPECT_TRUE(contains(help.out, "--keep-attributes"));

  // --threads is accepted with a valid count.
  EXPECT_EQ(cli({"-q", "--threads", "4", dir / "l.shp"}).exitCode, 0);
}

TEST_F(CurvistaCli, SmoothsToTheProposedNameAndPrintsTheSummary) {
  WriteShapefile(dir / "drogi.shp", AllKindsLines());
  ChildResult r = cli({dir / "drogi.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Not a terminal: no progress line, nothing on stderr at all.
  EXPECT_EQ(r.err, "");
  // Degree 2: 3 -> 6, 2 -> 2 and 4 -> 10 vertices.
  EXPECT_TRUE(contains(r.out, "Zakończono wygładzanie\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Obiekty: 2, węzły wejściowe: 9, węzły wyjściowe: 18, czas: "))
      << r.out;
  // Not asked for: not measured.
  EXPECT_FALSE(contains(r.out, "odchylenie")) << r.out;
  // Asked for: smoothing moved the lines, so the figure is there, not zero.
  const ChildResult measured = cli({"--overwrite", "--deviation", dir / "drogi.shp"});
  ASSERT_EQ(measured.exitCode, 0) << measured.err;
  EXPECT_TRUE(contains(measured.out, " s, największe odchylenie: ")) << measured.out;
  EXPECT_FALSE(contains(measured.out, "największe odchylenie: 0\n")) << measured.out;

  const OgrLayer out = ReadWithOgr(dir / "drogi_.shp");
  EXPECT_TRUE(out.messages.empty()) << out.messages.front();
  EXPECT_EQ(out.geometryType, "LINE STRING");
  ASSERT_EQ(out.features.size(), 2u);
  EXPECT_EQ(out.features[0].parts[0].size(), 6u);
  ASSERT_EQ(out.features[1].parts.size(), 2u);
  EXPECT_EQ(out.features[1].parts[1].size(), 10u);
  EXPECT_EQ(out.features[1].parts[1].back(), (std::pair<double, double>{12, 3}));

  // -q: nothing on either stream.
  ChildResult quiet = cli({"-q", "--overwrite", "-d", "1", dir / "drogi.shp"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// Records without points (a Null record, a line whose only part is empty)
// give no output shape; the summary says how many were skipped, and says
// nothing of them when there were none.
TEST_F(CurvistaCli, RecordsWithoutPointsAreCountedInTheSummary) {
  FixtureLayer layer = AllKindsLines();
  layer.records.insert(layer.records.begin() + 1, FixtureRecord{{}, AllKindsValues(3)});
  layer.records.push_back(FixtureRecord{{Ring{}}, AllKindsValues(4)});
  WriteShapefile(dir / "drogi.shp", layer);
  ChildResult r = cli({dir / "drogi.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out,
                       "Obiekty: 2, węzły wejściowe: 9, węzły wyjściowe: 18, "
                       "pominięte puste obiekty: 2, czas: "))
      << r.out;
  // The values are kept by default, and with them the records' places.
  EXPECT_EQ(ReadWithOgr(dir / "drogi_.shp").features.size(), 4u);
  r = cli({"--overwrite", "--no-attributes", dir / "drogi.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "pominięte puste obiekty: 2, czas: ")) << r.out;
  EXPECT_EQ(ReadWithOgr(dir / "drogi_.shp").features.size(), 2u);

  WriteShapefile(dir / "drogi.shp", AllKindsLines());
  r = cli({"--overwrite", dir / "drogi.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(contains(r.out, "pominięte")) << r.out;
}

// A ring there and back (a hole A-B-A) or a point repeated bounds nothing:
// left out, as an empty part is, and counted; GDAL reads every ring that is
// written (fewer than four points would make it warn and refuse the polygon).
TEST_F(CurvistaCli, RingsThatBoundNothingAreLeftOutAndCountedInTheSummary) {
  FixtureLayer layer = AllKindsPolygons();
  layer.records[0].parts.push_back({{6, 6}, {8, 6}, {6, 6}});
  layer.records.push_back({{{{30, 30}, {30, 30}, {30, 30}, {30, 30}}}, AllKindsValues(3)});
  WriteShapefile(dir / "jeziora.shp", layer);
  const ChildResult r = cli({dir / "jeziora.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "pominięte puste obiekty: 1, pominięte pierścienie: 2, czas: "))
      << r.out;
  const OgrLayer out = ReadWithOgr(dir / "jeziora_.shp");
  EXPECT_TRUE(out.messages.empty()) << out.messages.front();
  // The record left without a ring keeps its place and values.
  ASSERT_EQ(out.features.size(), 3u);
  EXPECT_TRUE(out.features[2].parts.empty());
  EXPECT_EQ(out.features[2].values.at(0), "droga3");
  EXPECT_EQ(out.features[0].parts.size(), 2u);
  for (const auto& feature : out.features) {
    for (const auto& ring : feature.parts) EXPECT_GE(ring.size(), 4u);
  }
}

// The table's code-page byte says how its text is encoded; without a .cpg
// it is all a reader has. The output keeps the input's, so kept text still
// reads as it did.
TEST_F(CurvistaCli, TheOutputKeepsTheInputTablesCodePage) {
  FixtureLayer layer = AllKindsLines();
  layer.records[0].values[0] =
      "\xA3\xF3"
      "d\x9F";  // Łódź in code page 1250
  WriteShapefile(dir / "drogi.shp", layer);
  std::string dbf = ReadBytes(dir / "drogi.dbf");
  dbf[29] = static_cast<char>(0xC8);
  WriteBytes(dir / "drogi.dbf", dbf);
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep-attributes" : "plain");
    std::vector<std::string> args = {"-q", "--overwrite", dir / "drogi.shp"};
    if (keep) args.insert(args.begin(), "--keep-attributes");
    const ChildResult r = cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(static_cast<uint8_t>(ReadBytes(dir / "drogi_.dbf")[29]), 0xC8);
    if (keep) {
      EXPECT_EQ(ReadWithOgr(dir / "drogi_.shp").features[0].values[0], "Łódź");
    }
  }
}

// A set saved by a system that ignores case: its index and table are
// found, and the output has the input's shapes and values.
TEST_F(CurvistaCli, AnUpperCaseSetIsSmoothedWithItsIndexAndTable) {
  WriteShapefile(dir / "drogi.shp", AllKindsLines());
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    std::string upper = ext;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    fs::rename(dir / ("drogi" + std::string(ext)), dir / ("DROGI" + upper));
  }
  const ChildResult r = cli({"-q", "--keep-attributes", dir / "DROGI.SHP"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no warning: the index was used
  const OgrLayer out = ReadWithOgr(dir / "DROGI_.shp");
  ASSERT_EQ(out.features.size(), 2u);
  EXPECT_EQ(out.features[1].values[0], "droga2");
}

// The output's columns have the input's names as its table stores them:
// non-ASCII letters (here in code page 1250) and a leading digit are not
// replaced, which would rename the columns for every other reader.
TEST_F(CurvistaCli, TheOutputColumnsKeepTheInputsColumnNames) {
  FixtureLayer layer = AllKindsLines();
  layer.fields[0].name = "D\xA3UGO\x8C\xC6";  // DŁUGOŚĆ
  layer.fields[1].name = "1st";
  WriteShapefile(dir / "drogi.shp", layer);
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep-attributes" : "plain");
    std::vector<std::string> args = {"-q", "--overwrite", dir / "drogi.shp"};
    if (keep) args.insert(args.begin(), "--keep-attributes");
    const ChildResult r = cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string out = ReadBytes(dir / "drogi_.dbf");
    EXPECT_EQ(out.substr(32, 11), std::string("D\xA3UGO\x8C\xC6\0\0\0\0", 11));
    EXPECT_EQ(out.substr(64, 11), std::string("1ST\0\0\0\0\0\0\0\0", 11));
    EXPECT_FALSE(fs::exists(dir / "drogi_.shp.fld"));
  }
}

// --keep-attributes copies the table as it is: each column with its type,
// width and decimals, each value's bytes unchanged, whatever a conversion
// to a number and back would have made of them (GDAL's N(24,15), a
// 20-digit whole number, 1.5 or text in a whole-number column, F(19,11)).
TEST_F(CurvistaCli, KeptAttributesAreTheInputsColumnsAndBytesUnchanged) {
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = {{"GDALREAL", 'N', 24, 15}, {"BIG", 'N', 20, 0},    {"HALF", 'N', 10, 0},
                  {"TEXTNUM", 'N', 8, 0},    {"RATIO", 'F', 19, 11}, {"NAZWA", 'C', 6, 0},
                  {"FLAG", 'L', 1, 0},       {"DAY", 'D', 8, 0}};
  layer.records.push_back(
      {{{{0, 0}, {10, 0}, {10, 10}}},
       {"123456789.12345678901234", "12345678901234567890", "1.5", "abc", "0.64285714286",
        "\xA3\xF3"
        "d\x9F",
        "?", "20110921"}});
  layer.records.push_back({{{{5, 5}, {6, 9}}},
                           {"-0.000000000000001", "-1234567890123456789", "7", "", "-1.5e-300",
                            "  x", "T", "        "}});
  WriteShapefile(dir / "drogi.shp", layer);
  // The second record deleted in the table: it stays deleted.
  std::string table = ReadBytes(dir / "drogi.dbf");
  table[GetLE16(table, 8) + GetLE16(table, 10)] = '*';
  WriteBytes(dir / "drogi.dbf", table);
  const ChildResult r = cli({"-q", "--keep-attributes", dir / "drogi.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::string in = ReadBytes(dir / "drogi.dbf");
  const std::string out = ReadBytes(dir / "drogi_.dbf");
  const size_t headerLength = 32 + 32 * layer.fields.size() + 1;
  ASSERT_EQ(GetLE16(out, 8), headerLength);
  ASSERT_EQ(GetLE16(out, 10), GetLE16(in, 10));
  for (size_t i = 0; i < layer.fields.size(); ++i) {
    SCOPED_TRACE(layer.fields[i].name);
    const size_t d = 32 + 32 * i;
    EXPECT_EQ(out.substr(d, 11), in.substr(d, 11));          // name
    EXPECT_EQ(out[d + 11], in[d + 11]);                      // type
    EXPECT_EQ(out.substr(d + 16, 2), in.substr(d + 16, 2));  // width, decimals
  }
  EXPECT_EQ(out.substr(headerLength), in.substr(headerLength))
      << "the records' bytes, deletion flags included";

  // An independent reader sees the same columns and values in both.
  const OgrLayer before = ReadWithOgr(dir / "drogi.shp");
  const OgrLayer after = ReadWithOgr(dir / "drogi_.shp");
  EXPECT_EQ(after.fieldDefs, before.fieldDefs);
  ASSERT_EQ(after.features.size(), before.features.size());
  for (size_t f = 0; f < before.features.size(); ++f)
    EXPECT_EQ(after.features[f].values, before.features[f].values);
}

TEST_F(CurvistaCli, PolygonsKeepAttributesOnRequestAndOpenInOgrinfoWithoutWarnings) {
  WriteShapefile(dir / "jeziora.shp", AllKindsPolygons());
  ChildResult r =
      cli({"-d", "3", "--keep-attributes", "-o", dir / "wynik.shp", dir / "jeziora.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const OgrLayer out = ReadWithOgr(dir / "wynik.shp");
  EXPECT_TRUE(out.messages.empty()) << out.messages.front();
  ASSERT_EQ(out.features.size(), 2u);
  EXPECT_EQ(out.features[0].parts.size(), 2u);
  EXPECT_EQ(out.features[0].parts[0].size(), 33u);
  EXPECT_EQ(out.features[0].values[0], "droga1");
  EXPECT_EQ(out.features[1].values[1], "102");
  EXPECT_EQ(out.features[1].values[4], "2011/09/22");

  // ogrinfo itself, as a user would run it.
  ChildResult info = RunShell("ogrinfo -al -so " + ShellQuote(dir / "wynik.shp"));
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.err, "");
  EXPECT_TRUE(contains(info.out, "Feature Count: 2"));
}

TEST_F(CurvistaCli, PreviewIsDrawnBesideTheJobAndItsFailureIsAnError) {
  if (!fs::exists(std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-preview"))
    GTEST_SKIP() << "built without Qt: no preview helper";
  WriteShapefile(dir / "jeziora.shp", AllKindsPolygons());
  ChildResult r = cli({"-q", "--preview", dir / "podglad.png", dir / "jeziora.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string png = ReadBytes(dir / "podglad.png");
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // A picture that cannot be written fails the run before the output is
  // touched: the previous output stays as it was.
  const std::string previous = ReadBytes(dir / "jeziora_.shp");
  ChildResult bad = cli(
      {"-q", "--overwrite", "-d", "3", "--preview", dir / "brak/podglad.png", dir / "jeziora.shp"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(contains(bad.err, "podglad.png")) << bad.err;
  EXPECT_EQ(ReadBytes(dir / "jeziora_.shp"), previous);
}

TEST_F(CurvistaCli, AnExistingOutputIsReplacedOnlyWithOverwrite) {
  WriteShapefile(dir / "a.shp", AllKindsLines());
  FixtureLayer old = AllKindsPolygons();
  WriteShapefile(dir / "a_.shp", old);
  const std::string before =
      ReadBytes(dir / "a_.shp") + ReadBytes(dir / "a_.shx") + ReadBytes(dir / "a_.dbf");

  ChildResult refused = cli({dir / "a.shp"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(contains(refused.err, "--overwrite")) << refused.err;
  EXPECT_EQ(ReadBytes(dir / "a_.shp") + ReadBytes(dir / "a_.shx") + ReadBytes(dir / "a_.dbf"),
            before);

  ChildResult replaced = cli({"--overwrite", dir / "a.shp"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(filesIn(dir.path()),
            (std::vector<std::string>{"a.dbf", "a.shp", "a.shx", "a_.dbf", "a_.shp", "a_.shx"}));
  EXPECT_EQ(ReadWithOgr(dir / "a_.shp").geometryType, "LINE STRING");

  // Any file of the output's set alone is an output the run would replace
  // or remove.
  for (const char* name : {"b_.prj", "b_.cpg", "b_.shp.fld"}) {
    SCOPED_TRACE(name);
    WriteShapefile(dir / "b.shp", AllKindsLines());
    WriteBytes(dir / name, "the user's");
    ChildResult alone = cli({dir / "b.shp"});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_TRUE(contains(alone.err, "--overwrite")) << alone.err;
    EXPECT_EQ(ReadBytes(dir / name), "the user's");
    EXPECT_FALSE(fs::exists(dir / "b_.shp"));
    fs::remove(dir / name);
  }
}

TEST_F(CurvistaCli, RefusalsExitWithOneAndWriteNothing) {
  WriteShapefile(dir / "l.shp", AllKindsLines());
  FixtureLayer points;
  points.shapeType = 1;
  points.fields = AllKindsOfFields();
  points.records.push_back({{{{1, 2}}}, AllKindsValues(1)});
  WriteShapefile(dir / "punkty.shp", points);
  WriteBytes(dir / "zepsuty.shp", "not a shapefile");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"capital extension",
       {"-o", dir / "w.SHP", dir / "l.shp"},
       "Niedopuszczalne rozszerzenie pliku"},
      {"output is the input",
       {"--overwrite", "-o", dir / "l.shp", dir / "l.shp"},
       "Nie mozna zapisać warstwy pod tą samą nazwą"},
      {"input spelled otherwise",
       {"--overwrite", "-o", (dir.path() / "." / "l.shp").string(), dir / "l.shp"},
       "Nie mozna zapisać warstwy pod tą samą nazwą"},
      {"points",
       {dir / "punkty.shp"},
       "Warstwa punkty.shp nie została rozpoznana jako liniowa lub poligonowa"},
      {"missing input", {dir / "brak.shp"}, "Wybrana warstwa nie może być otwarta: 0030"},
      {"damaged input", {dir / "zepsuty.shp"}, "Wybrana warstwa nie może być otwarta: "},
  };
  const std::string input = ReadBytes(dir / "l.shp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = cli(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
  EXPECT_EQ(ReadBytes(dir / "l.shp"), input);
  EXPECT_EQ(filesIn(dir.path()),
            (std::vector<std::string>{"l.dbf", "l.shp", "l.shx", "punkty.dbf", "punkty.shp",
                                      "punkty.shx", "zepsuty.shp"}));
}

TEST_F(CurvistaCli, TheInputsFileNameInAnotherFolderIsFine) {
  WriteShapefile(dir / "l.shp", AllKindsLines());
  fs::create_directory(dir.path() / "inne");
  ChildResult r = cli({"-o", (dir.path() / "inne" / "l.shp").string(), dir / "l.shp"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadWithOgr(dir.path() / "inne" / "l.shp").features.size(), 2u);
}

TEST_F(CurvistaCli, VertexLimitExitsWithThreeAndKeepsEarlierShapes) {
  // A ring of 625,000 vertices outgrows the limit at degree 3.
  FixtureLayer layer = AllKindsPolygons();
  const Ring big = RingOverTheVertexLimit(100);
  layer.records.push_back({{big}, AllKindsValues(3)});
  WriteShapefile(dir / "duze.shp", layer);
  ChildResult r = cli({"-d", "3", dir / "duze.shp"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_TRUE(contains(
      r.err, "curvista-cli: Zbyt wiele węzłów w pojedyńczym obiekcie. Aplikacja przerwana."))
      << r.err;
  EXPECT_TRUE(contains(r.out, "Obiekty: 2,")) << r.out;
  const OgrLayer out = ReadWithOgr(dir / "duze_.shp");
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(out.features.size(), 2u);
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

using namespace curvista::testing;

TEST(CurvistaCliFailure, ARunWhoseLastSaveFailsLeavesThePreviousSetWhole) {
  TempDir dir;
  WriteShapefile(dir / "l.shp", AllKindsLines());
  // A folder where the output's projection file should go: the input's is
  // written with the rest of the output in one replacement, which fails at
  // that name and puts the previous set back: here, no output at all.
  WriteBytes(dir / "l.prj", ReadBytes(std::string(CURVISTA_SOURCE_DIR) + "/examples/rzeki.prj"));
  fs::create_directory(dir / "l_.prj");
  ChildResult r = RunChild({CliPath(), dir / "l.shp"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(contains(r.err, "--overwrite")) << "the folder counts as an output: " << r.err;
  r = RunChild({CliPath(), "--overwrite", dir / "l.shp"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(contains(r.err, "l_.prj")) << r.err;
  EXPECT_TRUE(fs::is_directory(dir / "l_.prj"));
  for (const char* name : {"l_.shp", "l_.shx", "l_.dbf", "l_~job.shp", "l_~job.shx", "l_~job.dbf",
                           "l_.~shp", "l_.~shx", "l_.~dbf", "l_.~prj", "l_.~journal", "l_.~lock"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;
}

TEST_F(CurvistaCli, TheTextPathGivesTheSameFilesAsTheDirectOne) {
  // --via-text is the reference the direct read-back must equal, on one
  // thread and on several.
  WriteShapefile(dir / "p.shp", AllKindsPolygons());
  const auto files = [&](const std::string& out) {
    return ReadBytes(dir / (out + ".shp")) + ReadBytes(dir / (out + ".shx")) +
           ReadBytes(dir / (out + ".dbf"));
  };
  ASSERT_EQ(cli({"-q", "-d", "3", "--via-text", "-o", dir / "t.shp", dir / "p.shp"}).exitCode, 0);
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const std::string out = std::string("d") + threads;
    ASSERT_EQ(
        cli({"-q", "-d", "3", "--threads", threads, "-o", dir / (out + ".shp"), dir / "p.shp"})
            .exitCode,
        0);
    EXPECT_TRUE(files("t") == files(out));
  }
  EXPECT_GT(files("t").size(), 1000u);
}

}  // namespace
}  // namespace curvista
