// An input whose .shp, .shx, .dbf, .shp.fld or .prj is a FIFO or a device:
// opening a FIFO for reading waits for a writer, and a device such as
// /dev/zero never ends. Every input file is opened without blocking and
// anything but a regular file is refused, so the run ends at once with an
// error naming the file and its kind, writes nothing and leaves the input as
// it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FaultSupport.h"

namespace curvista::testing {
namespace {

struct SpecialCase {
  const char* file;  // the input file replaced
  bool fifo;         // a FIFO; else a link to /dev/zero
  const char* kind;  // what the error calls it
};

TEST(SpecialFileInput, AFifoOrDeviceAsAnInputFileIsRefusedWithoutWaiting) {
  if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
  const std::vector<SpecialCase> cases = {
      {"in.shp", true, "a FIFO"},
      {"in.shx", true, "a FIFO"},
      {"in.dbf", true, "a FIFO"},
      {"in.shp.fld", true, "a FIFO"},
      {"in.prj", true, "a FIFO"},
      {"in.cpg", true, "a FIFO"},
      {"in.dbf", false, "a character device"},
      {"in.shx", false, "a character device"},
      {"in.shp.fld", false, "a character device"},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.fifo ? " a FIFO" : " /dev/zero"));
    TempDir dir;
    WriteShapefile(dir / "in.shp", PolygonLayer(5, 20));
    WriteBytes(dir / "in.shp.fld", "[GIS Fields]\r\nNAZWA=Nazwa ulicy\r\n");
    WriteBytes(dir / "in.prj", "PROJCS[\"x\"]");
    WriteBytes(dir / "in.cpg", "UTF-8");
    fs::remove(dir / c.file);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((dir / c.file).c_str(), 0644), 0);
    } else {
      fs::create_symlink("/dev/zero", dir / c.file);
    }
    const Snapshot before = TakeSnapshot(dir.path());
    ChildOptions options;
    // Only a safety net: a run that blocks on the FIFO is stopped here
    // instead of hanging the suite, and fails the test as killed.
    options.killAfter = std::chrono::seconds(60);
    const ChildResult r = RunChild({CliPath(), "-q", (dir / "in.shp")}, options);
    EXPECT_FALSE(r.killed) << "the run waited on the file";
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(dir / c.file + "\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.kind), std::string::npos) << r.err;
    EXPECT_TRUE(TakeSnapshot(dir.path()) == before) << Describe(TakeSnapshot(dir.path()));
  }
}

}  // namespace
}  // namespace curvista::testing
