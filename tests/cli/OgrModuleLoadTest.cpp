// curvista-cli takes its GDAL module from beside itself, and refuses one it
// cannot use with a message naming the module and why, while the .shp path
// never needs it. Each case runs a copy of the program in a folder of its
// own with the module of the case beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CliPath.h"
#include "JobFixtures.h"
#include "TempDir.h"

namespace curvista {
namespace {

using namespace curvista::testing;
namespace fs = std::filesystem;

TEST(OgrModuleLoad, TheModuleBesideTheProgramIsUsedOnlyWhenItIsThisRelease) {
  struct Case {
    const char* name;
    std::string module;  // copied beside the program as curvista-ogr.so
    int exitCode;
    const char* cause;  // in the message after the module's path
  };
  const Case cases[] = {
      {"the build's own module", CliPath().substr(0, CliPath().rfind('/')) + "/curvista-ogr.so", 0,
       ""},
      {"a module of another release", FAKE_OGR_OTHER_RELEASE, 1,
       "moduł pochodzi z innej wersji programu niż " CURVISTA_VERSION},
      {"a library without the entry", FAKE_OGR_NO_ENTRY, 1,
       "undefined symbol: curvista_ogr_module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string program = dir / "curvista-cli";
    fs::copy_file(CliPath(), program);
    fs::copy_file(c.module, dir / "curvista-ogr.so");
    WriteShapefile(dir / "in.shp", [] {
      FixtureLayer layer;
      layer.shapeType = 5;
      layer.fields = AllKindsOfFields();
      layer.records.push_back({{Square(0, 0, 10, true)}, AllKindsValues(1)});
      return layer;
    }());

    const ChildResult gdal = RunProgram(program, {"-q", dir / "in.shp", "-o", dir / "out.gpkg"});
    EXPECT_EQ(gdal.exitCode, c.exitCode) << gdal.err;
    EXPECT_EQ(fs::exists(dir / "out.gpkg"), c.exitCode == 0);
    if (c.exitCode != 0) {
      const std::string expected =
          "curvista-cli: nie można wczytać modułu GDAL " + (dir / "curvista-ogr.so");
      EXPECT_EQ(gdal.err.rfind(expected, 0), 0u) << gdal.err;
      EXPECT_NE(gdal.err.find(c.cause), std::string::npos) << gdal.err;
    }
    const ChildResult shp = RunProgram(program, {"-q", dir / "in.shp", "-o", dir / "out.shp"});
    EXPECT_EQ(shp.exitCode, 0) << shp.err;
    EXPECT_TRUE(fs::exists(dir / "out.shp"));
  }
}

}  // namespace
}  // namespace curvista
