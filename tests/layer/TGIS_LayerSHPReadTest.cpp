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

// Field-name files as editors save them: with a UTF-8 byte-order mark, and
// with CR LF, LF or old Mac CR line ends. Each gives the long names.
TEST(TGIS_LayerSHPRead, FieldNameFilesWithAnyLineEndOrAByteOrderMarkAreRead) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"CR LF", "[GIS Fields]\r\nNAZWA=Nazwa ulicy\r\n"},
      {"LF", "[GIS Fields]\nNAZWA=Nazwa ulicy\n"},
      {"CR", "[GIS Fields]\rNAZWA=Nazwa ulicy\r"},
      {"BOM and CR LF", bom + "[GIS Fields]\r\nNAZWA=Nazwa ulicy\r\n"},
      {"BOM and CR, no final line end", bom + "[GIS Fields]\rNAZWA=Nazwa ulicy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir / "l.shp";
    testing::WriteShapefile(path, twoLines());
    testing::WriteBytes(path + ".fld", c.text);
    TGIS_LayerSHP layer;
    layer.SetPath(path);
    layer.Open();
    ASSERT_EQ(layer.FieldCount(), 1);
    EXPECT_EQ(layer.FieldInfo(0)->Name, "Nazwa ulicy");
    EXPECT_EQ(layer.GetShape(1)->GetField("Nazwa ulicy").ToText(), "first");
  }
}

}  // namespace
}  // namespace curvista
