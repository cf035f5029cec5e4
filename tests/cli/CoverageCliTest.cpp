// curvista-cli --coverage on a grid coverage written by the test, judged by
// GEOS through GDAL (bench/coverage_check.py), and the same bytes for any
// thread count.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliPath.h"
#include "CoverageFixtures.h"
#include "FileBytes.h"
#include "JobFixtures.h"

namespace curvista {
namespace {

using namespace curvista::testing;

const std::string checker = std::string(CURVISTA_SOURCE_DIR) + "/bench/coverage_check.py";

FixtureLayer gridLayer(int cells) {
  const coverage_fixtures::Grid grid(cells, 5);
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = {{"id", 'N', 6, 0}};
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      Ring ring;
      // Shapefile outer rings run clockwise.
      const std::vector<GeoPoint> cell = grid.Cell(i, j);
      for (auto p = cell.rbegin(); p != cell.rend(); ++p) {
        ring.push_back({p->X, p->Y});
      }
      layer.records.push_back({{ring}, {std::to_string(j * cells + i)}});
    }
  }
  return layer;
}

class CoverageCli : public ::testing::Test {
 protected:
  ChildResult run(const std::vector<std::string>& args, const std::string& program = CliPath()) {
    return RunProgram(program, args);
  }

  // The judge's fields for output against input: label, polygons, overlaps
  // in/out, holes in/out, new gaps, kept, invalid in/new, new overlaps,
  // seam ratio.
  std::vector<std::string> judge(const std::string& input, const std::string& output) {
    const ChildResult judged = run({checker, input, output}, "/usr/bin/python3");
    EXPECT_EQ(judged.exitCode, 0) << judged.err;
    std::istringstream fields(judged.out.substr(0, judged.out.find('\n')));
    std::vector<std::string> f;
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    EXPECT_EQ(f.size(), 12u) << judged.out;
    f.resize(12, "?");
    return f;
  }

  TempDir dir;
};

TEST_F(CoverageCli, NeighboursStaySeamlessAndThreadsDoNotChangeABit) {
  WriteShapefile(dir / "grid.shp", gridLayer(4));
  for (const std::string degree : {"1", "3"}) {
    SCOPED_TRACE("degree " + degree);
    std::string first[3];
    for (const std::string threads : {"1", "3", "8"}) {
      const std::string out = dir / ("c" + degree + "_" + threads + ".shp");
      const ChildResult r =
          run({"--coverage", "-d", degree, "--threads", threads, "-o", out, dir / "grid.shp"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.out.find("Obiekty: 16"), std::string::npos) << r.out;
      const std::string base = out.substr(0, out.size() - 4);
      const std::string bytes[3] = {ReadBytes(out), ReadBytes(base + ".shx"),
                                    ReadBytes(base + ".dbf")};
      if (threads == "1") {
        for (int k = 0; k < 3; ++k) first[k] = bytes[k];
        const std::vector<std::string> f = judge(dir / "grid.shp", out);
        EXPECT_EQ(f[1], "16");
        EXPECT_EQ(f[3], "0") << "overlapping neighbours";
        EXPECT_EQ(f[6], "0") << "new gaps";
        EXPECT_EQ(f[9], "0") << "polygons made invalid";
        EXPECT_GT(std::stod(f[7]), 0.99) << "shared boundary kept";
        EXPECT_EQ(f[11], "1.000") << "every seam point for point";
      } else {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bytes[k], first[k]) << "file " << k;
      }
    }
  }
}

TEST_F(CoverageCli, WithoutTheOptionTheSameLayerComesOutAsBefore) {
  // The plain job on the same grid opens the seams, which the judge sees:
  // the option is what makes the difference.
  WriteShapefile(dir / "grid.shp", gridLayer(3));
  const std::string out = dir / "plain.shp";
  ASSERT_EQ(run({"-q", "-d", "2", "-o", out, dir / "grid.shp"}).exitCode, 0);
  const std::vector<std::string> f = judge(dir / "grid.shp", out);
  EXPECT_NE(f[3], "0");
  EXPECT_EQ(f[10], f[3]) << "every overlap is new";
  EXPECT_GT(std::stod(f[11]), 1.1) << "split seams";
}

TEST_F(CoverageCli, CrossingOutlinesAreCountedInTheSummary) {
  // The third polygon lies across the boundary the first two share: their
  // outlines cross in the input already, and the output keeps the crossing.
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = {{"id", 'N', 6, 0}};
  layer.records.push_back({{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, {"1"}});
  layer.records.push_back({{{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}}, {"2"}});
  layer.records.push_back({{{{5, 5.5}, {5, 15.5}, {15, 15.5}, {15, 5.5}, {5, 5.5}}}, {"3"}});
  WriteShapefile(dir / "across.shp", layer);
  const ChildResult r = run({"--coverage", "-d", "3", dir / "across.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("przecięcia między granicami: "), std::string::npos) << r.out;
  const ChildResult quiet = run({"--coverage", "-q", "--overwrite", "-d", "3", dir / "across.shp"});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  // A seamless grid reports none, and neither does a short edge beside a
  // long one at a node, whose first smoothing crossed the neighbour's
  // outline: it is smoothed again on the arc, and the judge finds it clean.
  WriteShapefile(dir / "grid.shp", gridLayer(2));
  const ChildResult grid = run({"--coverage", "-d", "3", dir / "grid.shp"});
  ASSERT_EQ(grid.exitCode, 0) << grid.err;
  EXPECT_EQ(grid.out.find("przecięcia"), std::string::npos) << grid.out;
  FixtureLayer pair;
  pair.shapeType = 5;
  pair.fields = {{"id", 'N', 6, 0}};
  pair.records.push_back({{{{-100, 0.001}, {0, 0}, {0, -50}, {-100, -50}, {-100, 0.001}}}, {"1"}});
  pair.records.push_back({{{{0, 0}, {0.01, 0}, {100, 0}, {100, -50}, {0, -50}, {0, 0}}}, {"2"}});
  WriteShapefile(dir / "pair.shp", pair);
  const fs::path out = dir / "pair_smoothed.shp";
  const ChildResult mended = run({"--coverage", "-d", "3", "-o", out, dir / "pair.shp"});
  ASSERT_EQ(mended.exitCode, 0) << mended.err;
  EXPECT_EQ(mended.out.find("przecięcia"), std::string::npos) << mended.out;
  const std::vector<std::string> f = judge(dir / "pair.shp", out);
  EXPECT_EQ(f[3], "0") << "overlapping neighbours";
  EXPECT_EQ(f[6], "0") << "new gaps";
  EXPECT_EQ(f[9], "0") << "polygons made invalid";
  EXPECT_EQ(f[11], "1.000") << "the seam point for point";
}

TEST_F(CoverageCli, LineNetworkKeepsItsJunctionsAndCountsTheCrossingsItHad) {
  // Roads with T-junctions on segments and on vertices, a shared stretch and
  // a three-way node; then a second layer whose two lines cross where
  // neither has a vertex, in the input already.
  FixtureLayer roads;
  roads.shapeType = 3;
  roads.fields = {{"id", 'N', 6, 0}};
  roads.records.push_back({{{{0, 0}, {4, 1}, {8, -1}, {12, 1}, {16, 0}}}, {"1"}});
  roads.records.push_back({{{{10, 0}, {11, 4}, {9, 8}, {10, 12}}}, {"2"}});
  roads.records.push_back({{{{8, -1}, {7, -5}, {9, -9}}}, {"3"}});
  roads.records.push_back({{{{16, 0}, {12, 1}, {13, 6}, {20, 5}}}, {"4"}});
  roads.records.push_back({{{{10, 12}, {5, 13}}, {{10, 12}, {15, 14}}}, {"5"}});
  WriteShapefile(dir / "roads.shp", roads);
  const fs::path out = dir / "roads_smoothed.shp";
  const ChildResult r = run({"--coverage", "-d", "3", "-o", out, dir / "roads.shp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("przecięcia"), std::string::npos) << r.out;
  const ChildResult judged =
      run({std::string(CURVISTA_SOURCE_DIR) + "/bench/network_check.py", dir / "roads.shp", out},
          "/usr/bin/python3");
  ASSERT_EQ(judged.exitCode, 0) << judged.err;
  // lines, junctions, detached, moved ends, new contacts, new overlaps,
  // complex inputs, new self-crossings
  EXPECT_EQ(judged.out, "network\t6\t10\t0\t0\t0\t0\t0\t0\n");

  FixtureLayer across;
  across.shapeType = 3;
  across.fields = {{"id", 'N', 6, 0}};
  across.records.push_back({{{{0, 0}, {4, 1}, {8, -1.5}, {12, 1}, {16, 0}}}, {"1"}});
  across.records.push_back({{{{9, -6}, {11, -2}, {9.5, 2}, {10.5, 6}}}, {"2"}});
  WriteShapefile(dir / "across.shp", across);
  const ChildResult crossing = run({"--coverage", "-d", "2", dir / "across.shp"});
  ASSERT_EQ(crossing.exitCode, 0) << crossing.err;
  EXPECT_NE(crossing.out.find("przecięcia między liniami: "), std::string::npos) << crossing.out;
}

}  // namespace
}  // namespace curvista
