// A source that is not a file nor a folder (a FIFO, a device) is refused
// before GDAL opens it: GDAL's open would wait on a FIFO for a writer, and
// the signal handlers only raise a flag, so not even SIGTERM would end the
// run. Each case is killed if it hangs, which fails it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "CliPath.h"
#include "JobFixtures.h"
#include "TempDir.h"

namespace curvista {
namespace {

using namespace curvista::testing;

TEST(SpecialSource, AFifoOrADeviceIsRefusedAtOnceAndNothingIsWritten) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "kolejka.gpkg").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "kolejka.geojson").c_str(), 0600), 0);
  struct Case {
    std::string source;
    const char* kind;
  };
  const Case cases[] = {
      {dir / "kolejka.gpkg", "kolejka FIFO"},
      {dir / "kolejka.geojson", "kolejka FIFO"},
      {"/dev/zero", "urządzenie"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ChildOptions options;
    options.killAfter = std::chrono::seconds(20);
    const ChildResult run =
        RunProgram(CliPath(), {"-q", "-o", dir / "wynik.gpkg", c.source}, options);
    EXPECT_FALSE(run.killed) << "the run waited on its source";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.source + ": to " + c.kind), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "wynik.gpkg"));
  }
}

}  // namespace
}  // namespace curvista
