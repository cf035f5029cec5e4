/*
 * Checks the shapefile layer from both sides: files written by GDAL's command-line tools are
 * opened and compared as text with GDAL's own dump, and files the layer writes are checked by
 * GDAL, by their bytes and by opening them again. The helpers turn layers, dumps and folders into
 * strings or sorted lists, so that one comparison covers a whole file. Later tests replace an
 * existing file set and interrupt, abandon or break the replacement, then compare folder and bytes
 * with what was there before. The last ones drive the size limit and patched files into their
 * errors. Each test works in temporary folders of its own, so file names can repeat between tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ByteFields.h"
#include "EGIS_Exception.h"
#include "GisFileSet.h"
#include "GisFileSystem.h"
#include "GisWKT.h"
#include "StorageFixtures.h"
#include "TGIS_LayerSHP.h"

namespace curvista {
namespace {

namespace fs = std::filesystem;
using namespace curvista::testing;

// The backups a write left of the file whose plain backup name is
// `plain`: that name and six unique characters after it.
std::vector<std::string> backupsOf(const TempDir& dir, const std::string& plain) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (GisIsUniqueName(name, plain)) found.push_back(name);
  }
  return found;
}

// Seventeen significant digits tell any two different finite doubles apart, so comparing the texts
// is as strict as comparing the values.
std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Text values are dumped as hex, so spaces, line ends and bytes of any code page cannot disturb
// the line format of the dump.
std::string hex(const std::string& s) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  for (const char byte : s) {
    // Plain char may be signed: without the cast a byte such as 0xA3 would be negative and index
    // outside the digit table. As unsigned it gives "a3".
    const auto c = static_cast<unsigned char>(byte);
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Unassigned and null share one text, so the dump does not tell a value that was not set from an
// empty one. Dates drop their time part: 21 September 2011 becomes "20110921".
std::string valueText(const TGIS_Variant& v) {
  switch (v.Kind()) {
    case VariantKind::Unassigned:
    case VariantKind::Null:
      return "null";
    case VariantKind::String:
      return hex(v.String());
    case VariantKind::Int32:
      return std::to_string(v.Int32());
    case VariantKind::Int64:
      return std::to_string(v.Int64());
    case VariantKind::Double:
      return number(v.Double());
    case VariantKind::Boolean:
      return v.Boolean() ? "1" : "0";
    case VariantKind::DateTime: {
      int y = 0, m = 0, d = 0;
      GisDecodeDate(v.DateTime(), y, m, d);
      char b[16];
      std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
      return b;
    }
  }
  return "?";
}

// Our reading of a layer in the format of the GDAL dump, without field lines.
std::string ourDump(TGIS_LayerSHP& layer) {
  // Goes by uid rather than with MoveFirst and MoveNext, because iteration skips records without a
  // shape. Such a record still gets its "F n null" line, followed by its field values.
  std::string out;
  const int32_t last = layer.GetLastUid();
  for (int32_t uid = 1; uid <= last; ++uid) {
    TGIS_Shape* shape = layer.GetShape(uid);
    out += "F " + std::to_string(uid);
    if (!shape) {
      out += " null\n";
    } else {
      // Indexed by the numeric value of ShapeType, so the order here must follow that enum. The
      // words must be the ones the GDAL dump uses.
      static const char* kinds[] = {"?", "?", "point", "multipoint", "line", "polygon"};
      out += std::string(" ") + kinds[static_cast<int>(shape->Type())] + "\n";
      for (int32_t p = 0; p < shape->GetNumParts(); ++p) {
        out += "R " + std::to_string(shape->GetPartSize(p));
        for (int32_t i = 0; i < shape->GetPartSize(p); ++i) {
          // Only X and Y are written, so the Z and M fixtures compare the plane coordinates and
          // not the third value.
          const GeoPoint pt = shape->GetPoint(p, i);
          out += " " + number(pt.X) + " " + number(pt.Y);
        }
        out += "\n";
      }
    }
    for (int i = 0; i < layer.FieldCount(); ++i) {
      // A deleted field is passed over, but i goes on counting it, since ReadStoredValue takes the
      // position in the full field list.
      if (layer.FieldInfo(i)->Deleted) continue;
      out += "V " + valueText(layer.ReadStoredValue(uid, *layer.FieldInfo(i), i)) + "\n";
    }
  }
  return out;
}

// Lines of a GDAL dump whose first word is one of `tags`; field lines with
// upper-cased names, since column names are written upper case.
std::string linesTagged(const std::string& dump, const std::vector<std::string>& tags) {
  std::string out;
  size_t at = 0;
  while (at < dump.size()) {
    size_t end = dump.find('\n', at);
    // A last line without a line end still counts: end becomes the size, and at then lands one
    // past it and stops the loop. In the result each line ends with a line end.
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    const std::string tag = line.substr(0, line.find(' '));
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) {
      if (tag == "D") {
        // The name starts at index 2, behind "D ", and runs to the next space. What follows it on
        // the line keeps its case.
        for (size_t i = 2; i < line.size() && line[i] != ' '; ++i)
          line[i] = static_cast<char>(std::toupper(line[i]));
      }
      out += line + "\n";
    }
    at = end + 1;
  }
  return out;
}

// One layer described as CSV text for ogr2ogr, with the geometry type to force on the output and
// what the tests should expect of it.
struct OgrFixture {
  const char* name;
  std::string csv;  // first column WKT
  std::string csvt;
  std::string geometryType;
  // Removes the .shx, so the layer has to find the records from the main file alone.
  bool dropIndex = false;
  // Marks the fixtures whose second row has no WKT. The reading test then expects uids 1 and 3
  // from iteration; the writing test passes them over.
  bool hasNulls = false;
};

// The WKT column is missing here because each fixture puts it in front itself, while kTypes names
// it: five types for four fields.
const std::string kFields = "name,count,value,day";
const std::string kTypes = "\"WKT\",\"String(20)\",\"Integer\",\"Real(10.2)\",\"Date\"";

// Outer rings run clockwise and holes counter-clockwise, the order the shapefile format
// prescribes, so rings can be compared vertex by vertex. The rows mix filled and empty values,
// negative numbers, a tiny coordinate and text outside ASCII.
std::vector<OgrFixture> ogrFixtures() {
  return {
      {"lines",
       "WKT," + kFields +
           "\n\"LINESTRING (0 0,1 1,2 0.5)\",Łódź,7,12.25,2011-09-21\n"
           "\"MULTILINESTRING ((5 5,6 6),(7 7,8 8,9 7))\",Zażółć gęślą,-3,,\n",
       kTypes, "MULTILINESTRING"},
      {"lines z",
       "WKT," + kFields +
           "\n\"LINESTRING Z (0 0 1,1 1 2,2 0.5 3)\",a,1,1.5,2000-01-31\n"
           "\"LINESTRING Z (3 3 3,4 4 4)\",b,2,-2.75,1999-12-31\n",
       kTypes, "LINESTRING25D"},
      {"lines m", "WKT," + kFields + "\n\"LINESTRING M (0 0 5,1 1 6)\",m,1,0.5,\n", kTypes,
       "LINESTRINGM"},
      {"polygon with hole",
       "WKT," + kFields +
           "\n\"POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))\",ring,1,100,\n",
       kTypes, "POLYGON"},
      {"polygon z", "WKT," + kFields + "\n\"POLYGON Z ((0 0 1,0 1 1,1 1 1,0 0 1))\",z,5,3.25,\n",
       kTypes, "POLYGON25D"},
      {"multipolygon",
       "WKT," + kFields +
           "\n\"MULTIPOLYGON (((0 0,0 1,1 1,1 0,0 0)),((5 5,5 9,9 9,9 5,5 5),(6 6,7 6,7 7,6 "
           "6)))\",mp,2,,\n",
       kTypes, "MULTIPOLYGON"},
      {"points", "WKT," + kFields + "\n\"POINT (1.5 2.5)\",p,1,,\n\"POINT (-3 1e-7)\",q,2,,\n",
       kTypes, "POINT"},
      {"multipoint", "WKT," + kFields + "\n\"MULTIPOINT ((1 2),(3 4),(5 6))\",mpt,3,,\n", kTypes,
       "MULTIPOINT"},
      {"null geometries",
       "WKT," + kFields +
           "\n\"LINESTRING (0 0,1 1)\",one,1,,\n,two,2,,\n\"LINESTRING (2 2,3 3)\",three,3,,\n",
       kTypes, "LINESTRING", false, true},
      {"null geometries without index",
       "WKT," + kFields +
           "\n\"LINESTRING (0 0,1 1)\",one,1,,\n,two,2,,\n\"LINESTRING (2 2,3 3)\",three,3,,\n",
       kTypes, "LINESTRING", true, true},
      {"polygons without index",
       "WKT," + kFields +
           "\n\"POLYGON ((0 0,0 1,1 1,0 0))\",a,1,,\n\"POLYGON ((5 5,5 6,6 6,5 5))\",b,2,,\n",
       kTypes, "POLYGON", true},
  };
}

// Writes the fixture with ogr2ogr; `gdalView` gets GDAL's dump of it, taken
// while the index still exists (GDAL needs it).
std::string makeFixture(const TempDir& dir, const OgrFixture& f, std::string* gdalView = nullptr) {
  WriteBytes(dir / "in.csv", f.csv);
  // GDAL takes the column types from a .csvt beside the .csv with the same base name. Without it
  // the columns would not get the widths and types asked for.
  WriteBytes(dir / "in.csvt", f.csvt + "\n");
  const std::string shp = dir / "in.shp";
  // KEEP_GEOM_COLUMNS=NO keeps the WKT text from becoming a fifth attribute; the reading test
  // counts exactly four. The path and the CSV name are quoted for the shell.
  const auto r =
      RunShell("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=CP1250 -oo KEEP_GEOM_COLUMNS=NO -nlt " +
               f.geometryType + " " + ShellQuote(shp) + " " + ShellQuote(dir / "in.csv"));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns a string.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  if (gdalView) *gdalView = OgrDump(dir, shp);
  if (f.dropIndex) fs::remove(dir / "in.shx");
  return shp;
}

// An exception from Open passes through to the caller; the test of damaged files relies on that.
std::unique_ptr<TGIS_LayerSHP> openLayer(const std::string& path) {
  auto layer = std::make_unique<TGIS_LayerSHP>();
  layer->SetPath(path);
  layer->Open();
  return layer;
}

TEST(TGIS_LayerSHP, ReadsWhatGdalWrites) {
  CURVISTA_REQUIRE_OGR();
  for (const OgrFixture& f : ogrFixtures()) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    std::string gdal;
    const std::string shp = makeFixture(dir, f, &gdal);
    // A message in GDAL's dump ends the test here, before it could show up as a difference in our
    // reading.
    ASSERT_EQ(linesTagged(gdal, {"MSG"}), "");
    auto layer = openLayer(shp);
    EXPECT_EQ(layer->HasIndex(), !f.dropIndex);
    // The D lines are left out of GDAL's side because ourDump writes no field lines; names and
    // types are sampled separately below.
    EXPECT_EQ(ourDump(*layer), linesTagged(gdal, {"F", "R", "V"}));
    ASSERT_EQ(layer->FieldCount(), 4);
    EXPECT_EQ(layer->FieldInfo(0)->Name, "name");
    EXPECT_EQ(layer->FieldInfo(3)->FieldType, FieldType::Date);
    if (f.hasNulls) {
      // The null record keeps its uid: iteration skips it, later uids stay.
      std::vector<int32_t> uids;
      for (layer->MoveFirst(GisWholeWorld()); !layer->Eof(); layer->MoveNext()) {
        uids.push_back(layer->CurrentShape()->Uid());
      }
      EXPECT_EQ(uids, (std::vector<int32_t>{1, 3}));
      EXPECT_EQ(layer->GetShape(2), nullptr);
      ASSERT_NE(layer->GetShape(3), nullptr);
      EXPECT_EQ(layer->GetShape(3)->GetField("name"), TGIS_Variant("three"));
    }
  }
  // The Polish text arrives as the CP1250 bytes GDAL stored.
  TempDir dir;
  auto layer = openLayer(makeFixture(dir, ogrFixtures()[0]));
  // These are the four letters of the first row in CP1250. The d is written \x64 because a hex
  // escape takes in every hex digit after it: \xF3d would be read as one longer escape.
  EXPECT_EQ(layer->GetShape(1)->GetField("name"), TGIS_Variant("\xA3\xF3\x64\x9F"));
  EXPECT_EQ(layer->DefaultShapeType(), ShapeType::Arc);
}

// Checks that every index entry points at the main record of the same number
// and length, and that both headers agree.
void expectIndexAgrees(const std::string& shpPath, const std::string& shxPath) {
  const std::string shp = ReadBytes(shpPath);
  const std::string shx = ReadBytes(shxPath);
  // The header counts lengths and offsets in 16-bit words, big-endian. Widening to 64 bits first
  // keeps the doubling to bytes from overflowing.
  auto be32 = [](const std::string& b, size_t at) { return int64_t{GetBE32(b, at)}; };
  ASSERT_GE(shp.size(), 100u);
  ASSERT_GE(shx.size(), 100u);
  EXPECT_EQ(be32(shp, 24) * 2, static_cast<int64_t>(shp.size()));
  EXPECT_EQ(be32(shx, 24) * 2, static_cast<int64_t>(shx.size()));
  // Forty bytes from offset 28: version 4, shape type 4 and the box of four doubles, 32. The file
  // length before them is left out, since the two files differ in size.
  EXPECT_EQ(shp.substr(28, 40), shx.substr(28, 40)) << "version, type and box differ";
  // Walks the main file beside the index. A line of two points has 80 bytes of content, stored as
  // 40 words, so its record takes 88 bytes and the next starts at 188, which the index holds as
  // 94.
  size_t pos = 100;
  const size_t entries = (shx.size() - 100) / 8;
  for (size_t k = 0; k < entries; ++k) {
    // Stops before reading a record header past the end, which a wrong length in the record before
    // would otherwise cause.
    ASSERT_LE(pos + 8, shp.size());
    EXPECT_EQ(be32(shx, 100 + 8 * k) * 2, static_cast<int64_t>(pos)) << "entry " << k + 1;
    EXPECT_EQ(be32(shx, 104 + 8 * k), be32(shp, pos + 4)) << "entry " << k + 1;
    EXPECT_EQ(be32(shp, pos), static_cast<int64_t>(k + 1));
    pos += 8 + static_cast<size_t>(be32(shp, pos + 4)) * 2;
  }
  // The walk must end exactly at the end of the file. Bytes left over would belong to no index
  // entry.
  EXPECT_EQ(pos, shp.size());
}

// The exit code alone does not show a warning, so the error stream must be empty and the normal
// output is searched as well.
void expectOgrinfoClean(const std::string& shp) {
  const auto r = RunShell("ogrinfo -al -q " + ShellQuote(shp));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

TEST(TGIS_LayerSHP, WritesWhatGdalReadsBackUnchanged) {
  CURVISTA_REQUIRE_OGR();
  for (const OgrFixture& f : ogrFixtures()) {
    if (f.hasNulls) continue;  // records without a shape are not written
    SCOPED_TRACE(f.name);
    TempDir dir;
    std::string before;
    const std::string shp = makeFixture(dir, f, &before);
    auto source = openLayer(shp);
    TGIS_LayerSHP out;
    out.SetName("out");
    out.SetPath(dir / "out.shp");
    out.ImportLayer(source.get(), source->Extent(), ShapeType::Unknown, {}, false);
    EXPECT_TRUE(out.IsOpened());
    expectOgrinfoClean(dir / "out.shp");
    expectIndexAgrees(dir / "out.shp", dir / "out.shx");
    const std::string after = OgrDump(dir, dir / "out.shp");
    // MSG is asked for on the written side only: a message from GDAL about our file then has no
    // counterpart in the other dump and fails the comparison.
    EXPECT_EQ(linesTagged(after, {"D", "F", "R", "V", "MSG"}),
              linesTagged(before, {"D", "F", "R", "V"}));
    // The column names differ from the field names by case at most, and that needs no field-name
    // file.
    EXPECT_FALSE(fs::exists(dir / "out.shp.fld"));
  }
}

// A layer in memory with the given WKT shapes and a text and a number field.
std::unique_ptr<TGIS_LayerVector> memoryLayer(const std::vector<std::string>& wkts) {
  // The nth text becomes the shape with NAME "sn" and N equal to n. Tests use this to tell which
  // shape is which after uids have changed.
  auto layer = std::make_unique<TGIS_LayerVector>();
  layer->AddField("NAME", FieldType::String, 10, 0);
  layer->AddField("N", FieldType::Number, 5, 0);
  int i = 0;
  for (const std::string& wkt : wkts) {
    auto shape = CreateShapeFromWKT(wkt);
    EXPECT_NE(shape, nullptr) << wkt;
    // AddShape returns the layer's own shape. The values must go to that one, as the parsed shape
    // is gone at the end of the round.
    TGIS_Shape* copy = layer->AddShape(shape.get(), false);
    // This line counts i up and the next one uses the new value, so the two cannot change places:
    // the first shape gets "s1" and 1.
    copy->SetField("NAME", TGIS_Variant("s" + std::to_string(++i)));
    copy->SetField("N", TGIS_Variant(int32_t{i}));
  }
  return layer;
}

void write(TGIS_LayerSHP& target, TGIS_LayerVector& source) {
  target.ImportLayer(&source, GisWholeWorld(), ShapeType::Unknown, {}, false);
}

TEST(TGIS_LayerSHP, EmptyWriteHasTheEmptyBoxAndTheFilterType) {
  TempDir dir;
  TGIS_LayerVector empty;
  TGIS_LayerSHP out;
  out.SetPath(dir / "e.shp");
  write(out, empty);
  const std::string shp = ReadBytes(dir / "e.shp");
  ASSERT_EQ(shp.size(), 100u);
  // The length field holds words: 0x32 is 50 words, the 100 bytes of the header. The explicit
  // length 4 is needed because the literal starts with zero bytes.
  EXPECT_EQ(shp.substr(24, 4), std::string("\0\0\0\x32", 4));
  EXPECT_EQ(shp[32], 1);  // nothing written, new layer: Point
  // Smallest X and Y at offsets 36 and 44, largest at 52 and 60. With the smallest at 1 and the
  // largest at -1 the box holds no point, so it cannot be taken for a real extent.
  EXPECT_EQ(GetDouble(shp, 36), 1);
  EXPECT_EQ(GetDouble(shp, 44), 1);
  EXPECT_EQ(GetDouble(shp, 52), -1);
  EXPECT_EQ(GetDouble(shp, 60), -1);
  EXPECT_EQ(ReadBytes(dir / "e.shx").substr(28, 40), shp.substr(28, 40));
  EXPECT_EQ(out.GetLastUid(), 0);
  EXPECT_EQ(out.GetNewUid(), 1);
  // GDAL is optional here: the byte checks above hold without it.
  if (testing::HaveOgr()) expectOgrinfoClean(dir / "e.shp");
}

// The smoothing writes parts of up to five million vertices; a file we write
// must open again, also when one record is far above 32 MiB.
TEST(TGIS_LayerSHP, ReadsBackARecordAsLargeAsTheSmoothingWrites) {
  TempDir dir;
  TGIS_ShapeArc line(nullptr, {}, false, 0, nullptr);
  line.AddPart();
  // 2,500,001 points of 16 bytes make 40,000,016 bytes in one record, against 33,554,432 for 32
  // MiB.
  constexpr int32_t kPoints = 2'500'001;  // 40 MB of points
  for (int32_t i = 0; i < kPoints; ++i) line.AddPoint({double(i), double(i % 7)});
  TGIS_LayerVector source;
  source.AddShape(&line, false);
  TGIS_LayerSHP out;
  out.SetPath(dir / "big.shp");
  write(out, source);

  auto back = openLayer(dir / "big.shp");
  TGIS_Shape* shape = back->GetShape(1);
  ASSERT_NE(shape, nullptr);
  // Stops on a wrong count before the last point is asked for by index. That point is (2500000,
  // 6), since 2500000 leaves 6 when divided by 7.
  ASSERT_EQ(shape->GetNumPoints(), kPoints);
  EXPECT_EQ(shape->GetPoint(0, kPoints - 1).X, double(kPoints - 1));
  EXPECT_EQ(shape->GetPoint(0, kPoints - 1).Y, double((kPoints - 1) % 7));
}

TEST(TGIS_LayerSHP, SavingIntoItselfRenumbersAndKeepsTheTypeWhenEmptied) {
  TempDir dir;
  auto source =
      memoryLayer({"LINESTRING(0 0, 1 1)", "LINESTRING(1 1, 2 2)", "LINESTRING(2 2, 3 3)",
                   "LINESTRING(3 3, 4 4)", "LINESTRING(4 4, 5 5)", "LINESTRING(5 5, 6 6)"});
  TGIS_LayerSHP layer;
  layer.SetPath(dir / "l.shp");
  write(layer, *source);
  ASSERT_EQ(layer.GetLastUid(), 6);
  layer.DeleteShape(2);
  layer.DeleteShape(5);
  // Until the save a deleted shape can still be fetched by its uid and is only marked.
  EXPECT_TRUE(layer.GetShape(2)->IsDeleted());
  layer.SaveAll();
  EXPECT_FALSE(layer.IsModified());
  EXPECT_EQ(layer.GetLastUid(), 4);
  std::vector<std::string> names;
  // Shapes 1, 3, 4 and 6 are left and move up to uids 1 to 4 in their old order. So uid 4 is now
  // "s6", the line that starts at (5, 5).
  for (int32_t uid = 1; uid <= 4; ++uid)
    names.push_back(layer.GetShape(uid)->GetField("NAME").String());
  EXPECT_EQ(names, (std::vector<std::string>{"s1", "s3", "s4", "s6"}));
  EXPECT_EQ(layer.GetShape(4)->GetPoint(0, 0), (GeoPoint{5, 5}));
  expectIndexAgrees(dir / "l.shp", dir / "l.shx");

  // Emptied and saved, it stays a line layer with the previous box.
  for (int32_t uid = 1; uid <= 4; ++uid) layer.DeleteShape(uid);
  layer.SaveAll();
  EXPECT_EQ(layer.GetLastUid(), 0);
  EXPECT_EQ(layer.DefaultShapeType(), ShapeType::Arc);
  EXPECT_EQ(ReadBytes(dir / "l.shp").size(), 100u);

  // Added shapes carry no values: their records hold each column's empty value.
  auto added = CreateShapeFromWKT("LINESTRING(7 7, 8 8)");
  layer.AddShape(added.get(), false);
  EXPECT_EQ(layer.GetLastUid(), 1);
  layer.SaveAll();
  const std::string dbf = ReadBytes(dir / "l.dbf");
  // The last record is one byte of deletion flag, ten of NAME and five of N, all blank, which
  // makes 16. The seventeenth byte is the end mark 0x1A.
  EXPECT_EQ(dbf.substr(dbf.size() - 17), std::string(16, ' ') + "\x1A");
  EXPECT_TRUE(layer.GetShape(1)->GetField("N").IsNull());
}

TEST(TGIS_LayerSHP, StoredNamesAreShortUniqueAndLongNamesComeBack) {
  TempDir dir;
  TGIS_LayerVector source;
  source.AddField("Ulica-Nr", FieldType::String, 10, 0);
  source.AddField("LONGFIELDNAME1", FieldType::Number, 5, 0);
  source.AddField("LONGFIELDNAME2", FieldType::Number, 5, 0);
  source.AddField("1st", FieldType::Number, 5, 0);
  auto shape = CreateShapeFromWKT("LINESTRING(0 0, 1 1)");
  // The value goes into the second of the two names that are equal in their first ten characters.
  // Reading 42 back under the long name shows that the two columns were not mixed up.
  source.AddShape(shape.get(), false)->SetField("LONGFIELDNAME2", TGIS_Variant(int32_t{42}));
  TGIS_LayerSHP out;
  out.SetPath(dir / "n.shp");
  write(out, source);

  const std::string dbf = ReadBytes(dir / "n.dbf");
  // The table header takes 32 bytes and each column description another 32, with the name in its
  // first 11. The names show the rules: the hyphen becomes an underscore, a long name is cut to
  // ten characters, a repeated one ends in a number, and a leading digit gives way to F.
  EXPECT_EQ(dbf.substr(32, 11), std::string("ULICA_NR\0\0\0", 11));
  EXPECT_EQ(dbf.substr(64, 11), std::string("LONGFIELDN\0", 11));
  EXPECT_EQ(dbf.substr(96, 11), std::string("LONGFIEL01\0", 11));
  EXPECT_EQ(dbf.substr(128, 11), std::string("FST\0\0\0\0\0\0\0\0", 11));
  // Each line maps the stored name to the field's own name. The stored name keeps its letter case
  // here, while the table has it in upper case.
  EXPECT_EQ(ReadBytes(dir / "n.shp.fld"),
            "[GIS Fields]\r\nUlica_Nr=Ulica-Nr\r\nLONGFIELDN=LONGFIELDNAME1\r\n"
            "LONGFIEL01=LONGFIELDNAME2\r\nFst=1st\r\n");
  ASSERT_EQ(out.FieldCount(), 4);
  EXPECT_EQ(out.FieldInfo(0)->Name, "Ulica-Nr");
  EXPECT_EQ(out.FieldInfo(0)->LoadedName, "ULICA_NR");
  EXPECT_EQ(out.FieldInfo(2)->Name, "LONGFIELDNAME2");
  EXPECT_EQ(out.GetShape(1)->GetField("LONGFIELDNAME2"), TGIS_Variant(int32_t{42}));
  EXPECT_EQ(out.FindField("1st"), 3);

  // Written again without renamed fields, the old field-name file moves
  // aside instead of renaming the new columns on the next open.
  TGIS_LayerVector plain;
  plain.AddField("PLAIN", FieldType::String, 4, 0);
  TGIS_LayerSHP again;
  again.SetPath(dir / "n.shp");
  write(again, plain);
  EXPECT_FALSE(fs::exists(dir / "n.shp.fld"));
  EXPECT_EQ(backupsOf(dir, "n.shp.~fld").size(), 1u);
}

// Every column name written has at most 10 characters and its terminator:
// readers that take 10 characters must see as many distinct columns as
// there are, also for names read from a table written with 11.
TEST(TGIS_LayerSHP, StoredNamesFitTenCharactersWithTheirTerminator) {
  TempDir dir;
  TGIS_LayerVector source;
  // Only the first ten names fit into ten characters. From ABCDEFGHI10 on, the cut gives
  // ABCDEFGHI1 or ABCDEFGHI2, which are taken, so 290 columns need another stored name.
  for (int i = 0; i < 300; ++i)
    source.AddField("ABCDEFGHI" + std::to_string(i), FieldType::Number, 4, 0);
  auto shape = CreateShapeFromWKT("LINESTRING(0 0, 1 1)");
  source.AddShape(shape.get(), false);
  TGIS_LayerSHP first;
  first.SetPath(dir / "a.shp");
  write(first, source);

  // An 11-character column read from a table (written by an older writer)
  // keeps its long name, not its 11 bytes.
  std::string dbf = ReadBytes(dir / "a.dbf");
  // Fills the whole name field of the first column, leaving no room for the terminating zero. The
  // replacement has the same length, so nothing behind it moves.
  dbf.replace(32, 11, "LONGFIELDNA");
  WriteBytes(dir / "a.dbf", dbf);
  TGIS_LayerSHP read;
  read.SetPath(dir / "a.shp");
  read.Open();
  ASSERT_EQ(read.FieldInfo(0)->Name, "LONGFIELDNA");
  TGIS_LayerSHP second;
  second.SetPath(dir / "b.shp");
  write(second, read);

  dbf = ReadBytes(dir / "b.dbf");
  std::set<std::string> seen;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const std::string name = dbf.substr(32 + 32 * static_cast<size_t>(i), 11);
    EXPECT_EQ(name[10], '\0');
    std::string ten = name.substr(0, name.find('\0'));
    // Compared in upper case, because readers may treat column names that differ only by case as
    // the same.
    for (char& c : ten) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(ten).second) << "repeated column " << ten;
  }
  TGIS_LayerSHP back;
  back.SetPath(dir / "b.shp");
  back.Open();
  ASSERT_EQ(back.FieldCount(), 300);
  // The eleventh character cannot stand in the table, so getting it back proves that the long name
  // was stored beside it.
  EXPECT_EQ(back.FieldInfo(0)->Name, "LONGFIELDNA");
  EXPECT_EQ(back.FieldInfo(299)->Name, "ABCDEFGHI299");
}

// Stands in for the program's view: it records each progress call as text, in order, and can ask
// the running save to stop.
class RecordingViewer : public TGIS_ViewerLink {
 public:
  bool HasOtherLayerNamed(std::string_view, const TGIS_LayerAbstract*) const override {
    return false;
  }
  void BusyPrepare(const std::string& text) override { events.push_back("prepare " + text); }
  bool BusyShake(int64_t pos, int64_t total) override {
    events.push_back("shake " + std::to_string(pos) + "/" + std::to_string(total));
    // True asks for a stop. The count goes up only while stopAtShake is set, and from the chosen
    // call on each later one is answered with a stop too.
    return stopAtShake && ++shakes >= stopFromShake;
  }
  void BusyRelease() override { events.push_back("release"); }
  std::vector<std::string> events;
  bool stopAtShake = false;
  // The first shake answered with a stop (1 for the first).
  int stopFromShake = 1;
  int shakes = 0;
};

// Line i starts at (i, 0) and ends at (1, 1). The differing Y keeps each one longer than zero,
// also for i = 1.
std::vector<std::string> manyLines(int n) {
  std::vector<std::string> wkts;
  for (int i = 0; i < n; ++i) wkts.push_back("LINESTRING(" + std::to_string(i) + " 0, 1 1)");
  return wkts;
}

// Sorted, because a folder is listed in no fixed order. Only the names are compared, so tests that
// care about content read the bytes as well.
std::vector<std::string> fileSet(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TGIS_LayerSHP, ReplacesThroughBackupsAndReportsProgress) {
  TempDir dir;
  auto first = memoryLayer(manyLines(3));
  TGIS_LayerSHP out;
  out.SetName("wynik");
  out.SetPath(dir / "r.shp");
  write(out, *first);
  // Kept in memory, because the second write takes over these names and the backups must later
  // match these bytes.
  const std::string oldShp = ReadBytes(dir / "r.shp");
  const std::string oldShx = ReadBytes(dir / "r.shx");
  const std::string oldDbf = ReadBytes(dir / "r.dbf");

  // A file of the plain backup name is the user's as far as we can tell:
  // the previous file moves to a name nobody has, and the user's stays.
  WriteBytes(dir / "r.~shp", "the user's");

  auto second = memoryLayer(manyLines(150));
  RecordingViewer viewer;
  second->SetViewer(&viewer);
  TGIS_LayerSHP again;
  again.SetName("wynik");
  again.SetPath(dir / "r.shp");
  write(again, *second);
  // Progress is reported at the second shape and then 100 further on. With 150 shapes that gives 2
  // and 102; the next, 202, would be past the end.
  EXPECT_EQ(viewer.events, (std::vector<std::string>{"prepare Saving \"wynik\"", "shake 2/150",
                                                     "shake 102/150", "release"}));
  const std::vector<std::string> shp = backupsOf(dir, "r.~shp");
  const std::vector<std::string> shx = backupsOf(dir, "r.~shx");
  const std::vector<std::string> dbf = backupsOf(dir, "r.~dbf");
  ASSERT_EQ(shp.size() + shx.size() + dbf.size(), 3u);
  EXPECT_EQ(ReadBytes(dir / shp[0]), oldShp);
  EXPECT_EQ(ReadBytes(dir / shx[0]), oldShx);
  EXPECT_EQ(ReadBytes(dir / dbf[0]), oldDbf);
  EXPECT_EQ(ReadBytes(dir / "r.~shp"), "the user's");
  EXPECT_EQ(again.GetLastUid(), 150);
  // The tilde sorts behind the letters, and the plain backup name before the longer names that
  // begin with it.
  EXPECT_EQ(fileSet(dir), (std::vector<std::string>{"r.dbf", "r.shp", "r.shx", dbf[0], "r.~shp",
                                                    shp[0], shx[0]}));
  // Those backups, and only those, are the ones to remove.
  GisFileSet(dir / "r.shp").RemoveBackups();
  EXPECT_EQ(fileSet(dir), (std::vector<std::string>{"r.dbf", "r.shp", "r.shx", "r.~shp"}));
}

TEST(TGIS_LayerSHP, InterruptedWriteLeavesTheFilesAsTheyWere) {
  TempDir dir;
  auto first = memoryLayer(manyLines(3));
  TGIS_LayerSHP out;
  out.SetPath(dir / "i.shp");
  write(out, *first);
  const std::string oldShp = ReadBytes(dir / "i.shp");
  const std::string oldDbf = ReadBytes(dir / "i.dbf");
  const auto before = fileSet(dir);

  auto second = memoryLayer(manyLines(10));
  RecordingViewer viewer;
  // With stopFromShake left at 1, the very first progress call asks for the stop.
  viewer.stopAtShake = true;
  second->SetViewer(&viewer);
  TGIS_LayerSHP again;
  again.SetPath(dir / "i.shp");
  write(again, *second);
  // The view's busy state is released after a stop too, and nothing is reported after that.
  EXPECT_EQ(viewer.events.back(), "release");
  // Equal names before and after mean that the stopped write left neither backups nor temporary
  // files.
  EXPECT_EQ(fileSet(dir), before);
  EXPECT_EQ(ReadBytes(dir / "i.shp"), oldShp);
  EXPECT_EQ(ReadBytes(dir / "i.dbf"), oldDbf);
  EXPECT_EQ(again.GetLastUid(), 3);  // opened on the files that stayed
}

// A ring of n vertices round (cx, cy), as polygon text.
std::string ringPolygon(int n, double cx, double cy) {
  std::string wkt = "POLYGON((";
  for (int i = 0; i <= n; ++i) {
    // The last step uses i % n = 0 again, so the ring closes on exactly its first vertex. With the
    // full angle, the sine would come out as about -2.4e-16 instead of 0 and the ends would
    // differ.
    const double a = 6.283185307179586 * (i % n) / n;
    wkt += (i ? ", " : "") + number(cx + 10 * std::cos(a)) + " " + number(cy + 7 * std::sin(a));
  }
  return wkt + "))";
}

// A save streamed while the shapes are added writes the bytes a whole save
// of the same shapes writes, companions included, whether the shapes stay
// in memory or go to the save's own thread (in more than the amount that
// wakes it); nothing appears under the layer's name before it is finished,
// and an abandoned or stopped one leaves the previous files and no file of
// its own.
TEST(TGIS_LayerSHP, StreamedSaveWritesWhatTheWholeSaveWrites) {
  TempDir dir;
  std::vector<std::string> wkts = {"POLYGON((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 1 2, 2 2, 1 1))",
                                   "POLYGON((-5 -5, -1 -5, -3 -2, -5 -5))"};
  // About 2.5 MB of geometry.
  for (int i = 0; i < 30; ++i) wkts.push_back(ringPolygon(5000 + 37 * i, 30.0 * i, 5.0 * i));
  // There are 32 shapes. The generated rings have 166,125 points together, 2,658,000 bytes, and
  // each has its own vertex count, so no two of those records are equally long.
  const auto shapes = static_cast<int32_t>(wkts.size());
  auto source = memoryLayer(wkts);
  TGIS_LayerSHP whole;
  whole.SetPath(dir / "whole.shp");
  whole.SetCompanionFile(GisSetMember::Projection, std::string("PROJCS[\"x\"]"));
  write(whole, *source);

  // Started on files of its own, as a job's output is.
  auto startStreamed = [&](const std::string& stage) {
    // Takes over the fields of the source but none of its shapes. With no shape to show the type,
    // Polygon has to be named in the import.
    auto layer = std::make_unique<TGIS_LayerSHP>();
    layer->SetPath(dir / stage);
    TGIS_LayerVector structure;
    structure.ImportStructure(*source);
    layer->ImportLayer(&structure, GisWholeWorld(), ShapeType::Polygon, {}, false);
    // Set after the import, so the staging files get no .prj of their own: the clean-up further
    // down removes .shp, .shx and .dbf and then expects the folder unchanged.
    layer->SetCompanionFile(GisSetMember::Projection, std::string("PROJCS[\"x\"]"));
    return layer;
  };
  // Handing over by the uid AddShape gave is the last use of the added shape. Without keep it is
  // no longer among the layer's shapes in memory afterwards.
  auto addAll = [&](TGIS_LayerSHP& layer, int32_t upTo) {
    for (int32_t uid = 1; uid <= upTo; ++uid) {
      TGIS_Shape* added = layer.AddShape(source->GetShape(uid), true);
      layer.StreamShape(added->Uid());
    }
  };
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "shapes kept" : "shapes handed to the save");
    {
      auto streamed = startStreamed("s~stage.shp");
      streamed->BeginStreamedSave(dir / "s.shp", keep);
      addAll(*streamed, shapes);
      EXPECT_FALSE(fs::exists(dir / "s.shp"));
      EXPECT_EQ(streamed->InMemoryShapes().size(), keep ? wkts.size() : 0u);
      streamed->FinishStreamedSave();
      EXPECT_FALSE(streamed->Streaming());
      for (const char* ext : {".shp", ".shx", ".dbf", ".prj"}) {
        // The contents are compared inside EXPECT_TRUE, so a failure names the extension and does
        // not print megabytes of binary data.
        EXPECT_TRUE(ReadBytes(dir / (std::string("s") + ext)) ==
                    ReadBytes(dir / (std::string("whole") + ext)))
            << ext;
      }
      EXPECT_EQ(streamed->GetLastUid(), shapes);
      // By now the layer reads from the finished files, so the third shape is found in both modes,
      // also when it had left memory.
      EXPECT_EQ(streamed->GetShape(3)->GetField("NAME").String(), "s3");
    }
    // The next round needs these names free: it again expects no s.shp before the save is
    // finished.
    for (const char* gone : {"s.shp", "s.shx", "s.dbf", "s.prj"}) fs::remove(dir / gone);
  }

  // Stopped before the renames, by the program or by the view: before the
  // new files are completed, or once they are on the disk.
  write(whole, *source);
  fs::copy_file(dir / "whole.shp", dir / "s.shp");
  const auto before = fileSet(dir);
  for (const bool keep : {true, false}) {
    // 0 abandons the save from the program. 1 and 2 are the progress call that the view answers
    // with a stop, the first or the second.
    for (const int byView : {0, 1, 2}) {
      SCOPED_TRACE(std::string(byView == 0   ? "abandoned"
                               : byView == 1 ? "stopped by the view before completing the files"
                                             : "stopped by the view with the files on the disk") +
                   (keep ? ", shapes kept" : ", shapes handed to the save"));
      auto streamed = startStreamed("t~stage.shp");
      RecordingViewer viewer;
      viewer.stopAtShake = true;
      viewer.stopFromShake = byView;
      if (byView) streamed->SetViewer(&viewer);
      streamed->BeginStreamedSave(dir / "s.shp", keep);
      // Three shapes short of the full set, so 29 of the 32 have been handed over when the save
      // ends.
      addAll(*streamed, shapes - 3);
      if (byView) {
        streamed->FinishStreamedSave();
        EXPECT_TRUE(streamed->ImportInterrupted());
        // The count equals the number of the stopping call: adding shapes made no progress call,
        // and none followed the stop.
        EXPECT_EQ(viewer.shakes, byView);
      } else {
        streamed->AbandonStreamedSave();
      }
      EXPECT_FALSE(streamed->Streaming());
      // The layer goes first, so that it no longer holds its staging files when they are removed.
      streamed.reset();
      for (const char* stage : {"t~stage.shp", "t~stage.shx", "t~stage.dbf"})
        fs::remove(dir / stage);
      EXPECT_EQ(fileSet(dir), before);
      EXPECT_TRUE(ReadBytes(dir / "s.shp") == ReadBytes(dir / "whole.shp"));
    }
  }
}

TEST(TGIS_LayerSHP, FailedRenameRestoresThePreviousFiles) {
  TempDir dir;
  auto first = memoryLayer(manyLines(3));
  TGIS_LayerSHP out;
  out.SetPath(dir / "f.shp");
  write(out, *first);
  const std::string oldShp = ReadBytes(dir / "f.shp");
  const std::string oldShx = ReadBytes(dir / "f.shx");
  const std::string oldDbf = ReadBytes(dir / "f.dbf");
  // A folder of the user's at the projection's name: the new .prj cannot
  // take it, after the main file, index and table took theirs.
  fs::create_directory(dir / "f.prj");
  // The folder is not empty, so it cannot give way to the new file as an empty one might.
  WriteBytes(dir / "f.prj/keep", "x");
  WriteBytes(dir / "f.~shx", "the user's");

  auto second = memoryLayer(manyLines(5));
  TGIS_LayerSHP again;
  again.SetPath(dir / "f.shp");
  again.SetCompanionFile(GisSetMember::Projection, std::string("PROJCS[\"x\"]"));
  try {
    write(again, *second);
    FAIL() << "the write succeeded";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_FILEWRITE);
    // The message names the file the user asked for, not the temporary one that was to be renamed.
    EXPECT_EQ(e.Name(), dir / "f.prj");
    EXPECT_NE(e.Code(), 0);
  }
  EXPECT_EQ(ReadBytes(dir / "f.shp"), oldShp);
  EXPECT_EQ(ReadBytes(dir / "f.shx"), oldShx);
  EXPECT_EQ(ReadBytes(dir / "f.dbf"), oldDbf);
  EXPECT_EQ(ReadBytes(dir / "f.~shx"), "the user's");
  // Neither a backup with unique characters nor a temporary file is left, and the user's folder
  // and file are still there.
  EXPECT_EQ(fileSet(dir), (std::vector<std::string>{"f.dbf", "f.prj", "f.shp", "f.shx", "f.~shx"}));
}

TEST(TGIS_LayerSHP, RefusesARecordPastWhatTheLengthFieldHolds) {
  TempDir dir;
  TGIS_FileSHP shp(dir / "big.shp~tmp", true);
  // Leaves room for exactly 20 bytes. A record costs 8 bytes of header and 4 of shape type besides
  // its points.
  shp.SetSize(TGIS_FileSHPInternal::MaxFileBytes - 20);  // sparse
  const std::vector<uint8_t> points(32, 0);
  try {
    // 8 + 4 + 32 = 44 bytes do not fit into 20. The file is open under a temporary name, and the
    // last argument is the name the error has to carry.
    shp.AppendRecord(1, 8, {}, points, dir / "big.shp");
    FAIL() << "appended past the limit";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_FILETOOLARGE);
    EXPECT_EQ(e.Name(), dir / "big.shp");
  }
  // The refused record must not have written any part of itself, or the next one would start in
  // the wrong place.
  EXPECT_EQ(shp.GetSize(), TGIS_FileSHPInternal::MaxFileBytes - 20);
  // 8 + 4 + 8 = 20 bytes end exactly at the limit, which is still allowed.
  shp.AppendRecord(1, 8, {}, std::span<const uint8_t>(points.data(), 8), dir / "big.shp");
  EXPECT_EQ(shp.GetSize(), TGIS_FileSHPInternal::MaxFileBytes);
}

TEST(TGIS_LayerSHP, DamagedFilesGiveTheFormatErrorNamingTheFile) {
  TempDir dir;
  auto source =
      memoryLayer({"LINESTRING(0 0, 1 1, 2 0)", "MULTILINESTRING((5 5, 6 6),(7 7, 8 8))"});
  TGIS_LayerSHP good;
  good.SetPath(dir / "good.shp");
  write(good, *source);
  const std::string shp = ReadBytes(dir / "good.shp");
  const std::string shx = ReadBytes(dir / "good.shx");
  const std::string dbf = ReadBytes(dir / "good.dbf");
  // Record 2 starts at 100 + 8 + 4 + 40 + 4 + 48 = 204; its content at 212.
  const size_t second = 204;
  // Points behind the record header and the shape type, to the box. From here the part count is at
  // +32, the point count at +36, the first part start at +40 and the second at +44.
  const size_t content = second + 8 + 4;

  // Each case owns copies of the three files, so a patch cannot reach the next case.
  struct Case {
    const char* name;
    std::string shp, shx, dbf;
    const char* damaged;  // extension of the file the message must name
  };
  std::vector<Case> cases;
  // Without the index the shx bytes stay empty, and the loop below then writes no .shx at all.
  auto add = [&](const char* name, auto patch, const char* damaged = ".shp",
                 bool withIndex = true) {
    Case c{name, shp, withIndex ? shx : std::string(), dbf, damaged};
    patch(c);
    cases.push_back(c);
  };
  add("main file cut inside a record", [&](Case& c) { c.shp.resize(c.shp.size() - 10); });
  add(
      "main file cut inside a record, no index", [&](Case& c) { c.shp.resize(c.shp.size() - 10); },
      ".shp", false);
  add("main file shorter than its header", [&](Case& c) { c.shp.resize(60); });
  // The second shape has four points in two parts, so a part starting at point 9 lies outside it.
  add("part start beyond the point count", [&](Case& c) { SetLE32(c.shp, content + 40 + 4, 9); });
  add("first part not at 0", [&](Case& c) { SetLE32(c.shp, content + 40, 1); });
  add("part starts decreasing", [&](Case& c) { SetLE32(c.shp, content + 40 + 4, -1); });
  // At 16 bytes a point this count asks for 34,359,738,352 bytes, which does not fit into 32 bits.
  // The size must be checked in wider numbers before memory is taken.
  add("point count 2^31-1", [&](Case& c) { SetLE32(c.shp, content + 36, 0x7FFFFFFF); });
  add("part count 2^31-1", [&](Case& c) { SetLE32(c.shp, content + 32, 0x7FFFFFFF); });
  add("negative point count", [&](Case& c) { SetLE32(c.shp, content + 36, -4); });
  add("content length 0", [&](Case& c) { SetBE32(c.shp, second + 4, 0); });
  // Without an index the next record is found from this length. -8 words are -16 bytes, so the
  // walk would go from 204 to 204 + 8 - 16 = 196, backwards, and might not end.
  add(
      "content length negative, no index", [&](Case& c) { SetBE32(c.shp, second + 4, -8); }, ".shp",
      false);
  add("content length past the end", [&](Case& c) { SetBE32(c.shp, second + 4, 0x7FFFFFF0); });
  add(
      "table header length lies",
      [&](Case& c) {
        // Bytes 8 and 9 hold the header length, low byte first. 0x7F7F is 32,639 bytes, far more
        // than this small table has.
        c.dbf[8] = '\x7F';
        c.dbf[9] = '\x7F';
      },
      ".dbf");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a case without an index cannot find the .shx of the one
    // before.
    TempDir d;
    WriteBytes(d / "x.shp", c.shp);
    if (!c.shx.empty()) WriteBytes(d / "x.shx", c.shx);
    WriteBytes(d / "x.dbf", c.dbf);
    try {
      auto layer = openLayer(d / "x.shp");
      // The error may come on opening, on fetching by uid or on iterating, so both ways of reading
      // are tried. The first exception ends the case.
      for (int32_t uid = 1; uid <= layer->GetLastUid(); ++uid) layer->GetShape(uid);
      for (layer->MoveFirst(GisWholeWorld()); !layer->Eof(); layer->MoveNext()) {
      }
      // ADD_FAILURE rather than FAIL, which would return from the test and leave the remaining
      // cases untried.
      ADD_FAILURE() << "read without error";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_FILEBADFORMAT) << e.what();
      EXPECT_EQ(e.Name(), d / (std::string("x") + c.damaged)) << e.what();
    }
  }
}

}  // namespace
}  // namespace curvista
