#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EGIS_Exception.h"
#include "FakeJobHost.h"
#include "FolderSnapshot.h"
#include "GisFileSystem.h"
#include "JobFixtures.h"
#include "SmoothingJob.h"
#include "SmoothingStopped.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_Viewer.h"

namespace curvista {
namespace {

using namespace curvista::testing;

// Opens the input as the window does: in the view, named after its file.
TGIS_LayerSHP* showInput(TGIS_Viewer& viewer, const std::string& path) {
  auto layer = std::make_unique<TGIS_LayerSHP>();
  layer->SetName(JobFileNamePart(path));
  layer->SetPath(path);
  return static_cast<TGIS_LayerSHP*>(&viewer.Add(std::move(layer)));
}

bool exists(const std::string& path) {
  return fs::exists(path);
}

// "x.SHP" with ".shx" -> "x.shx", the way the storage names companions.
std::string withExtension(const std::string& path, const std::string& ext) {
  return fs::path(path).replace_extension(ext).string();
}

int32_t mainFileShapeType(const std::string& shp) {
  return static_cast<int32_t>(GetLE32(ReadBytes(shp), 32));
}

size_t smoothedCount(size_t n, int degree, bool ring) {
  // A line: every pass turns c vertices into 2c - 2. A ring: 2^d (n - 1) + 1.
  if (ring) return (size_t{1} << degree) * (n - 1) + 1;
  for (int d = 0; d < degree; ++d) n = 2 * n - 2;
  return n;
}

FixtureLayer lineFixture() {
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = AllKindsOfFields();
  layer.records.push_back({{{{0, 0}, {10, 0}, {10, 10}}}, AllKindsValues(1)});
  layer.records.push_back(
      {{{{100, 100}, {110, 105}, {120, 100}, {130, 110}}, {{200.5, 0.25}, {201.5, 7.75}}},
       AllKindsValues(2)});
  layer.records.push_back({{{{-5, -5}, {-4, -3}, {-2, -3}, {0, -6}, {3, -1}}}, AllKindsValues(3)});
  return layer;
}

FixtureLayer polygonFixture() {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = AllKindsOfFields();
  layer.records.push_back({{Square(0, 0, 10, true), Square(3, 3, 2, false)}, AllKindsValues(1)});
  layer.records.push_back({{Square(20, 0, 4, true)}, AllKindsValues(2)});
  layer.records.push_back({{{{40, 0}, {42, 6}, {46, 1}, {40, 0}}}, AllKindsValues(3)});
  return layer;
}

// Field definitions without widths (float columns are always written 20 wide
// with 5 decimals) and values by meaning (a kept boolean may come back as Y
// for T, a float with more decimals).
std::vector<std::string> fieldKinds(const OgrLayer& layer) {
  std::vector<std::string> kinds;
  for (const std::string& def : layer.fieldDefs)
    kinds.push_back(def.substr(0, def.find(':', def.find(':') + 1)));
  return kinds;
}
std::vector<std::string> valueMeanings(const OgrLayer::Feature& feature) {
  std::vector<std::string> out = feature.values;
  if (out.size() == 5) {
    out[2] = std::to_string(std::stod(out[2]));
    out[3] = (out[3] == "T" || out[3] == "Y") ? "true" : "false";
  }
  return out;
}

struct JobRun {
  SmoothingJobResult result;
  OgrLayer output;
};

TEST(JobNames, ProposalCheckAndFileNamePart) {
  struct Case {
    const char* input;
    const char* proposal;
  };
  const Case proposals[] = {
      {"C:\\dane\\drogi.shp", "C:\\dane\\drogi_.shp"},
      {"C:\\dane.2011\\drogi.shp", "C:\\dane.2011\\drogi_.shp"},
      {"/dane/drogi.v2.shp", "/dane/drogi.v2_.shp"},
      // Without a "." in the file name the whole input is the base; a "." of
      // a folder must not cut it.
      {"/dane.2011/drogi", "/dane.2011/drogi_.shp"},
      {"drogi", "drogi_.shp"},
  };
  for (const auto& c : proposals) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(JobProposeOutput(c.input), c.proposal);
  }

  struct Check {
    const char* output;
    const char* message;
  };
  const std::string input = "/dane/drogi.shp";
  const Check checks[] = {
      {"/inne/drogi.shp", ""},  // same file name elsewhere: for the view to decide
      {"/dane/drogi_.shp", ""},
      {"/dane/drogi_.SHP", "Niedopuszczalne rozszerzenie pliku"},
      {"/dane/drogi_.shpx", "Niedopuszczalne rozszerzenie pliku"},
      {"/dane.shp/drogi", "Niedopuszczalne rozszerzenie pliku"},
      {"/dane/drogi.shp", "Nie mozna zapisać warstwy pod tą samą nazwą"},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(JobCheckOutputName(c.output, input), c.message);
  }

  EXPECT_EQ(JobFileNamePart("C:\\dane\\drogi.shp"), "drogi.shp");
  EXPECT_EQ(JobFileNamePart("C:drogi.shp"), "drogi.shp");
  EXPECT_EQ(JobFileNamePart("/dane/drogi.shp"), "drogi.shp");
  // The staging name holds this process's unique characters, so that it is
  // no name of the user's, and is the same on every call.
  for (const std::string output : {"/dane/drogi_.shp", "/dane.v2/wynik.shp"}) {
    const std::string staging = JobStagingPath(output);
    const std::string stem = output.substr(0, output.size() - 4) + "~job";
    EXPECT_TRUE(GisIsUniqueName(staging.substr(0, staging.size() - 4), stem)) << staging;
    EXPECT_EQ(staging.substr(staging.size() - 4), ".shp");
    EXPECT_EQ(JobStagingPath(output), staging);
  }
  EXPECT_EQ(JobLayerKind(ShapeType::Arc), 1);
  EXPECT_EQ(JobLayerKind(ShapeType::Polygon), 2);
  EXPECT_EQ(JobLayerKind(ShapeType::Point), 0);
  EXPECT_EQ(JobLayerKind(ShapeType::MultiPoint), 0);
}

struct JobOptions {
  bool keepAttributes = false;
  int threads = 1;
  bool withoutIndex = false;  // the input has no .shx
};

class SmoothingJobFiles : public ::testing::Test {
 protected:
  JobRun runJob(const FixtureLayer& fixture, int degree, JobOptions options = {}) {
    const std::string in = dir / "wejscie.shp";
    WriteShapefile(in, fixture);
    if (options.withoutIndex) fs::remove(dir / "wejscie.shx");
    SmoothingJob job;
    FakeJobHost host;
    job.SetInput(in, showInput(host.viewer, in));
    job.SmoothingDegree = degree;
    job.KeepAttributes = options.keepAttributes;
    job.Threads = options.threads;
    JobRun run;
    run.result = job.Run(host);
    EXPECT_FALSE(host.timerOn);
    EXPECT_EQ(host.gaugeMax, static_cast<int>(fixture.records.size()));
    EXPECT_EQ(host.gaugeSteps, static_cast<int>(fixture.records.size()));
    // The output joins the input in the view and stays there.
    EXPECT_EQ(host.viewer.Items().size(), 2u);
    EXPECT_EQ(job.OutputLayer, host.viewer.Get("wejscie_.shp"));
    for (const char* leftover : {"wejscie_.~shp", "wejscie_.~shx", "wejscie_.~dbf",
                                 "wejscie_~job.shp", "wejscie_~job.shx", "wejscie_~job.dbf"})
      EXPECT_FALSE(exists(dir / leftover)) << leftover;
    run.output = ReadWithOgr(dir / "wejscie_.shp");
    EXPECT_TRUE(run.output.opened);
    EXPECT_TRUE(run.output.messages.empty()) << run.output.messages.front();
    return run;
  }

  TempDir dir;
};

TEST_F(SmoothingJobFiles, LineJobWritesPolylinesWithTheCountsOfEachDegreeAndKeepsEveryPartsEnds) {
  const FixtureLayer fixture = lineFixture();
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    JobRun run = runJob(fixture, degree);
    EXPECT_EQ(mainFileShapeType(dir / "wejscie_.shp"), 3);
    ASSERT_EQ(run.output.features.size(), fixture.records.size());
    int64_t in = 0, out = 0;
    for (size_t f = 0; f < fixture.records.size(); ++f) {
      const Parts& want = fixture.records[f].parts;
      const Parts& got = run.output.features[f].parts;
      ASSERT_EQ(got.size(), want.size()) << "feature " << f;
      for (size_t p = 0; p < want.size(); ++p) {
        EXPECT_EQ(got[p].size(), smoothedCount(want[p].size(), degree, false));
        EXPECT_EQ(got[p].front(), want[p].front());
        EXPECT_EQ(got[p].back(), want[p].back());
        in += static_cast<int64_t>(want[p].size());
        out += static_cast<int64_t>(got[p].size());
      }
    }
    EXPECT_FALSE(run.result.StoppedAtLimit);
    EXPECT_EQ(run.result.ShapesRead, 3);
    EXPECT_EQ(run.result.ShapesWritten, 3);
    EXPECT_EQ(run.result.VerticesIn, in);
    EXPECT_EQ(run.result.VerticesOut, out);
  }
}

TEST_F(SmoothingJobFiles, PolygonJobWritesOnlyTheSmoothedPolygonsWithClosedRingsAndHoles) {
  const FixtureLayer fixture = polygonFixture();
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE("degree " + std::to_string(degree));
    JobRun run = runJob(fixture, degree);
    EXPECT_EQ(mainFileShapeType(dir / "wejscie_.shp"), 5);
    // As many records as input polygons: the copies the first write made are gone.
    ASSERT_EQ(run.output.features.size(), fixture.records.size());
    for (size_t f = 0; f < fixture.records.size(); ++f) {
      const Parts& want = fixture.records[f].parts;
      const Parts& got = run.output.features[f].parts;
      ASSERT_EQ(got.size(), want.size()) << "feature " << f;
      for (size_t p = 0; p < want.size(); ++p) {
        ASSERT_EQ(got[p].size(), smoothedCount(want[p].size(), degree, true));
        EXPECT_EQ(got[p].front(), got[p].back()) << "ring not closed";
        // A smoothed ring starts at the middle of the input's closing edge.
        const auto& a = want[p][want[p].size() - 2];
        const auto& b = want[p][0];
        EXPECT_DOUBLE_EQ(got[p].front().first, (a.first + b.first) / 2);
        EXPECT_DOUBLE_EQ(got[p].front().second, (a.second + b.second) / 2);
      }
    }
  }
}

TEST_F(SmoothingJobFiles, OutputTableHasTheInputFieldsWithEmptyValuesOrTheInputValuesWhenKept) {
  const FixtureLayer fixture = polygonFixture();
  WriteShapefile(dir / "wejscie.shp", fixture);
  const OgrLayer input = ReadWithOgr(dir / "wejscie.shp");
  ASSERT_EQ(input.features.size(), 3u);

  JobRun plain = runJob(fixture, 1);
  EXPECT_EQ(fieldKinds(plain.output), fieldKinds(input));
  for (const auto& feature : plain.output.features)
    for (const auto& value : feature.values) EXPECT_EQ(value, "");

  // The pooled procedures read ahead of the shape they add; the values
  // must still be those of the shape's own record, with or without index.
  const JobOptions keptRuns[] = {{true, 1, false}, {true, 4, false}, {true, 4, true}};
  for (const JobOptions& options : keptRuns) {
    SCOPED_TRACE("threads " + std::to_string(options.threads) +
                 (options.withoutIndex ? ", no index" : ""));
    JobRun kept = runJob(fixture, 1, options);
    EXPECT_EQ(fieldKinds(kept.output), fieldKinds(input));
    ASSERT_EQ(kept.output.features.size(), input.features.size());
    for (size_t f = 0; f < input.features.size(); ++f)
      EXPECT_EQ(valueMeanings(kept.output.features[f]), valueMeanings(input.features[f]))
          << "feature " << f;
    EXPECT_EQ(kept.result.VerticesIn, 5 + 5 + 5 + 4);  // square with hole, square, triangle
  }
}

// A layer that gives no shapes (none at all, or only records without
// points) still gives an output of its own kind: a line job's is a PolyLine
// layer. The records without points are counted as skipped.
TEST_F(SmoothingJobFiles, AnInputWithoutShapesGivesAnEmptyLayerOfItsKindWithTheFields) {
  for (int type : {3, 5}) {
    for (int nullRecords : {0, 3}) {
      SCOPED_TRACE("input type " + std::to_string(type) + ", " + std::to_string(nullRecords) +
                   " Null records");
      FixtureLayer empty;
      empty.shapeType = type;
      empty.fields = AllKindsOfFields();
      for (int i = 0; i < nullRecords; ++i)
        empty.records.push_back(FixtureRecord{{}, AllKindsValues(i)});
      JobRun run = runJob(empty, 2);
      EXPECT_EQ(mainFileShapeType(dir / "wejscie_.shp"), type);
      EXPECT_TRUE(run.output.features.empty());
      EXPECT_EQ(run.output.fieldDefs.size(), empty.fields.size());
      EXPECT_EQ(run.result.ShapesWritten, 0);
      EXPECT_EQ(run.result.ShapesSkippedEmpty, nullRecords);
    }
  }
}

// Every finished input record either gives an output shape or is counted as
// skipped, whatever made it give none: the user is never left to find a
// missing shape on their own. Where the values are kept, each such record
// stays as a Null record with its row, so that the output's records still
// pair with the input's by order.
TEST_F(SmoothingJobFiles, EveryRecordThatGivesNoShapeIsCountedAsSkipped) {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = AllKindsOfFields();
  layer.records = {
      {{Square(0, 0, 10, true)}, AllKindsValues(1)},
      {{}, AllKindsValues(2)},                            // a Null record
      {{Ring{{5, 5}}}, AllKindsValues(3)},                // one ring of one vertex
      {{Ring{{7, 7}}, Ring{{8, 8}}}, AllKindsValues(4)},  // two such rings
      {{Square(20, 0, 4, true)}, AllKindsValues(5)},
      // A ring there and back, its far vertex doubled: it bounds nothing.
      {{Ring{{20, 20}, {30, 30}, {30, 30}, {20, 20}}}, AllKindsValues(6)},
  };
  for (const bool keep : {false, true}) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(threads) + " threads" + (keep ? ", values kept" : ""));
      JobRun run = runJob(layer, 2, {keep, threads, false});
      EXPECT_EQ(run.result.ShapesWritten, 2);
      EXPECT_EQ(run.result.ShapesSkippedEmpty, 4);
      EXPECT_EQ(run.result.ShapesRead, 6);
      if (!keep) {
        EXPECT_EQ(run.output.features.size(), 2u);
        continue;
      }
      ASSERT_EQ(run.output.features.size(), layer.records.size());
      for (size_t f = 0; f < layer.records.size(); ++f) {
        const bool shaped = f == 0 || f == 4;
        EXPECT_EQ(run.output.features[f].parts.empty(), !shaped) << "record " << f + 1;
        EXPECT_EQ(run.output.features[f].values[0], AllKindsValues(static_cast<int>(f) + 1)[0])
            << "record " << f + 1;
      }
    }
  }
}

// The table cut short while a job that keeps attributes reads it (another
// program truncating it after the input was opened): the job fails naming
// the table, and the earlier output stays as it was, instead of rows of
// empty values coming out.
TEST_F(SmoothingJobFiles, ATableCutShortDuringAJobThatKeepsAttributesFailsTheJob) {
  FixtureLayer fixture;
  fixture.shapeType = 3;
  fixture.fields = AllKindsOfFields();
  for (int i = 0; i < 200; ++i)
    fixture.records.push_back({{{{0.0 + i, 0}, {1.0 + i, 2}, {2.0 + i, 1}}}, AllKindsValues(i)});
  // The output's shapes kept in memory or handed to the save's thread.
  for (const auto& [threads, keep] :
       {std::pair{1, true}, std::pair{4, true}, std::pair{4, false}}) {
    SCOPED_TRACE("threads " + std::to_string(threads) + (keep ? "" : ", shapes handed over"));
    JobRun earlier = runJob(fixture, 1, {true, threads, false});
    ASSERT_EQ(earlier.output.features.size(), 200u);
    const Snapshot before = TakeSnapshot(dir.path());

    SmoothingJob job;
    FakeJobHost host;
    host.keepOutput = keep;
    const std::string in = dir / "wejscie.shp";
    job.SetInput(in, showInput(host.viewer, in));
    job.KeepAttributes = true;
    job.Threads = threads;
    const std::string table = dir / "wejscie.dbf";
    fs::resize_file(table, fs::file_size(table) - 150 * 40);
    Snapshot expected = before;
    expected["wejscie.dbf"] = ReadBytes(table);
    try {
      job.Run(host);
      ADD_FAILURE() << "the job ended without error";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_FILEBADFORMAT) << e.what();
      EXPECT_EQ(e.Name(), table) << e.what();
    }
    EXPECT_TRUE(TakeSnapshot(dir.path()) == expected) << Describe(TakeSnapshot(dir.path()));
    WriteShapefile(in, fixture);
  }
}

TEST_F(SmoothingJobFiles, ReplacesAnEarlierOutputAndRemovesItsBackups) {
  FixtureLayer old = polygonFixture();
  old.records.resize(1);
  WriteShapefile(dir / "wejscie_.shp", old);
  // What a killed run (another process) left in its staging files is not
  // read, and goes.
  WriteBytes(dir / "wejscie_~jobKi11ed.shp", "cut short");
  WriteBytes(dir / "wejscie_~jobKi11ed.dbf~tmpAbC123", "cut short");
  JobRun run = runJob(lineFixture(), 1);
  EXPECT_FALSE(exists(dir / "wejscie_~jobKi11ed.shp"));
  EXPECT_FALSE(exists(dir / "wejscie_~jobKi11ed.dbf~tmpAbC123"));
  EXPECT_EQ(mainFileShapeType(dir / "wejscie_.shp"), 3);
  EXPECT_EQ(run.output.features.size(), 3u);
}

// Only the job's last save writes under the output's name, and it replaces
// the files whole or not at all: a last save that fails or is stopped leaves
// the earlier output as it was (its companions too), the job's staging files
// are gone, and the caller is told: a stopped save must not look like a
// finished one.
TEST_F(SmoothingJobFiles, AFailedOrStoppedLastSaveKeepsTheEarlierOutputAndNoStagingFile) {
  // Counts the writes and asks the one numbered stopAtWrite to stop.
  class StoppingViewer : public TGIS_Viewer {
   public:
    int writes = 0;
    int stopAtWrite = 0;

   protected:
    void BusyChanged(BusyStep step) override {
      if (step == BusyStep::Began && ++writes == stopAtWrite) InterruptBusy();
    }
  };
  class StoppingHost : public FakeJobHost {
   public:
    using FakeJobHost::FakeJobHost;
    TGIS_Viewer& Viewer() override { return stopping; }
    bool StopRequested() override { return stopBeforeSave; }
    StoppingViewer stopping;
    bool stopBeforeSave = false;
  };
  enum class Stop { EscDuringSave, AskedBeforeSave, RenameFails };
  struct Case {
    const char* name;
    Stop stop;
    int writesSeen;       // busy reports of the view: only the last save has one
    const char* failsOn;  // file the error names, when it fails
  };
  const Case cases[] = {
      {"stopped (Esc) during the last save", Stop::EscDuringSave, 1, nullptr},
      {"stop asked for before the last save", Stop::AskedBeforeSave, 0, nullptr},
      {"a directory at the output's table name", Stop::RenameFails, 1, "wejscie_.dbf"},
  };
  const std::string in = dir / "wejscie.shp";
  WriteShapefile(in, polygonFixture());
  // An input projection the output would get, were the save finished.
  fs::copy_file(std::string(CURVISTA_SOURCE_DIR) + "/examples/rzeki.prj", dir / "wejscie.prj");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureLayer earlier = polygonFixture();
    earlier.records.resize(1);
    WriteShapefile(dir / "wejscie_.shp", earlier);
    if (c.stop == Stop::RenameFails) {
      fs::remove(dir / "wejscie_.dbf");
      fs::create_directory(dir / "wejscie_.dbf");
    }
    const Snapshot before = TakeSnapshot(dir.path());
    SmoothingJob job;
    StoppingHost host;
    host.stopping.SetInterruptByEsc(true);
    // The staging set is written without a busy report (it holds no shape),
    // so the one write the view sees is the last save.
    host.stopping.stopAtWrite = c.stop == Stop::EscDuringSave ? 1 : 0;
    host.stopBeforeSave = c.stop == Stop::AskedBeforeSave;
    job.SetInput(in, showInput(host.stopping, in));
    try {
      job.Run(host);
      FAIL() << "the run returned as if it had saved";
    } catch (const SmoothingStopped& e) {
      EXPECT_NE(c.stop, Stop::RenameFails);
      EXPECT_STREQ(e.what(), JobInterruptedMessage);
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(c.stop, Stop::RenameFails);
      EXPECT_NE(std::string(e.what()).find(c.failsOn), std::string::npos) << e.what();
    }
    EXPECT_FALSE(host.timerOn);
    EXPECT_EQ(host.stopping.writes, c.writesSeen);
    EXPECT_TRUE(TakeSnapshot(dir.path()) == before);
    for (const auto& [name, bytes] : TakeSnapshot(dir.path()))
      EXPECT_EQ(name.find("~job"), std::string::npos) << name;
    fs::remove_all(dir / "wejscie_.dbf");
  }
}

TEST_F(SmoothingJobFiles, CopiesProjectionAndCodePageAndRemovesStaleOnes) {
  const std::string samplePrj = std::string(CURVISTA_SOURCE_DIR) + "/examples/rzeki.prj";
  fs::copy_file(samplePrj, dir / "wejscie.prj");
  WriteBytes(dir / "wejscie.cpg", "1250");
  runJob(lineFixture(), 1);
  EXPECT_EQ(ReadBytes(dir / "wejscie_.prj"), ReadBytes(samplePrj));
  EXPECT_TRUE(exists(dir / "wejscie_.cpg"));

  // An input without them: the output must not keep the earlier ones.
  fs::remove(dir / "wejscie.prj");
  fs::remove(dir / "wejscie.cpg");
  runJob(lineFixture(), 1);
  EXPECT_FALSE(exists(dir / "wejscie_.prj"));
  EXPECT_FALSE(exists(dir / "wejscie_.cpg"));
}

TEST_F(SmoothingJobFiles, RefusalsComeBeforeAnythingIsWritten) {
  // The input's file name in another folder clashes with the input in the view.
  WriteShapefile(dir / "drogi.shp", lineFixture());
  fs::create_directory(dir.path() / "inne");
  {
    SmoothingJob job;
    FakeJobHost host;
    job.SetInput(dir / "drogi.shp", showInput(host.viewer, dir / "drogi.shp"));
    job.OutputPath = (dir.path() / "inne" / "DROGI.shp").string();
    try {
      job.Run(host);
      FAIL() << "the name clash was not refused";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_LAYEREXIST);
    }
    EXPECT_FALSE(job.OutputWritten());
    EXPECT_TRUE(fs::is_empty(dir.path() / "inne"));
    EXPECT_EQ(host.viewer.Items().size(), 1u);
  }
  // Another spelling of the input path is still the input, and an input
  // "X.SHP" shares its index and table with the output "X.shp".
  WriteShapefile(dir / "X.SHP", lineFixture());  // companions X.shx, X.dbf
  const std::pair<std::string, std::string> sameFiles[] = {
      {dir / "drogi.shp", (dir.path() / "." / "drogi.shp").string()},
      {dir / "X.SHP", dir / "X.shp"},
  };
  for (const auto& [input, output] : sameFiles) {
    SCOPED_TRACE(output);
    const std::string before = ReadBytes(input) + ReadBytes(withExtension(input, ".shx")) +
                               ReadBytes(withExtension(input, ".dbf"));
    SmoothingJob job;
    FakeJobHost host;
    job.SetInput(input, showInput(host.viewer, input));
    job.OutputPath = output;
    try {
      job.Run(host);
      FAIL() << "the input was taken as output";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_SAMENAME);
      EXPECT_STREQ(e.what(), "Nie mozna zapisać warstwy pod tą samą nazwą");
    }
    EXPECT_FALSE(job.OutputWritten());
    EXPECT_EQ(ReadBytes(input) + ReadBytes(withExtension(input, ".shx")) +
                  ReadBytes(withExtension(input, ".dbf")),
              before);
  }
  // A point layer is neither lines nor polygons.
  {
    FixtureLayer points;
    points.shapeType = 1;
    points.fields = AllKindsOfFields();
    points.records.push_back({{{{1, 2}}}, AllKindsValues(1)});
    WriteShapefile(dir / "punkty.shp", points);
    SmoothingJob job;
    FakeJobHost host;
    job.SetInput(dir / "punkty.shp", showInput(host.viewer, dir / "punkty.shp"));
    EXPECT_EQ(job.LayerKind, 0);
    try {
      job.Run(host);
      FAIL() << "a point layer was smoothed";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE);
      EXPECT_STREQ(e.what(),
                   "Warstwa punkty.shp nie została rozpoznana jako liniowa lub poligonowa");
    }
    EXPECT_FALSE(exists(dir / "punkty_.shp"));
  }
}

// Layers of the user's whose names look like ours (the staging name of
// earlier versions, the plain backup names, their temporary names)
// stand beside the output: the run writes around them and removes none,
// and the output is replaced twice over them. One of them is the input.
TEST_F(SmoothingJobFiles, TheUsersFilesBesideTheOutputAreNeverRemoved) {
  const std::string in = dir / "wynik~job.shp";
  WriteShapefile(in, lineFixture());
  WriteBytes(dir / "wynik~job.prj", "PROJCS[\"x\"]");
  for (const char* name : {"wynik.~shp", "wynik.~shx", "wynik.~dbf", "wynik.~prj",
                           "wynik.~journal~tmp", "wynik.shp~tmp", "wynik~job.shp~tmp"})
    WriteBytes(dir / name, std::string("the user's ") + name);
  const Snapshot before = TakeSnapshot(dir.path());
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    SmoothingJob job;
    FakeJobHost host;
    job.SetInput(in, showInput(host.viewer, in));
    job.OutputPath = dir / "wynik.shp";
    job.Run(host);
    const Snapshot after = TakeSnapshot(dir.path());
    for (const auto& [name, bytes] : before) {
      ASSERT_TRUE(after.count(name)) << name << " was removed";
      EXPECT_EQ(after.at(name), bytes) << name << " changed";
    }
    for (const auto& [name, bytes] : after)
      EXPECT_TRUE(before.count(name) || name == "wynik.shp" || name == "wynik.shx" ||
                  name == "wynik.dbf" || name == "wynik.prj")
          << "left beside the output: " << name;
    EXPECT_EQ(mainFileShapeType(dir / "wynik.shp"), 3);
  }
}

TEST_F(SmoothingJobFiles, AFailureInsideTheJobReachesTheCallerWithTheTimerOff) {
  // The host fails while the procedures run (as a window may, out of memory).
  class FailingHost : public FakeJobHost {
   public:
    using FakeJobHost::FakeJobHost;
    void GaugeAdvance() override {
      if (++gaugeSteps == 2) throw std::runtime_error("host failure");
    }
  };
  const std::string in = dir / "wejscie.shp";
  WriteShapefile(in, lineFixture());
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "shapes kept" : "shapes handed over");
    SmoothingJob job;
    FailingHost host;
    host.keepOutput = keep;
    job.SetInput(in, showInput(host.viewer, in));
    const Snapshot before = TakeSnapshot(dir.path());
    EXPECT_THROW(job.Run(host), std::runtime_error);
    EXPECT_FALSE(host.timerOn);
    EXPECT_TRUE(job.OutputWritten());
    // The output's files were being written when it failed: none is left.
    EXPECT_TRUE(TakeSnapshot(dir.path()) == before) << Describe(TakeSnapshot(dir.path()));
  }
}

TEST_F(SmoothingJobFiles, ADamagedInputRecordFailsBeforeAnyOutputFileExists) {
  struct Case {
    const char* name;
    FixtureLayer layer;
    int offset;           // where the bytes go, from the second record's start
    const char bytes[4];  // what goes there
    const char* detail;   // the message's detail, when it is ours
  };
  const Case cases[] = {
      {"content length past the end of the file",
       lineFixture(),
       4,
       {0x00, 0x7f, 0x00, 0x00},
       nullptr},
      // A record of another type than the file's: smoothed as the layer's
      // kind it would become geometry that was never in the input.
      {"a polygon record in a polyline file",
       lineFixture(),
       8,
       {5, 0, 0, 0},
       "record 2 is a polygon in a layer of polylines"},
      {"a polyline record in a polygon file",
       polygonFixture(),
       8,
       {3, 0, 0, 0},
       "record 2 is a polyline in a layer of polygons"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir / "wejscie.shp";
    WriteShapefile(in, c.layer);
    {
      // The index gives where the second record starts, in 16-bit words.
      unsigned char word[4] = {};
      std::ifstream shx(withExtension(in, ".shx"), std::ios::binary);
      shx.seekg(100 + 8);
      shx.read(reinterpret_cast<char*>(word), 4);
      const int recordTwo = 2 * (word[0] << 24 | word[1] << 16 | word[2] << 8 | word[3]);
      std::fstream shp(in, std::ios::in | std::ios::out | std::ios::binary);
      shp.seekp(recordTwo + c.offset);
      shp.write(c.bytes, 4);
    }
    SmoothingJob job;
    FakeJobHost host;
    job.SetInput(in, showInput(host.viewer, in));
    try {
      job.Run(host);
      FAIL() << "a damaged record went unnoticed";
    } catch (const EGIS_Exception& e) {
      EXPECT_NE(std::string(e.what()).find("wejscie.shp"), std::string::npos) << e.what();
      if (c.detail) {
        EXPECT_EQ(e.Detail(), c.detail);
      }
    }
    EXPECT_FALSE(host.timerOn);
    EXPECT_FALSE(job.OutputWritten());
    for (const char* name : {"wejscie_.shp", "wejscie_.shx", "wejscie_.dbf"})
      EXPECT_FALSE(exists(dir / name)) << name;
  }
}

TEST_F(SmoothingJobFiles, VertexLimitEndsTheJobWithEarlierShapesSaved) {
  // At degree 3 a line part of n vertices grows to 8n - 14; 625,002 vertices
  // is the first count above the limit of 5,000,000.
  FixtureLayer fixture = lineFixture();
  Ring big;
  big.reserve(625'002);
  for (int i = 0; i < 625'002; ++i) big.emplace_back(i, (i % 7) * 0.5);
  fixture.records.insert(fixture.records.begin() + 1, {{big}, AllKindsValues(9)});
  const std::string in = dir / "wejscie.shp";
  WriteShapefile(in, fixture);
  SmoothingJob job;
  FakeJobHost host;
  job.SetInput(in, showInput(host.viewer, in));
  job.SmoothingDegree = 3;
  const SmoothingJobResult result = job.Run(host);
  EXPECT_TRUE(result.StoppedAtLimit);
  EXPECT_EQ(
      host.shown,
      (std::vector<std::string>{"Zbyt wiele węzłów w pojedyńczym obiekcie. Aplikacja przerwana."}));
  EXPECT_EQ(result.ShapesWritten, 1);
  const OgrLayer out = ReadWithOgr(dir / "wejscie_.shp");
  EXPECT_TRUE(out.messages.empty());
  ASSERT_EQ(out.features.size(), 1u);
  EXPECT_EQ(out.features[0].parts[0].size(), smoothedCount(3, 3, false));
}

}  // namespace
}  // namespace curvista
