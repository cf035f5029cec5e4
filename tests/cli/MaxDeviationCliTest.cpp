// --max-deviation on the command line: a bound beyond every movement gives
// the plain run's bytes; a tight one holds stretches, says how many, and
// its largest deviation stays within it; a bound that is no distance is
// refused before anything is written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliPath.h"
#include "FileBytes.h"
#include "JobFixtures.h"

namespace curvista {
namespace {

using namespace curvista::testing;

// A wavy line with sharp wiggles, and a zigzag.
FixtureLayer wigglyLines() {
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = {{"ID", 'N', 5, 0}};
  Ring wave, zigzag;
  for (int i = 0; i < 200; ++i)
    wave.push_back({i * 3.0, 20 * std::sin(i * 0.1) + (i % 6 == 0 ? 4.0 : 0.0)});
  for (int i = 0; i < 40; ++i) zigzag.push_back({i * 2.0, (i % 2) * 7.0});
  layer.records.push_back({{wave}, {"1"}});
  layer.records.push_back({{zigzag}, {"2"}});
  return layer;
}

// The figure after "największe odchylenie: " on the summary's first line.
double deviationFigure(const std::string& out) {
  const std::string key = "największe odchylenie: ";
  const std::size_t at = out.find(key);
  if (at == std::string::npos) return -1.0;
  return std::strtod(out.c_str() + at + key.size(), nullptr);
}

TEST(MaxDeviationCli, BoundsTheResultAndSaysWhatItHeld) {
  TempDir dir;
  WriteShapefile(dir / "l.shp", wigglyLines());
  for (const char* degree : {"1", "3"}) {
    SCOPED_TRACE(std::string("degree ") + degree);
    const ChildResult plain =
        RunCli({"--overwrite", "-d", degree, "-o", dir / "plain.shp", dir / "l.shp"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const ChildResult loose = RunCli({"--overwrite", "-d", degree, "--max-deviation", "1e6", "-o",
                                      dir / "loose.shp", dir / "l.shp"});
    ASSERT_EQ(loose.exitCode, 0) << loose.err;
    EXPECT_EQ(ReadBytes(dir / "loose.shp"), ReadBytes(dir / "plain.shp"));
    EXPECT_EQ(ReadBytes(dir / "loose.shx"), ReadBytes(dir / "plain.shx"));
    EXPECT_EQ(loose.out.find("odcinki przytrzymane"), std::string::npos) << loose.out;
    // With a bound the figure is given, measured or not.
    const double moved = deviationFigure(loose.out);
    EXPECT_GT(moved, 0.0) << loose.out;

    const ChildResult tight = RunCli({"--overwrite", "-d", degree, "--max-deviation=0.5", "-o",
                                      dir / "tight.shp", dir / "l.shp"});
    ASSERT_EQ(tight.exitCode, 0) << tight.err;
    EXPECT_NE(tight.out.find(", odcinki przytrzymane: "), std::string::npos) << tight.out;
    const double held = deviationFigure(tight.out);
    EXPECT_GT(held, 0.0) << tight.out;
    EXPECT_LE(held, 0.5) << tight.out;
    EXPECT_NE(ReadBytes(dir / "tight.shp"), ReadBytes(dir / "plain.shp"));
  }
}

// Through GDAL the bound reaches the smoothing as on the shapefile path:
// the same figure and count, and a loose bound writes the plain bytes.
TEST(MaxDeviationCli, TheGdalPathHoldsAsTheShapefilePathDoes) {
  TempDir dir;
  WriteShapefile(dir / "l.shp", wigglyLines());
  const auto run = [&](const std::string& output, const char* bound) {
    std::vector<std::string> args{"--overwrite", "-d", "3", "-o", dir / output};
    if (bound != nullptr) args.insert(args.end(), {"--max-deviation", bound});
    args.push_back(dir / "l.shp");
    const ChildResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  };
  const auto counts = [](const std::string& out) {
    const std::size_t from = out.find("Obiekty: ");
    const std::size_t to = out.find(", czas: ");
    return from == std::string::npos || to == std::string::npos ? std::string()
                                                                : out.substr(from, to - from);
  };
  run("plain.geojson", nullptr);
  const std::string loose = run("loose.geojson", "1e6");
  EXPECT_EQ(ReadBytes(dir / "loose.geojson"), ReadBytes(dir / "plain.geojson"));
  for (const char* bound : {"1e6", "0.5"}) {
    SCOPED_TRACE(bound);
    const std::string own = run("own.shp", bound);
    const std::string gdal = run("gdal.geojson", bound);
    EXPECT_EQ(counts(gdal), counts(own)) << gdal << own;
    EXPECT_GT(deviationFigure(gdal), 0.0) << gdal;
    EXPECT_EQ(deviationFigure(gdal), deviationFigure(own)) << gdal << own;
  }
  EXPECT_NE(run("tight.geojson", "0.5").find("odcinki przytrzymane"), std::string::npos);
}

TEST(MaxDeviationCli, ABoundThatIsNoDistanceIsRefused) {
  TempDir dir;
  WriteShapefile(dir / "l.shp", wigglyLines());
  for (const char* bad : {"0", "-1", "nan", "inf", "1,5", "", "2m"}) {
    SCOPED_TRACE(bad);
    const ChildResult r = RunCli({"--max-deviation", bad, dir / "l.shp"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("największe odchylenie musi być liczbą dodatnią"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "l_.shp"));
  }
}

}  // namespace
}  // namespace curvista
