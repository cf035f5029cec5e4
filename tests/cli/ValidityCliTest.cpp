// curvista-cli on polygons that smoothing breaks: the output is valid
// geometry as GDAL and GEOS judge it (through ogrinfo's SQLite dialect),
// the summary counts the repaired rings, --exact keeps the raw smoothing,
// and the bytes are the same for every thread count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliPath.h"
#include "FileBytes.h"
#include "JobFixtures.h"

namespace curvista {
namespace {

using namespace curvista::testing;

// A hole near a corner of its shell: the smoothed shell cuts the corner and
// the hole's corner pokes out of it.
const Ring shell = Square(0, 0, 100, true);
const Ring holeNearCorner = {{12, 12}, {49, 12}, {49, 50}, {12, 50}, {12, 12}};
// Already invalid: a bow tie.
const Ring bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}};

FixtureLayer brokenBySmoothing() {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = {{"ID", 'N', 5, 0}};
  for (int i = 0; i < 3; ++i) {
    Ring movedShell = shell;
    Ring movedHole = holeNearCorner;
    for (auto& p : movedShell) p.first += 200.0 * i;
    for (auto& p : movedHole) p.first += 200.0 * i;
    layer.records.push_back({{movedShell, movedHole}, {std::to_string(i)}});
  }
  layer.records.push_back({{Square(0, 300, 10, true), Square(3, 303, 2, false)}, {"3"}});
  layer.records.push_back({{bowTie}, {"4"}});
  return layer;
}

class ValidityCli : public ::testing::Test {
 protected:
  ChildResult cli(const std::vector<std::string>& args) { return RunCli(args); }

  // GEOS's verdict on every polygon of a layer: how many are invalid.
  std::string invalidCount(const fs::path& shp) {
    return OgrCountWhere(shp, "st_isvalid(geometry)=0");
  }

  TempDir dir;
};

TEST_F(ValidityCli, RepairsWhatSmoothingBrokeAndSaysHowManyRings) {
  const fs::path input = dir.path() / "blocks.shp";
  WriteShapefile(input, brokenBySmoothing());
  for (const std::string degree : {"1", "2", "3"}) {
    SCOPED_TRACE(degree);
    const fs::path repaired = dir.path() / ("repaired" + degree + ".shp");
    const fs::path raw = dir.path() / ("raw" + degree + ".shp");
    const ChildResult mended = cli({"-d", degree, "-o", repaired.string(), input.string()});
    ASSERT_EQ(mended.exitCode, 0) << mended.err;
    // Both rings of each of the three shells with a hole.
    EXPECT_NE(mended.out.find(", naprawione pierścienie: 6,"), std::string::npos) << mended.out;
    const ChildResult exact = cli({"-d", degree, "--exact", "-o", raw.string(), input.string()});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    EXPECT_EQ(exact.out.find("naprawione"), std::string::npos) << exact.out;
    // Only the bow tie, invalid from the start, stays invalid.
    EXPECT_EQ(invalidCount(repaired), "1");
    EXPECT_EQ(invalidCount(raw), "4");
    EXPECT_NE(ReadBytes(repaired), ReadBytes(raw));
    // The same bytes from one thread and from several.
    for (const std::string threads : {"1", "4"}) {
      const fs::path again = dir.path() / ("again" + degree + "_" + threads + ".shp");
      ASSERT_EQ(
          cli({"-q", "-d", degree, "--threads", threads, "-o", again.string(), input.string()})
              .exitCode,
          0);
      EXPECT_EQ(ReadBytes(again), ReadBytes(repaired)) << threads << " threads";
    }
  }
  // Quiet stays quiet.
  const ChildResult quiet = cli({"-q", "-o", (dir.path() / "quiet.shp").string(), input.string()});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out, "");
}

}  // namespace
}  // namespace curvista
