// curvista-cli asked to stop with SIGTERM, as a caller cancelling it does
// (QGIS, a service manager): at every rename of its saves, and in the middle
// of the smoothing and of the final write. Each time the output must be the
// previous set or the complete new one as it stands, with no recovery
// needed and no temporary, backup or staging file left beside it, the input
// unchanged, and the process ended by SIGTERM so that the caller sees it
// stopped.

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

#include "FaultSupport.h"

namespace curvista::testing {
namespace {

// Runs `args` and sends SIGTERM once the progress line `trigger` ("P 0.30")
// or a later one has been written.
ChildResult runAndTerminate(const std::vector<std::string>& args, const std::string& trigger) {
  ChildOptions options;
  // "P 0.42" lines compare as text in their order.
  options.signalWhen = [&trigger](const std::string& line) {
    return line.rfind("P ", 0) == 0 && line.substr(0, 6) >= trigger;
  };
  options.signalOnLine = SIGTERM;
  return RunChild(args, options);
}

class Terminate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
  }

  // The input, the previous output (degree 1) in work/ and the complete
  // output (degree 3) in ref/.
  void prepare(int rings, int vertices) {
    fs::create_directories(dir_.path() / "work");
    fs::create_directories(dir_.path() / "ref");
    input_ = dir_ / "in.shp";
    WriteShapefile(input_, PolygonLayer(rings, vertices));
    inputBefore_ = LayerFiles(TakeSnapshot(dir_.path()), "in");
    ASSERT_EQ(RunChild(args(3, "ref")).exitCode, 0);
    complete_ = WithoutTableDates(TakeSnapshot(dir_.path() / "ref"));
    ASSERT_EQ(RunChild(args(1, "work")).exitCode, 0);
    previous_ = TakeSnapshot(dir_.path() / "work");
  }

  std::vector<std::string> args(int degree, const std::string& folder) const {
    return {CliPath(),     "-q",
            "--overwrite", "--progress-lines",
            "-d",          std::to_string(degree),
            "-o",          (dir_.path() / folder / "out.shp").string(),
            input_};
  }

  void restorePrevious() { RestoreSnapshot(dir_.path() / "work", previous_); }

  enum class Outcome { Previous, Complete, Other };
  Outcome judge() {
    const Snapshot now = TakeSnapshot(dir_.path() / "work");
    EXPECT_EQ(LeftoverNames(now), std::vector<std::string>{});
    EXPECT_TRUE(LayerFiles(TakeSnapshot(dir_.path()), "in") == inputBefore_) << "the input changed";
    if (now == previous_) return Outcome::Previous;
    if (WithoutTableDates(now) == complete_) return Outcome::Complete;
    ADD_FAILURE() << "neither the previous nor the complete output: " << Describe(now);
    return Outcome::Other;
  }

  TempDir dir_;
  std::string input_;
  Snapshot inputBefore_;
  Snapshot previous_;
  Snapshot complete_;
};

TEST_F(Terminate, AtEveryRenameTheOutputIsWholeAndNothingIsLeft) {
  if (RunChild({"/usr/bin/strace", "-V"}).exitCode != 0)
    GTEST_SKIP() << "strace is not installed: it places the signals on the renames";
  prepare(30, 40);
  int stops = 0, completes = 0;
  for (int n = 1; n < 100; ++n) {
    restorePrevious();
    std::vector<std::string> traced = {
        "/usr/bin/env",
        "ASAN_OPTIONS=detect_leaks=0",
        "/usr/bin/strace",
        "-f",
        "-qq",
        "-o",
        "/dev/null",
        "-e",
        "trace=rename,renameat,renameat2",
        "-e",
        "inject=rename,renameat,renameat2:signal=SIGTERM:when=" + std::to_string(n)};
    for (const std::string& a : args(3, "work")) traced.push_back(a);
    const ChildResult run = RunChild(traced);
    if (run.exitCode == 0) break;  // fewer renames than n: the run went through
    SCOPED_TRACE("SIGTERM at rename " + std::to_string(n) + ": " + run.err);
    // strace ends itself by the signal that ended the program.
    EXPECT_EQ(run.exitCode, -1) << "not ended by a signal";
    ++stops;
    if (judge() == Outcome::Complete) ++completes;
    if (HasFailure()) return;
  }
  std::cout << "SIGTERM at renames: " << stops
            << ", of which the complete output stood: " << completes << "\n";
  EXPECT_GE(stops, 6) << "the staging write and the final one, of three files each";
  EXPECT_GT(completes, 0) << "no signal landed among the final renames";
}

TEST_F(Terminate, DuringTheSmoothingAndTheFinalWriteThePreviousOutputStays) {
  // Large enough that the run has a percent step every few milliseconds.
  prepare(1200, 250);
  // The smoothing writes the output's new files as it goes, so the later
  // signals land in that write, before the renames.
  int stopped = 0;
  for (const char* at : {"P 0.10", "P 0.30", "P 0.60", "P 0.85"}) {
    SCOPED_TRACE(at);
    restorePrevious();
    const ChildResult run = runAndTerminate(args(3, "work"), at);
    const bool bySigterm = run.signal == SIGTERM;
    stopped += bySigterm;
    // The very end of a run may finish before the signal is seen.
    if (!bySigterm) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(judge() == Outcome::Complete);
      continue;
    }
    // A signal seen before the last save's renames leaves the previous
    // output and says so; one that lands during or after them (a loaded
    // machine can deliver the late triggers that late) leaves the complete
    // new output, and then no message may claim the output unchanged.
    const bool saidUnchanged =
        run.err.find("curvista-cli: przerwano na żądanie; plik wynikowy") != std::string::npos;
    const Outcome outcome = judge();
    if (saidUnchanged)
      EXPECT_TRUE(outcome == Outcome::Previous) << run.err;
    else
      EXPECT_TRUE(outcome == Outcome::Complete) << "stopped without a word: " << run.err;
  }
  EXPECT_GE(stopped, 3) << "the run ends before a signal sent in its first half is seen";
}

// The GDAL path runs in a module of its own; the signal reaches it through
// the program's flag, and its progress through the program's line.
TEST_F(Terminate, AGeoPackageJobStopsInTheSmoothingAndInTheWriteAndWritesNothing) {
  if (!fs::exists("/usr/bin/ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not installed";
  input_ = dir_ / "in.shp";
  WriteShapefile(input_, PolygonLayer(1200, 250));
  const std::string gpkg = dir_ / "in.gpkg";
  ASSERT_EQ(RunChild({"/usr/bin/ogr2ogr", "-f", "GPKG", gpkg, input_}).exitCode, 0);
  fs::create_directories(dir_.path() / "work");
  const std::vector<std::string> args = {CliPath(), "-q", "--progress-lines",     "-d",
                                         "3",       "-o", dir_ / "work/out.gpkg", gpkg};
  int stopped = 0;
  // The smoothing covers the first 80 % of the run, the write the rest.
  for (const char* at : {"P 0.30", "P 0.85"}) {
    SCOPED_TRACE(at);
    const ChildResult run = runAndTerminate(args, at);
    if (run.signal != SIGTERM) {
      // The very end of a run may finish before the signal is seen.
      EXPECT_EQ(run.exitCode, 0) << run.err;
      fs::remove(dir_.path() / "work/out.gpkg");
      continue;
    }
    ++stopped;
    EXPECT_NE(run.err.find("curvista-cli: przerwano na żądanie; plik wynikowy"), std::string::npos)
        << run.err;
    EXPECT_EQ(Describe(TakeSnapshot(dir_.path() / "work")), Describe({}))
        << "an output or its staging folder was left";
  }
  EXPECT_EQ(stopped, 2) << "a signal sent mid-run was not seen";
}

}  // namespace
}  // namespace curvista::testing
