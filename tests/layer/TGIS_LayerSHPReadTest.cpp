// What the shapefile layer reads from unusual but valid inputs, and what it
// refuses: nothing of a shape, part or column may go missing unnoticed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

// A set named in upper case, or with mixed cases, finds its companions
// whatever their case; two companions that differ only in case are refused:
// either could be the layer's.
TEST(TGIS_LayerSHPRead, CompanionFilesAreFoundInAnyCaseAndTwoOfOneKindAreRefused) {
  struct Case {
    const char* main;
    const char* shx;
    const char* dbf;
    const char* fld;
    const char* extra;  // a second table, or ""
  } cases[] = {
      {"ROADS.SHP", "ROADS.SHX", "ROADS.DBF", "ROADS.SHP.FLD", ""},
      {"ROADS.SHP", "ROADS.SHX", "ROADS.dbf", "ROADS.SHP.fld", ""},
      {"roads.shp", "roads.Shx", "roads.dBf", "roads.shp.FLD", ""},
      {"roads.SHP", "roads.shx", "roads.dbf", "roads.SHP.fld", ""},
      {"roads.shp", "roads.shx", "roads.dbf", "roads.shp.fld", "roads.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.main) + " " + c.shx + " " + c.dbf + " " + c.extra);
    testing::TempDir dir;
    testing::WriteShapefile(dir / "t.shp", twoLines());
    fs::rename(dir / "t.shp", dir / c.main);
    fs::rename(dir / "t.shx", dir / c.shx);
    fs::copy_file(dir / "t.dbf", dir / c.dbf);
    if (*c.extra) fs::copy_file(dir / "t.dbf", dir / c.extra);
    fs::remove(dir / "t.dbf");
    testing::WriteBytes(dir / c.fld, "[GIS Fields]\nNAZWA=Nazwa ulicy\n");
    TGIS_LayerSHP layer;
    layer.SetPath(dir / c.main);
    if (*c.extra) {
      try {
        layer.Open();
        ADD_FAILURE() << "opened with two tables";
      } catch (const EGIS_Exception& e) {
        EXPECT_NE(std::string(e.what()).find(dir / c.dbf), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(dir / c.extra), std::string::npos) << e.what();
      }
      continue;
    }
    layer.Open();
    EXPECT_TRUE(layer.HasIndex());
    EXPECT_EQ(layer.TablePath(), dir / c.dbf);
    ASSERT_EQ(layer.FieldCount(), 1);
    EXPECT_EQ(layer.FieldInfo(0)->Name, "Nazwa ulicy");
    EXPECT_EQ(layer.GetShape(2)->GetField("Nazwa ulicy").ToText(), "second");
  }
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

// An index that does not give each record once, in order, is not used: the
// layer reads the main file in order and says so in its warnings. Asked for
// a uid before any iteration, or iterated, it serves each record once, under
// the uid of its place in the main file.
TEST(TGIS_LayerSHPRead, AnIndexThatDisagreesWithTheMainFileIsNotUsed) {
  FixtureLayer layer = twoLines();
  layer.records.push_back(FixtureRecord{{Ring{{7, 7}, {8, 8}, {9, 7}, {10, 8}}}, {"third"}});
  const auto entry = [](const std::string& shx, int k, int field) {
    return static_cast<int32_t>(testing::bytefields::get(
        shx, 100 + 8 * static_cast<size_t>(k - 1) + 4 * static_cast<size_t>(field), 4, true));
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"agreeing", [](std::string&) {}, false},
      {"fewer entries", [](std::string& shx) { shx.resize(100 + 8); }, true},
      {"entry past the end", [](std::string& shx) { testing::SetBE32(shx, 108, 100000); }, true},
      {"entry inside the header", [](std::string& shx) { testing::SetBE32(shx, 108, 10); }, true},
      {"entry repeated", [](std::string& shx) { shx.replace(100 + 16, 8, shx.substr(100 + 8, 8)); },
       true},
      {"lengths that disagree",
       [&](std::string& shx) {
         testing::SetBE32(shx, 100 + 12, entry(shx, 2, 1) + 4);
         testing::SetBE32(shx, 100 + 16, entry(shx, 3, 0) + 4);
         testing::SetBE32(shx, 100 + 20, entry(shx, 3, 1) - 4);
       },
       true},
  };
  for (const Case& c : cases) {
    for (const bool lookUpFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (lookUpFirst ? ", uid 3 asked first" : ", iterated"));
      testing::TempDir dir;
      const std::string path = dir / "l.shp";
      testing::WriteShapefile(path, layer);
      std::string shx = testing::ReadBytes(dir / "l.shx");
      c.damage(shx);
      testing::WriteBytes(dir / "l.shx", shx);

      TGIS_LayerSHP read;
      read.SetPath(path);
      read.Open();
      if (lookUpFirst) {
        TGIS_Shape* third = read.GetShape(3);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(third->GetField("NAZWA").ToText(), "third");
      }
      std::vector<std::string> names;
      for (read.MoveFirst(GisWholeWorld()); !read.Eof(); read.MoveNext())
        names.push_back(std::to_string(read.CurrentShape()->Uid()) + " " +
                        read.CurrentShape()->GetField("NAZWA").ToText());
      EXPECT_EQ(names, (std::vector<std::string>{"1 first", "2 second", "3 third"}));
      EXPECT_EQ(read.GetLastUid(), 3);
      EXPECT_EQ(read.HasIndex(), !c.warned);
      ASSERT_EQ(read.Warnings().size(), c.warned ? 1u : 0u);
      if (c.warned) {
        EXPECT_NE(read.Warnings()[0].find(dir / "l.shx"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace curvista
