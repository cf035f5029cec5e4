// curvista-cli on contours of a steep synthetic terrain, traced by
// gdal_contour from a grid the test writes: by default no line comes out
// crossing or touching itself (GEOS judges, through ogrinfo's SQLite
// dialect), and the summary counts the mended lines; --exact keeps the raw
// smoothing, which does cross.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CliPath.h"
#include "FileBytes.h"
#include "JobFixtures.h"

namespace curvista {
namespace {

using namespace curvista::testing;

// Steep bumps (a plateau with flanks that fall off as the fourth power of
// the distance) with small wrinkles on them, 10 m cells.
std::string terrainGrid(int cells) {
  struct Bump {
    double x, y, size, height;
  };
  const Bump bumps[] = {{40, 50, 20, 600},   {120, 60, 30, -300}, {90, 140, 25, 800},
                        {160, 150, 15, 500}, {60, 160, 35, 400},  {150, 30, 12, 700}};
  std::string text = "ncols " + std::to_string(cells) + "\nnrows " + std::to_string(cells) +
                     "\nxllcorner 500000\nyllcorner 5000000\ncellsize 10\n";
  for (int r = 0; r < cells; ++r) {
    for (int c = 0; c < cells; ++c) {
      const double x = c;
      const double y = cells - r;
      double z = 0;
      for (const Bump& b : bumps) {
        const double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.size * b.size);
        z += b.height / (1 + d2 * d2);
      }
      z += 6 * std::sin(x * 0.9 + 0.3 * y) * std::cos(y * 0.7) + 4 * std::sin(0.37 * x * y / cells);
      char value[32];
      std::snprintf(value, sizeof value, "%s%.2f", c ? " " : "", z);
      text += value;
    }
    text += '\n';
  }
  return text;
}

class LineMendCli : public ::testing::Test {
 protected:
  // GEOS's verdict on every line of a layer: how many are not simple.
  std::string nonSimpleCount(const fs::path& shp) {
    return OgrCountWhere(shp, "st_issimple(geometry)=0");
  }

  TempDir dir;
};

TEST_F(LineMendCli, ContoursOfASteepTerrainComeOutSimple) {
  const fs::path grid = dir.path() / "terrain.asc";
  WriteBytes(grid, terrainGrid(200));
  const fs::path contours = dir.path() / "contours.shp";
  const ChildResult traced = RunChild(
      {"/usr/bin/gdal_contour", "-q", "-i", "10", "-a", "elev", grid.string(), contours.string()});
  ASSERT_EQ(traced.exitCode, 0) << traced.err;
  ASSERT_EQ(nonSimpleCount(contours), "0");
  bool rawCrossed = false;
  for (const std::string degree : {"1", "2", "3"}) {
    SCOPED_TRACE(degree);
    const fs::path mended = dir.path() / ("mended" + degree + ".shp");
    const fs::path raw = dir.path() / ("raw" + degree + ".shp");
    const ChildResult run = RunCli({"-d", degree, "-o", mended.string(), contours.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nonSimpleCount(mended), "0");
    const ChildResult exact =
        RunCli({"-d", degree, "--exact", "-o", raw.string(), contours.string()});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    EXPECT_EQ(exact.out.find("naprawione"), std::string::npos) << exact.out;
    const std::string rawBad = nonSimpleCount(raw);
    rawCrossed = rawCrossed || rawBad != "0";
    // The bytes are the same from one thread and from several.
    const fs::path again = dir.path() / ("again" + degree + ".shp");
    ASSERT_EQ(
        RunCli({"-q", "-d", degree, "--threads", "4", "-o", again.string(), contours.string()})
            .exitCode,
        0);
    EXPECT_EQ(ReadBytes(again), ReadBytes(mended));
  }
  EXPECT_TRUE(rawCrossed) << "the raw smoothing no longer crosses: the fixture shows nothing";
}

TEST_F(LineMendCli, TheSummaryCountsTheMendedLines) {
  const fs::path input = dir.path() / "arcs.shp";
  WriteShapefile(input, SelfCrossingArcs());
  for (const std::string degree : {"1", "2", "3"}) {
    SCOPED_TRACE(degree);
    const fs::path output = dir.path() / ("arcs" + degree + ".shp");
    const ChildResult run = RunCli({"-d", degree, "-o", output.string(), input.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(", naprawione linie: 1,"), std::string::npos) << run.out;
    EXPECT_EQ(nonSimpleCount(output), "0");
  }
}

}  // namespace
}  // namespace curvista
