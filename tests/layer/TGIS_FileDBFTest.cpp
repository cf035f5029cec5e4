/*
 * Checks the dBASE table class from both sides, comparing exact bytes and values. The writing
 * tests fill a layer, send it through writeTable and compare the file with offsets and texts
 * worked out by hand. The reading tests build their input with rawTable, which does not use the
 * class's own writer, so a mistake made alike in writing and reading would still show. Opening a
 * table for reading adds its columns to the layer passed in, and ReadValue then fetches single
 * values by record number and column name. Tests share no files or layers, since temporary folders
 * and layers are local to the test or case.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "ByteFields.h"
#include "ChildProcess.h"
#include "EGIS_Exception.h"
#include "StorageFixtures.h"
#include "TGIS_FileDBF.h"
#include "TGIS_LayerVector.h"

namespace curvista {
namespace {

using namespace curvista::testing;

// Adds a point shape to the layer; the layer owns the copy returned.
TGIS_Shape* addPoint(TGIS_LayerVector& layer) {
  // This shape lives only until the return, so callers must set field values through the returned
  // pointer.
  TGIS_ShapePoint free(nullptr, {}, false, 0, nullptr);
  free.AddPoint(GeoPoint{1, 2});
  return layer.AddShape(&free, false);
}

// Copies each field's current name into StoredName. It covers only fields that exist at the time
// of the call, so it belongs after the last AddField and before writeTable.
void setStoredNames(TGIS_LayerVector& layer) {
  for (int i = 0; i < layer.FieldCount(); ++i)
    layer.FieldInfo(i)->StoredName = layer.FieldInfo(i)->Name;
}

void writeTable(const std::string& path, TGIS_LayerVector& layer) {
  TGIS_FileDBF dbf(path, &layer, true);
  // The header goes out before any record exists and again after the loop, when the number of
  // appended records is known. The descriptors must follow this first header directly, as the
  // table's layout has them right behind its 32 bytes.
  dbf.WriteTableHeader();
  dbf.WriteFieldDescriptors();
  layer.MoveFirst(GisWholeWorld());
  while (!layer.Eof()) {
    dbf.AppendRecord(*layer.CurrentShape());
    layer.MoveNext();
  }
  dbf.WriteTableHeader();
  dbf.Finish();
}

// A table as raw bytes: columns (name, letter, width, decimals), records as
// the text after the deletion flag.
struct RawColumn {
  // Keep this to 11 bytes: rawTable writes the type letter at byte 11 of the descriptor afterwards
  // and would overwrite part of a longer name.
  std::string name;
  char letter;
  int width;
  int decimals;
};
// Builds the file in memory: a 32-byte header, 32 bytes per column, the terminator, the records
// and the end mark. Record texts are not checked, so each must be exactly as long as the column
// widths together; a shorter or longer one shifts all records after it.
std::string rawTable(const std::vector<RawColumn>& columns,
                     const std::vector<std::string>& records) {
  // Starts at 1 for the deletion flag, the blank put before each record below. Columns of 6, 4 and
  // 1 bytes give 12.
  int recordLength = 1;
  for (const RawColumn& c : columns) recordLength += c.width;
  const int headerLength = 32 + 32 * static_cast<int>(columns.size()) + 1;
  std::string b(32, '\0');
  b[0] = 3;
  // Only the lowest byte of the four-byte count is filled, which limits a table built here to 255
  // records.
  b[4] = static_cast<char>(records.size());
  // Lengths are stored low byte first. Two columns give 32 + 64 + 1 = 97, stored as 0x61 0x00.
  b[8] = static_cast<char>(headerLength & 255);
  b[9] = static_cast<char>(headerLength >> 8);
  b[10] = static_cast<char>(recordLength & 255);
  b[11] = static_cast<char>(recordLength >> 8);
  for (const RawColumn& c : columns) {
    std::string d(32, '\0');
    d.replace(0, c.name.size(), c.name);
    d[11] = c.letter;
    d[16] = static_cast<char>(c.width);
    d[17] = static_cast<char>(c.decimals);
    b += d;
  }
  b += '\x0D';
  for (const std::string& r : records) b += " " + r;
  b += '\x1A';
  return b;
}

TEST(TGIS_FileDBF, WritesHeaderDescriptorsAndRecords) {
  TempDir dir;
  TGIS_LayerVector layer;
  layer.AddField("NAME", FieldType::String, 20, 0);
  layer.AddField("AREA", FieldType::Number, 10, 2);
  layer.AddField("FLAG", FieldType::Boolean, 1, 0);
  layer.AddField("day", FieldType::Date, 8, 0);
  setStoredNames(layer);
  TGIS_Shape* first = addPoint(layer);
  // The letter d is spelled \x64 because a plain d after \xF3 would be read as one more hex digit
  // of that escape.
  first->SetField("NAME", TGIS_Variant("\xA3\xF3\x64\xBC"));  // "Łódź" in CP1250, passed through
  first->SetField("AREA", TGIS_Variant(12.5));
  first->SetField("FLAG", TGIS_Variant(true));
  first->SetField("day", TGIS_Variant("2011-09-21"));
  addPoint(layer);  // no values: every column gets its empty value
  writeTable(dir / "t.dbf", layer);

  const std::string b = ReadBytes(dir / "t.dbf");
  // The header takes 32 + 4 * 32 + 1 = 161 bytes and a record 1 + 20 + 10 + 1 + 8 = 40; the last
  // byte is the end mark.
  ASSERT_EQ(b.size(), 161u + 2 * 40 + 1);
  EXPECT_EQ(b[0], 3);
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  // The year is stored as years since 1900, as tm_year counts it. The cast matters from 128 on,
  // where a signed char would compare as negative.
  EXPECT_EQ(static_cast<uint8_t>(b[1]), today.tm_year);
  EXPECT_EQ(b[2], today.tm_mon + 1);
  EXPECT_EQ(b[3], today.tm_mday);
  EXPECT_EQ(GetLE32(b, 4), 2u);
  EXPECT_EQ(GetLE16(b, 8), 161u);
  EXPECT_EQ(GetLE16(b, 10), 40u);
  // The explicit length 18 keeps the zero bytes inside the literals; without it each string would
  // end after the name. The 18 bytes are 11 of name, the letter, four zeros, the width and the
  // decimals.
  const std::string expectedDescriptors[] = {std::string("NAME\0\0\0\0\0\0\0C\0\0\0\0\x14\0", 18),
                                             std::string("AREA\0\0\0\0\0\0\0N\0\0\0\0\x0A\x02", 18),
                                             std::string("FLAG\0\0\0\0\0\0\0L\0\0\0\0\x01\0", 18),
                                             std::string("DAY\0\0\0\0\0\0\0\0D\0\0\0\0\x08\0", 18)};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.substr(32 + 32 * i, 18), expectedDescriptors[i]) << "descriptor " << i;
    EXPECT_EQ(b.substr(32 + 32 * i + 18, 14), std::string(14, '\0'));
  }
  EXPECT_EQ(b[160], '\x0D');
  EXPECT_EQ(b.substr(161, 40), " \xA3\xF3\x64\xBC" + std::string(16, ' ') + "     12.50Y20110921");
  // The second record starts at 161 + 40 = 201. Its flag and all its empty columns are blanks, the
  // Boolean and the date included.
  EXPECT_EQ(b.substr(201, 40), std::string(40, ' '));
  EXPECT_EQ(b.back(), '\x1A');
}

TEST(TGIS_FileDBF, AdjustsWidthsToWhatEachColumnTypeHolds) {
  TempDir dir;
  TGIS_LayerVector layer;
  layer.AddField("TEXT", FieldType::String, 300, 0);
  layer.AddField("WIDE", FieldType::Number, 25, 0);
  layer.AddField("TIGHT", FieldType::Number, 3, 2);
  layer.AddField("REAL", FieldType::Float, 7, 1);
  layer.AddField("GDALREAL", FieldType::Number, 24, 15);
  setStoredNames(layer);
  TGIS_Shape* shape = addPoint(layer);
  shape->SetField("TEXT", TGIS_Variant(std::string(300, 'x')));
  shape->SetField("GDALREAL", TGIS_Variant(12345.5));
  writeTable(dir / "w.dbf", layer);

  const std::string b = ReadBytes(dir / "w.dbf");
  const struct {
    char letter;
    int width;
    int decimals;
  } expected[] = {{'C', 254, 0}, {'N', 20, 0}, {'N', 3, 1}, {'F', 20, 5}, {'N', 20, 11}};
  // TIGHT drops to one decimal because three characters hold just a digit, the point and one
  // decimal. GDALREAL has 24 - 15 = 9 characters before its decimals, and cutting the width to 20
  // keeps those 9 and leaves 11 decimals.
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[32 + 32 * i + 11], expected[i].letter);
    EXPECT_EQ(static_cast<uint8_t>(b[32 + 32 * i + 16]), expected[i].width);
    EXPECT_EQ(b[32 + 32 * i + 17], expected[i].decimals);
  }
  // Writing also changes the layer's own field definitions, so they match the file afterwards.
  EXPECT_EQ(layer.FieldInfo(0)->Width, 254);
  EXPECT_EQ(layer.FieldInfo(2)->Decimals, 1);
  EXPECT_EQ(GetLE16(b, 10), 1u + 254 + 20 + 3 + 20 + 20);
  // Skips the deletion flag of the first record: the header is 32 + 5 * 32 + 1 = 193 bytes long,
  // so the first column's text starts at 194.
  const size_t record = static_cast<size_t>(GetLE16(b, 8)) + 1;
  EXPECT_EQ(b.substr(record, 254), std::string(254, 'x'));
  // A cut N column keeps the room of its integer digits.
  EXPECT_EQ(b.substr(record + 254 + 20 + 3 + 20, 20), "   12345.50000000000");
}

TEST(TGIS_FileDBF, TableWithoutFieldsGetsTheDummyColumnWhichReadsAsDeleted) {
  TempDir dir;
  TGIS_LayerVector layer;
  addPoint(layer);
  addPoint(layer);
  writeTable(dir / "d.dbf", layer);
  const std::string b = ReadBytes(dir / "d.dbf");
  EXPECT_EQ(GetLE16(b, 8), 65u);
  EXPECT_EQ(GetLE16(b, 10), 2u);
  EXPECT_EQ(b.substr(32, 12), std::string("_DUMMY\0\0\0\0\0C", 12));
  // Two records of two blanks each, flag and dummy column, then the end mark.
  EXPECT_EQ(b.substr(65), std::string("    \x1A"));

  TGIS_LayerVector reader;
  TGIS_FileDBF dbf(dir / "d.dbf", &reader, false);
  // The dummy column is still counted as a field on reading; only its Deleted mark tells it from a
  // real one.
  ASSERT_EQ(reader.FieldCount(), 1);
  EXPECT_EQ(reader.FieldInfo(0)->Name, "_DUMMY");
  EXPECT_TRUE(reader.FieldInfo(0)->Deleted);
}

TEST(TGIS_FileDBF, ReadsColumnsAndValuesLazily) {
  TempDir dir;
  WriteBytes(dir / "r.dbf",
             rawTable({{"NAME", 'C', 6, 0}, {"name", 'N', 4, 0}, {" PAD\0x", 'L', 1, 0}},
                      {"abc     12T", "  x   **** "}));
  TGIS_LayerVector layer;
  TGIS_FileDBF dbf(dir / "r.dbf", &layer, false);
  ASSERT_EQ(layer.FieldCount(), 3);
  EXPECT_EQ(layer.FieldInfo(0)->Name, "NAME");
  EXPECT_EQ(layer.FieldInfo(1)->Name, "name01");  // the same name ignoring case
  EXPECT_EQ(layer.FieldInfo(2)->Name, "PAD");     // blanks trimmed, cut at the zero byte
  EXPECT_TRUE(layer.FieldInfo(1)->InFile);
  EXPECT_EQ(layer.FieldInfo(1)->LoadedWidth, 4);
  EXPECT_EQ(layer.FieldInfo(1)->FieldType, FieldType::Number);

  EXPECT_EQ(dbf.ReadValue(1, "NAME"), TGIS_Variant("abc"));
  EXPECT_EQ(dbf.ReadValue(1, "name01"), TGIS_Variant(int32_t{12}));
  EXPECT_EQ(dbf.ReadValue(1, "PAD"), TGIS_Variant(true));
  // Leading blanks belong to the text, trailing ones are padding and are dropped.
  EXPECT_EQ(dbf.ReadValue(2, "NAME"), TGIS_Variant("  x"));
  // A number column full of asterisks and a blank Boolean both read as Null, a value that is
  // present but empty. The unassigned result further down is different: it means there is no such
  // record or column.
  EXPECT_EQ(dbf.ReadValue(2, "name01"), TGIS_Variant::Null());
  EXPECT_EQ(dbf.ReadValue(2, "PAD"), TGIS_Variant::Null());
  EXPECT_EQ(dbf.ReadValue(1, "NAME"), TGIS_Variant("abc"));  // back to an earlier record
  // Records count from 1, so with two records 0 and 3 are the nearest numbers outside the range.
  for (int record : {0, -1, 3}) {
    SCOPED_TRACE(record);
    EXPECT_TRUE(dbf.ReadValue(record, "NAME").IsUnassigned());
  }
  EXPECT_TRUE(dbf.ReadValue(1, "NOSUCH").IsUnassigned());
}

// Tables written by some programs of the 1990s end their field descriptors
// with 0x0A, not 0x0D; GDAL reads them by the header length, and so do we:
// the same columns and values, records starting where the header ends.
TEST(TGIS_FileDBF, AnOldTableWhoseDescriptorsEndWithALineFeedIsRead) {
  TempDir dir;
  std::string bytes =
      rawTable({{"NAZWA", 'C', 5, 0}, {"KOD", 'N', 3, 0}}, {"rzeka 12", "droga345"});
  // Byte 96 follows the header and two descriptors. The check makes sure the patch below hits the
  // terminator and not a name or a record.
  ASSERT_EQ(bytes[32 + 64], '\x0D');
  bytes[32 + 64] = '\x0A';
  WriteBytes(dir / "old.dbf", bytes);
  TGIS_LayerVector layer;
  TGIS_FileDBF dbf(dir / "old.dbf", &layer, false);
  ASSERT_EQ(layer.FieldCount(), 2);
  EXPECT_EQ(layer.FieldInfo(0)->Name, "NAZWA");
  EXPECT_EQ(layer.FieldInfo(1)->Name, "KOD");
  EXPECT_EQ(dbf.ReadValue(1, "NAZWA"), TGIS_Variant("rzeka"));
  EXPECT_EQ(dbf.ReadValue(1, "KOD"), TGIS_Variant(int32_t{12}));
  EXPECT_EQ(dbf.ReadValue(2, "NAZWA"), TGIS_Variant("droga"));
  EXPECT_EQ(dbf.ReadValue(2, "KOD"), TGIS_Variant(int32_t{345}));
  // GDAL, the independent reader, sees the same.
  const ChildResult ogr = RunShell("ogrinfo -ro -al -q " + ShellQuote(dir / "old.dbf"));
  ASSERT_EQ(ogr.exitCode, 0) << ogr.err;
  for (const char* value : {"NAZWA (String) = rzeka", "KOD (Integer) = 12",
                            "NAZWA (String) = droga", "KOD (Integer) = 345"})
    EXPECT_NE(ogr.out.find(value), std::string::npos) << value << " in " << ogr.out;
}

TEST(TGIS_FileDBF, DamagedTablesAreRefusedWithTheFileName) {
  const std::string good = rawTable({{"A", 'C', 4, 0}, {"B", 'N', 3, 0}}, {"abcd123", "efgh456"});
  // Overwrites bytes in a copy of the good table without changing its length of 97 + 2 * 8 + 1 =
  // 114, so a case differs from a valid file only in the patched field. The cases with a header
  // length of 0x62, or 98, append one byte so that the records still fit and only the terminator's
  // place is wrong.
  auto patched = [&](size_t at, std::string bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    GisMessage key;
  };
  const std::vector<Case> cases = {
      {"shorter than a header", good.substr(0, 20), GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"header length past the end", patched(8, std::string("\xF0\x0F", 2)),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"header length beyond 16 signed bits", patched(8, std::string("\x40\x9C", 2)),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"record length beyond 16 signed bits", patched(10, std::string("\x00\x80", 2)),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"record length shorter than the columns", patched(10, std::string("\x05\x00", 2)),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"more records than the file holds", patched(4, std::string("\x09", 1)),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"negative record count", patched(4, std::string("\xFF\xFF\xFF\xFF", 4)),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"unknown column type", patched(32 + 11, "X"), GisMessage::GIS_RS_ERR_WRONGFIELD},
      // The header must end at the descriptors' terminator: shorter, the last
      // column would vanish; longer, every record would be read shifted.
      {"header length 32 bytes short of the descriptors", patched(8, std::string("\x41\x00", 2)),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"header length one byte past the terminator",
       patched(8, std::string("\x62\x00", 2)) + "\x1A", GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"descriptors without their terminator", patched(32 + 64, " "),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"a column without a name", patched(32 + 32, std::string(1, '\0')),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      // An old table's 0x0A terminator counts only where the header length
      // ends the descriptors.
      {"0x0A terminator, header length one byte past it",
       patched(8, std::string("\x62\x00", 2)).replace(32 + 64, 1, "\x0A") + "\x1A",
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
      {"0x0A terminator, header length 32 bytes short of it",
       patched(8, std::string("\x41\x00", 2)).replace(32 + 64, 1, "\x0A"),
       GisMessage::GIS_RS_ERR_FILEBADFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "bad.dbf";
    WriteBytes(path, c.bytes);
    TGIS_LayerVector layer;
    try {
      TGIS_FileDBF dbf(path, &layer, false);
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "opened";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.Key(), c.key);
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace curvista
