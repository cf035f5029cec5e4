// The command line's own texts and progress reports: --version, the
// machine-readable progress lines, and the progress line a terminal shows.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CliPath.h"
#include "JobFixtures.h"

namespace curvista {
namespace {

using namespace curvista::testing;

FixtureLayer manyLines(int count) {
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = AllKindsOfFields();
  for (int i = 0; i < count; ++i)
    layer.records.push_back({{{{0.0 + i, 0}, {10.0 + i, 3}, {10.0 + i, 10}}}, AllKindsValues(i)});
  return layer;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CliCommandLine, VersionIsTheBuildsVersion) {
  TempDir dir;
  const ChildResult r = RunChild({CliPath(), "--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("curvista-cli ") + CURVISTA_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

// "P 0.00" first, "P 1.00" last, each a percent above the one before and
// nothing else on stderr; the summary on stdout as without the option, and
// -q silences the summary only.
TEST(CliCommandLine, ProgressLinesRiseByPercentsToOne) {
  TempDir dir;
  // More shapes than percents, so that every step has one to report it.
  WriteShapefile(dir / "l.shp", manyLines(300));
  for (const char* degree : {"1", "3"}) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string("degree ") + degree + (quiet ? ", -q" : ""));
      std::vector<std::string> args = {CliPath(), "--overwrite", "--progress-lines", "-d", degree};
      if (quiet) args.push_back("-q");
      args.push_back(dir / "l.shp");
      const ChildResult r = RunChild(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(quiet, r.out.empty()) << r.out;
      const std::vector<std::string> lines = linesOf(r.err);
      ASSERT_GE(lines.size(), 50u) << r.err;
      EXPECT_EQ(lines.front(), "P 0.00");
      EXPECT_EQ(lines.back(), "P 1.00");
      int before = -1;
      for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), 6u) << line;
        ASSERT_EQ(line.substr(0, 2), "P ") << line;
        ASSERT_TRUE(line[3] == '.') << line;
        const int percent = (line[2] - '0') * 100 + (line[4] - '0') * 10 + (line[5] - '0');
        EXPECT_GT(percent, before) << line;
        before = percent;
      }
    }
  }
}

// The terminal's progress line names each phase in Polish. `script` gives
// the program a terminal as its stderr.
TEST(CliCommandLine, TerminalProgressIsPolish) {
  TempDir dir;
  if (RunShell("script --version").exitCode != 0)
    GTEST_SKIP() << "no script(1) to give the program a terminal";
  WriteShapefile(dir / "drogi.shp", manyLines(5));
  const std::string command = ShellQuote(CliPath()) + " " + ShellQuote(dir / "drogi.shp");
  const ChildResult r = RunShell("script -qec " + ShellQuote(command) + " /dev/null");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Wygładzanie ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Zapisywanie \"drogi_.shp\" ["), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Saving"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace curvista
