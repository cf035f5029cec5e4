// Two writes of the same output at once: a run holds a lock on the output's
// set of files (an flock on out.~lock beside them) for its whole job, so a
// second run is refused at once with a clear error instead of mixing its
// files with the first one's (or deleting the first one's staging files).

#include <gtest/gtest.h>
#include <sys/file.h>

#include "FaultSupport.h"

namespace curvista::testing {
namespace {

// The names whose bytes differ between two snapshots, or that only one has.
std::string Difference(const Snapshot& a, const Snapshot& b) {
  std::string text;
  const auto add = [&](const std::string& name, const std::string& what) {
    text += (text.empty() ? "" : ", ") + name + " " + what;
  };
  for (const auto& [name, bytes] : a) {
    const auto other = b.find(name);
    if (other == b.end())
      add(name, "(" + std::to_string(bytes.size()) + ") only after");
    else if (other->second != bytes)
      add(name, "(" + std::to_string(bytes.size()) + " vs " + std::to_string(other->second.size()) +
                    ") differs");
  }
  for (const auto& [name, bytes] : b)
    if (a.find(name) == a.end()) add(name, "(" + std::to_string(bytes.size()) + ") missing");
  return text.empty() ? "none" : text;
}

class Lock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
    fs::create_directories(dir_.path() / "out");
    WriteShapefile(dir_ / "in.shp", PolygonLayer(300, 100));
    WriteBytes(dir_ / "in.prj", "PROJCS[\"x\"]");
  }

  std::string command(int degree, const std::string& folder) const {
    return ShellQuote(CliPath()) + " -q --overwrite -d " + std::to_string(degree) + " -o " +
           ShellQuote((dir_.path() / folder / "out.shp").string()) + " " +
           ShellQuote(dir_ / "in.shp");
  }

  // The complete output of one degree, written alone.
  Snapshot reference(int degree) {
    const std::string folder = "ref" + std::to_string(degree);
    fs::create_directories(dir_.path() / folder);
    const ChildResult r = RunShell(command(degree, folder));
    EXPECT_EQ(r.exitCode, 0) << "reference run, degree " << degree << ": " << r.err;
    return WithoutTableDates(TakeSnapshot(dir_.path() / folder));
  }

  TempDir dir_;
};

TEST_F(Lock, ARunIsRefusedWhileAnotherHoldsTheOutputsLock) {
  ASSERT_EQ(RunShell(command(1, "out")).exitCode, 0);
  const Snapshot previous = TakeSnapshot(dir_.path() / "out");
  const fs::path lockFile = dir_.path() / "out" / "out.~lock";
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

  const ChildResult r = RunShell(command(3, "out"));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // In the user's words: their output, and why it is refused.
  EXPECT_NE(r.err.find("Plik wynikowy " + (dir_.path() / "out" / "out.shp").string() +
                       " jest właśnie zapisywany przez inne wygładzanie"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(".~lock"), std::string::npos) << r.err;
  Snapshot after = TakeSnapshot(dir_.path() / "out");
  // The holder's lock file is the holder's: the refused run leaves it.
  EXPECT_EQ(after.erase("out.~lock"), 1u);
  EXPECT_TRUE(after == previous) << Describe(after) << " instead of " << Describe(previous);
  ::close(fd);
  fs::remove(lockFile);

  // Once the lock is let go the same run goes through and leaves no lock.
  const ChildResult again = RunShell(command(3, "out"));
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_FALSE(fs::exists(lockFile));
}

// Without the lock about one pair in ten left a mixed set; this many pairs
// catch that nearly always, in a few seconds.
constexpr int kTrials = 24;

TEST_F(Lock, TwoRunsAtOnceNeverLeaveAMixedSet) {
  const Snapshot degree1 = reference(1);
  const Snapshot degree3 = reference(3);
  ASSERT_FALSE(degree1 == degree3);
  const fs::path out = dir_.path() / "out";
  int refused = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string e1 = ShellQuote((dir_.path() / "err1").string());
    const std::string e3 = ShellQuote((dir_.path() / "err3").string());
    // Both start together; each one's exit code goes to stdout.
    const ChildResult both =
        RunShell("{ " + command(1, "out") + " 2>" + e1 + " & a=$!; " + command(3, "out") + " 2>" +
                 e3 + " & b=$!; wait $a; " + "echo $?; wait $b; echo $?; }");
    int code1 = -1, code3 = -1;
    std::istringstream(both.out) >> code1 >> code3;
    const std::string err1 = ReadBytes(dir_.path() / "err1");
    const std::string err3 = ReadBytes(dir_.path() / "err3");
    const Snapshot after = WithoutTableDates(TakeSnapshot(out));
    // A failure of a run this rare must be told in full the first time:
    // both exit codes as the shell saw them (128 + n for a signal), both
    // error texts, and how the set differs from each run's own output.
    std::ostringstream seen;
    seen << "\nshell: exit " << both.exitCode << ", signal " << both.signal << ", stdout \""
         << both.out << "\", stderr \"" << both.err << "\"\ndegree 1: exit " << code1
         << ", stderr \"" << err1 << "\"\ndegree 3: exit " << code3 << ", stderr \"" << err3
         << "\"\nset after: " << Describe(after)
         << "\nagainst degree 1: " << Difference(after, degree1)
         << "\nagainst degree 3: " << Difference(after, degree3);
    for (const auto& [code, err] : {std::pair{code1, err1}, std::pair{code3, err3}}) {
      EXPECT_TRUE(code == 0 || code == 1) << seen.str();
      if (code == 1) {
        EXPECT_NE(err.find("jest właśnie zapisywany przez inne wygładzanie"), std::string::npos)
            << seen.str();
        ++refused;
      }
    }
    ASSERT_TRUE(code1 == 0 || code3 == 0) << seen.str();
    // The run that finished last is the output, whole.
    const bool whole = (code1 == 0 && after == degree1) || (code3 == 0 && after == degree3);
    EXPECT_TRUE(whole) << "a mixed or incomplete set" << seen.str();
    if (HasFailure()) return;
  }
  std::cout << "runs refused because the other held the lock: " << refused << " of " << 2 * kTrials
            << "\n";
}

}  // namespace
}  // namespace curvista::testing
