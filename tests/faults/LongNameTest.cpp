// Output names near the longest a folder entry takes: the run's own
// temporary, backup, journal, lock and staging names are longer than the
// output's unless cut short, and a run refused with "File name too long" on
// a name of ours would refuse an output the file system takes.

#include <gtest/gtest.h>

#include "FaultSupport.h"

namespace curvista::testing {
namespace {

TEST(LongName, AnyOutputNameTheFolderTakesIsWrittenAndReplaced) {
  if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
  for (const size_t length : {237u, 244u, 251u, 255u}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    TempDir dir;
    WriteShapefile(dir / "in.shp", PolygonLayer(20, 40));
    WriteBytes(dir / "in.prj", "PROJCS[\"x\"]");
    const std::string name = std::string(length - 4, 'w') + ".shp";
    const std::string output = dir / name;
    // The second run replaces the first one's output, through backups.
    for (int run = 0; run < 2; ++run) {
      const ChildResult r =
          RunChild({CliPath(), "-q", "--overwrite", "-o", output, dir / "in.shp"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string base = std::string(length - 4, 'w');
    std::set<std::string> expected = {"in.shp",      "in.shx",      "in.dbf",      "in.prj",
                                      base + ".shp", base + ".shx", base + ".dbf", base + ".prj"};
    for (const auto& [file, bytes] : TakeSnapshot(dir.path()))
      EXPECT_TRUE(expected.count(file)) << "left beside the output: " << file;
    EXPECT_TRUE(ReadWithOgr(output).opened);
  }
}

}  // namespace
}  // namespace curvista::testing
