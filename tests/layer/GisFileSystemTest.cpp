#include <gtest/gtest.h>

#include "GisFileSystem.h"

namespace curvista {
namespace {

// The extension is the file name's own: a "." in a folder name is part of
// the folder, and a layer named without an extension keeps its folder.
TEST(GisFileSystem, ExtensionsComeFromTheFileNameOnly) {
  struct Case {
    const char* name;
    const char* ext;
    const char* asDbf;
  } cases[] = {
      {"/data/roads.shp", ".shp", "/data/roads.dbf"},
      {"/data/dir.v2/layer", "", "/data/dir.v2/layer.dbf"},
      {"dir.v2/layer", "", "dir.v2/layer.dbf"},
      {"/data/dir.v2/layer.SHP", ".SHP", "/data/dir.v2/layer.dbf"},
      {"/data/a.b.shp", ".shp", "/data/a.b.dbf"},
      {"layer", "", "layer.dbf"},
      {"/data/x.shp.fld", ".fld", "/data/x.shp.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GisExtractFileExt(c.name), c.ext);
    EXPECT_EQ(GisChangeFileExt(c.name, ".dbf"), c.asDbf);
  }
  EXPECT_EQ(GisBackupFileName("/data/dir.v2/layer"), "/data/dir.v2/layer.~");
  EXPECT_EQ(GisBackupFileName("/data/dir.v2/x.shp.fld"), "/data/dir.v2/x.shp.~fld");
}

}  // namespace
}  // namespace curvista
