// What the shapefile layer reads from unusual but valid inputs, and what it
// refuses: nothing of a shape, part or column may go missing unnoticed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EGIS_Exception.h"
#include "JobFixtures.h"
#include "TGIS_LayerSHP.h"

namespace curvista {
namespace {

namespace fs = std::filesystem;
using testing::FixtureLayer;
using testing::FixtureRecord;
using testing::Ring;

FixtureLayer twoLines() {
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = {{"NAZWA", 'C', 8, 0}};
  layer.records.push_back(FixtureRecord{{Ring{{0, 0}, {1, 0}, {1, 1}}}, {"first"}});
  layer.records.push_back(FixtureRecord{{Ring{{5, 5}, {6, 5}}}, {"second"}});
  return layer;
}

// A layer named without an extension, in a folder whose name has a ".":
// its table and index are found beside it, not in the parent folder.
TEST(TGIS_LayerSHPRead, ALayerWithoutExtensionInADottedFolderFindsItsFiles) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "dir.v2");
  const std::string withExt = (dir.path() / "dir.v2" / "layer.shp").string();
  testing::WriteShapefile(withExt, twoLines());
  const std::string bare = (dir.path() / "dir.v2" / "layer").string();
  fs::rename(withExt, bare);

  TGIS_LayerSHP layer;
  layer.SetPath(bare);
  layer.Open();
  EXPECT_TRUE(layer.HasIndex());
  EXPECT_EQ(layer.TablePath(), bare + ".dbf");
  ASSERT_NE(layer.GetShape(2), nullptr);
  EXPECT_EQ(layer.GetShape(2)->GetField("NAZWA").ToText(), "second");
}

}  // namespace
}  // namespace curvista
