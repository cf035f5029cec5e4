// curvista-cli killed with SIGKILL while it writes: at every rename of its
// file replacements (through strace's syscall injection) and at random
// moments of a large job. After each kill the output must be the previous
// set of files or the complete new one, never files of two writes nor one of
// the job's earlier saves (those go to its staging files); a cut-short
// replacement is put right by the recovery the next write runs; the input
// never changes; the next complete run leaves no temporary, backup or
// staging file behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <system_error>

#include "FaultSupport.h"
#include "GisReplaceRecovery.h"

namespace curvista::testing {
namespace {

const char* const kFinalNames[] = {"out.shp", "out.shx", "out.dbf", "out.shp.fld"};

Snapshot finals(const Snapshot& all) {
  Snapshot s;
  for (const char* name : kFinalNames)
    if (auto it = all.find(name); it != all.end()) s[name] = it->second;
  return WithoutTableDates(s);
}

// Empty when .shp, .shx, .dbf (and the field-name file when the layer has
// long names) are present and belong to one write: both
// headers give their file's length, every index entry points at the record
// of its number with its length, and the table holds one record per entry.
// `records` receives the record count.
std::string oneGeneration(const Snapshot& set, bool longNames, size_t& records) {
  for (const char* name : {"out.shp", "out.shx", "out.dbf"})
    if (!set.count(name)) return std::string(name) + " missing";
  if (set.count("out.shp.fld") != (longNames ? 1u : 0u)) return "field-name file";
  const std::string& shp = set.at("out.shp");
  const std::string& shx = set.at("out.shx");
  const std::string& dbf = set.at("out.dbf");
  if (shp.size() < 100 || GetBE32(shp, 24) * 2ull != shp.size()) return "main header length";
  if (shx.size() < 100 || GetBE32(shx, 24) * 2ull != shx.size()) return "index header length";
  if (shp.substr(32, 36) != shx.substr(32, 36)) return "main and index headers differ";
  records = (shx.size() - 100) / 8;
  size_t pos = 100;
  for (size_t k = 0; k < records; ++k) {
    if (pos + 8 > shp.size()) return "index has more entries than the main file records";
    if (GetBE32(shx, 100 + 8 * k) * 2ull != pos ||
        GetBE32(shx, 104 + 8 * k) != GetBE32(shp, pos + 4) || GetBE32(shp, pos) != k + 1)
      return "index entry " + std::to_string(k + 1) + " does not match its record";
    pos += 8 + 2ull * GetBE32(shp, pos + 4);
  }
  if (pos != shp.size()) return "main file has records the index lacks";
  if (dbf.size() < 32) return "table header";
  const uint32_t count = GetLE32(dbf, 4), headerLength = GetLE16(dbf, 8),
                 recordLength = GetLE16(dbf, 10);
  if (count != records)
    return "table holds " + std::to_string(count) + " records, index " + std::to_string(records);
  if (dbf.size() != headerLength + uint64_t{count} * recordLength + 1) return "table length";
  return {};
}

enum class Outcome { Previous, Complete, Intermediate, Recovered };

class Kill : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
  }

  // Writes the input, the previous output (degree 1) into work/ and the
  // complete output (degree 3) into ref/.
  // With longNames the input's field-name file gives a field a long name, so
  // every output set holds a field-name file as its fourth file.
  void prepare(int rings, int vertices, bool longNames = false) {
    fs::create_directories(dir_.path() / "work");
    fs::create_directories(dir_.path() / "ref");
    input_ = dir_ / "in.shp";
    WriteShapefile(input_, PolygonLayer(rings, vertices));
    if (longNames) WriteBytes(input_ + ".fld", "[GIS Fields]\r\nNAZWA=Nazwa ulicy\r\n");
    longNames_ = longNames;
    inputBefore_ = LayerFiles(TakeSnapshot(dir_.path()), "in");
    ASSERT_EQ(runCli(3, "ref").exitCode, 0);
    complete_ = finals(TakeSnapshot(dir_.path() / "ref"));
    ASSERT_EQ(runCli(1, "work").exitCode, 0);
    previous_ = TakeSnapshot(dir_.path() / "work");
    ASSERT_EQ(previous_.size(), longNames ? 4u : 3u) << Describe(previous_);
    ASSERT_NE(finals(previous_), complete_);
  }

  ChildResult runCli(int degree, const std::string& folder, const ChildOptions& options = {},
                     std::vector<std::string> prefix = {}) {
    std::vector<std::string> args = std::move(prefix);
    for (const std::string& a : {CliPath(), std::string("-q"), std::string("--overwrite"),
                                 std::string("-d"), std::to_string(degree), std::string("-o"),
                                 (dir_.path() / folder / "out.shp").string(), input_})
      args.push_back(a);
    return RunChild(args, options);
  }

  void restorePrevious() { RestoreSnapshot(dir_.path() / "work", previous_); }

  // Classifies what a kill left in work/, running the next write's recovery
  // when the files are not one generation. Fails the test on a mix, on an
  // intermediate set and on a leftover that is neither a temporary, a backup
  // nor a staging file.
  Outcome judge(const std::string& what) {
    SCOPED_TRACE(what);
    const fs::path work = dir_.path() / "work";
    Snapshot all = TakeSnapshot(work);
    for (const auto& [name, bytes] : all) {
      EXPECT_TRUE(finals(all).count(name) || IsLeftoverName(name)) << "unexpected file " << name;
    }
    bool recovered = false;
    size_t records = 0;
    Snapshot set = finals(all);
    std::string why = (set == finals(previous_) || set == complete_)
                          ? ""
                          : oneGeneration(set, longNames_, records);
    if (!why.empty()) {
      EXPECT_TRUE(GisRecoverInterruptedReplace((work / "out.shp").string()))
          << "files of two writes (" << why << ") and no recovery for them";
      recovered = true;
      set = finals(TakeSnapshot(work));
      why = (set == finals(previous_) || set == complete_)
                ? ""
                : oneGeneration(set, longNames_, records);
    }
    EXPECT_EQ(why, "") << "not one generation of files after the recovery";
    EXPECT_TRUE(LayerFiles(TakeSnapshot(dir_.path()), "in") == inputBefore_) << "the input changed";
    if (set == finals(previous_)) return recovered ? Outcome::Recovered : Outcome::Previous;
    if (set == complete_) return Outcome::Complete;
    // The job's first two saves (the input's polygons, the emptied layer) go
    // to its staging files; one of them under the output's name means the
    // previous output was lost.
    ADD_FAILURE() << "an intermediate set of " << records << " records under the output's name";
    return Outcome::Intermediate;
  }

  // One complete run after a kill: the complete output and nothing else.
  void expectNextRunCleans() {
    ASSERT_EQ(runCli(3, "work").exitCode, 0);
    const Snapshot after = TakeSnapshot(dir_.path() / "work");
    EXPECT_TRUE(finals(after) == complete_)
        << Describe(finals(after)) << " instead of " << Describe(complete_);
    EXPECT_EQ(LeftoverNames(after), std::vector<std::string>{});
  }

  TempDir dir_;
  std::string input_;
  bool longNames_ = false;
  Snapshot inputBefore_;
  Snapshot previous_;
  Snapshot complete_;
};

TEST_F(Kill, KilledAtEveryRenameLeavesOneGeneration) {
  if (RunChild({"/usr/bin/strace", "-V"}).exitCode != 0)
    GTEST_SKIP() << "strace is not installed: it places the kills on the renames";
  prepare(30, 40, true);
  int cuts = 0;
  int recovered = 0;
  for (int n = 1; n < 100; ++n) {
    restorePrevious();
    const std::string inject =
        "inject=rename,renameat,renameat2:signal=SIGKILL:when=" + std::to_string(n);
    // The leak checker of a sanitizer build cannot run under a tracer.
    const ChildResult run =
        runCli(3, "work", {},
               {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "/usr/bin/strace", "-f", "-qq", "-o",
                "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e", inject});
    if (run.exitCode == 0) break;  // fewer renames than n: the run went through
    ASSERT_EQ(run.exitCode, -1) << "neither killed nor done: " << run.err;
    ++cuts;
    if (judge("killed at rename " + std::to_string(n)) == Outcome::Recovered) ++recovered;
    if (HasFailure()) return;
  }
  std::cout << "kills at renames: " << cuts << ", cut-short replacements recovered: " << recovered
            << "\n";
  EXPECT_GE(cuts, 12) << "two staging writes and the final one, of four files each";
  EXPECT_GT(recovered, 0) << "no kill landed between the renames of one replacement";
  expectNextRunCleans();
}

TEST_F(Kill, KilledAtRandomMomentsOfALargeJobLeavesOneGeneration) {
  prepare(1000, 400);
  // The length of one run sets the range of the kill moments: the shortest
  // of three, as a busy machine only ever makes a run longer.
  auto runTime = std::chrono::steady_clock::duration::max();
  for (int i = 0; i < 3; ++i) {
    restorePrevious();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runCli(3, "work").exitCode, 0);
    runTime = std::min(runTime, std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(finals(TakeSnapshot(dir_.path() / "work")) == complete_);
  }

  // The kill moments come from a seed, new each run unless
  // CURVISTA_KILL_SEED gives one: a failure prints its seed, and the same
  // seed replays the same moments as fractions of the run's length, so a
  // replay on a slower or faster machine kills at the same stages of the run.
  unsigned seed = std::random_device{}();
  if (const char* fixed = std::getenv("CURVISTA_KILL_SEED")) {
    const char* end = fixed + std::strlen(fixed);
    const auto [stop, error] = std::from_chars(fixed, end, seed);
    ASSERT_TRUE(error == std::errc() && stop == end && stop != fixed)
        << "CURVISTA_KILL_SEED is not a whole number: " << fixed;
  }
  SCOPED_TRACE("seed " + std::to_string(seed) +
               " (replay: CURVISTA_KILL_SEED=" + std::to_string(seed) + ")");
  std::mt19937 random(seed);
  // Half the kills anywhere in the run, half in its last quarter, where the
  // smoothed output is written.
  const auto runMicros =
      static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(runTime).count());
  std::uniform_real_distribution<double> anywhere(0.0, 1.1);
  std::uniform_real_distribution<double> late(0.75, 1.1);
  int counts[4] = {0, 0, 0, 0};
  const int kills = 36;
  for (int k = 0; k < kills; ++k) {
    restorePrevious();
    const std::chrono::microseconds after(
        std::llround(runMicros * (k % 2 ? late(random) : anywhere(random))));
    ChildOptions options;
    options.killAfter = after;
    const ChildResult run = runCli(3, "work", options);
    ASSERT_TRUE(run.killed || run.exitCode == 0) << run.err;
    const Outcome outcome =
        judge("kill " + std::to_string(k + 1) + " after " + std::to_string(after.count()) + " us");
    ++counts[static_cast<int>(outcome)];
    if (HasFailure()) return;
  }
  std::cout << "random kills: " << kills << " (seed " << seed << ", run "
            << std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count()
            << " ms): previous " << counts[0] << ", complete " << counts[1] << ", intermediate "
            << counts[2] << ", recovered " << counts[3] << "\n";
  EXPECT_EQ(counts[static_cast<int>(Outcome::Intermediate)], 0);
  expectNextRunCleans();
}

}  // namespace
}  // namespace curvista::testing
