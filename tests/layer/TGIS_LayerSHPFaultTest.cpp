// Reproducers of faults the fuzzing found in the shapefile layer, rebuilt
// here from a valid file written by the tests' own independent writer and
// patched the way the fuzzer's input was damaged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteFields.h"
#include "EGIS_Exception.h"
#include "GisFieldNameFile.h"
#include "JobFixtures.h"
#include "TGIS_LayerSHP.h"

namespace curvista {
namespace {

using testing::FixtureLayer;
using testing::FixtureRecord;
using testing::Ring;

// A record that fails its checks after the layer served the record before it:
// the shape served before was bound to the record buffer the failed read
// overwrote (and, for a larger record, reallocated), and a lookup of its uid
// handed it out again, with garbage part counts or freed memory behind it.
TEST(TGIS_LayerSHPFault, AFailedReadDoesNotLeaveTheEarlierShapeBoundToItsBuffer) {
  for (const bool withIndex : {false, true}) {
    SCOPED_TRACE(withIndex ? "with .shx" : "without .shx");
    testing::TempDir dir;
    FixtureLayer layer;
    layer.shapeType = 3;
    layer.fields = {{"NAZWA", 'C', 8, 0}};
    layer.records.push_back(FixtureRecord{{Ring{{0, 0}, {1, 0}, {1, 1}}}, {"first"}});
    Ring longLine;  // more than the 64 KiB the buffer first holds
    for (int i = 0; i < 5000; ++i) longLine.emplace_back(i, i % 7);
    layer.records.push_back(FixtureRecord{{longLine}, {"second"}});
    const std::string path = dir / "line.shp";
    testing::WriteShapefile(path, layer);
    std::string shp = testing::ReadBytes(path);
    const size_t second = 100 + 8 + 4 + 32 + 8 + 4 + 3 * 16;     // header of record 2
    testing::SetLE32(shp, second + 8 + 4 + 32 + 4, -788529147);  // its point count
    testing::WriteBytes(path, shp);
    if (!withIndex) std::filesystem::remove(dir / "line.shx");

    TGIS_LayerSHP shp2;
    shp2.SetPath(path);
    shp2.Open();
    shp2.MoveFirst(GisWholeWorld());
    ASSERT_FALSE(shp2.Eof());
    EXPECT_THROW(shp2.MoveNext(), EGIS_Exception);
    TGIS_Shape* first = shp2.GetShape(1);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetNumParts(), 1);
    ASSERT_EQ(first->GetPartSize(0), 3);
    EXPECT_EQ(first->GetPoint(0, 2), (GeoPoint{1, 1}));
    EXPECT_EQ(first->GetField("NAZWA").ToText(), "first");
  }
}

// A field-name file may only give columns long names: an entry naming a
// column after another field would leave two fields of one name, and every
// layer written from it (the smoothed output) would silently lose a column.
TEST(TGIS_LayerSHPFault, AFieldNameFileCannotGiveTwoFieldsOneName) {
  struct Case {
    const char* name;
    const char* fld;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"a long name", "[GIS Fields]\r\nNUMER=Numer domu\r\n", {"NAZWA", "Numer domu"}},
      {"the name of another column", "[GIS Fields]\r\nNUMER=NAZWA\r\n", {"NAZWA", "NUMER"}},
      {"another column's name in other case", "[GIS Fields]\nNUMER=nazwa\n", {"NAZWA", "NUMER"}},
      {"a long name given twice", "[GIS Fields]\nNAZWA=Opis\nNUMER=opis\n", {"Opis", "NUMER"}},
      {"an empty name", "[GIS Fields]\nNUMER=\n", {"NAZWA", "NUMER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    FixtureLayer layer;
    layer.shapeType = 3;
    layer.fields = {{"NAZWA", 'C', 8, 0}, {"NUMER", 'N', 4, 0}};
    layer.records.push_back(FixtureRecord{{Ring{{0, 0}, {1, 1}}}, {"droga", "12"}});
    const std::string path = dir / "line.shp";
    testing::WriteShapefile(path, layer);
    testing::WriteBytes(path + ".fld", c.fld);

    TGIS_LayerSHP shp;
    shp.SetPath(path);
    shp.Open();
    std::vector<std::string> names;
    for (int i = 0; i < shp.FieldCount(); ++i) names.push_back(shp.FieldInfo(i)->Name);
    EXPECT_EQ(names, c.fields);
    TGIS_Shape* shape = shp.GetShape(1);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetField(c.fields[0]).ToText(), "droga");
    EXPECT_EQ(shape->GetField(c.fields[1]).ToText(), "12");
  }
}

// A damaged field-name file may hold any number of lines; each lookup goes
// through an index (it was a scan per line, hours for a file of a few MB).
// The index must keep the file's rules: keys without regard to case, the
// first entry of a key counts, a later one is ignored.
TEST(TGIS_LayerSHPFault, AFieldNameFileOfManyLinesKeepsItsLookupRules) {
  testing::TempDir dir;
  std::string text = "[GIS Fields]\n";
  for (int i = 0; i < 200000; ++i)
    text += "K" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  text += "k7=later\nNAZWA=Nazwa ulicy\nnazwa=Other\n";
  const std::string path = dir / "many.shp.fld";
  testing::WriteBytes(path, text);

  const GisFieldNameFile names = GisFieldNameFile::Load(path);
  ASSERT_NE(names.Find("k199999"), nullptr);
  EXPECT_EQ(*names.Find("k199999"), "v199999");
  EXPECT_EQ(*names.Find("K7"), "v7");
  EXPECT_EQ(*names.Find("Nazwa"), "Nazwa ulicy");
  EXPECT_EQ(names.Find("K200000"), nullptr);
  const std::string written = names.Text();
  EXPECT_EQ(written.find("later"), std::string::npos);
  EXPECT_EQ(written.find("Other"), std::string::npos);
}

}  // namespace
}  // namespace curvista
