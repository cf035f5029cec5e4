#pragma once
// The dBASE III attribute table of a shapefile layer over the buffered
// stream. Reading: declares the table's columns as stored fields of the
// owning layer and serves values lazily, caching the last record. Writing:
// header, descriptors and one record per shape from the owning layer's
// fields. The owning layer is not owned; values handed out are copies.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GisTypes.h"
#include "TGIS_BufferedFileStream.h"
#include "TGIS_Variant.h"

namespace curvista {

class TGIS_LayerVector;
class TGIS_Shape;

class TGIS_FileDBF : public TGIS_BufferedFileStream {
 public:
  static constexpr int32_t MaxLength16 = 32767;
  static constexpr int32_t MaxStringWidth = 254;
  static constexpr int32_t MaxNumberWidth = 20;
  // Column names written: at most 10 characters, so the 11-byte name field
  // always holds the name and a zero terminator, as every reader expects.
  static constexpr int MaxColumnName = 10;

  struct TableHeader {
    uint8_t Version = 0;
    uint8_t Year = 0;
    uint8_t Month = 0;
    uint8_t Day = 0;
    int32_t RecordCount = 0;
    int32_t HeaderLength = 0;
    int32_t RecordLength = 0;
    // Language driver byte (offset 29): the code page of the table's text,
    // e.g. 0xC8 for 1250; 0 when the table does not say.
    uint8_t CodePage = 0;
  };

  // write false: opens the existing table, reads its header and declares its
  // columns on `layer` (whose field list the caller has emptied). write true:
  // creates the file new, failing when its name is taken; nothing is
  // written yet.
  TGIS_FileDBF(const std::string& path, TGIS_LayerVector* layer, bool write);
  // Writes a file this process has just created.
  TGIS_FileDBF(GisNewFile file, TGIS_LayerVector* layer);
  // A table being written gets its end marker; errors are swallowed here,
  // callers that must know call Finish.
  ~TGIS_FileDBF() override;

  void ReadTableHeader();
  void ReadFieldDescriptors();

  // The value of one column of one record: unassigned for a record outside
  // 1..RecordCount or a field that is not stored. Throws "0051 Field does not
  // exist" when the value cannot be read.
  TGIS_Variant ReadValue(int32_t record, std::string_view loadedName);
  TGIS_Variant ReadValue(int32_t record, int fieldIndex);
  // The bytes of column `fieldIndex` of a record as the table holds them,
  // valid until another record is read. A record outside 1..RecordCount, a
  // column that does not exist or a record the file no longer holds in full
  // (cut short since it was opened) fails with 0034 naming the file.
  std::span<const uint8_t> ReadRawValue(int32_t record, int fieldIndex);

  // Version, today's date and the current counts at offset 0.
  void WriteTableHeader();
  // Descriptors of the layer's live fields and the 0x0D terminator; adjusts
  // the fields' widths and decimals to what the column can hold. A table
  // whose header or record would not fit 16 bits fails with 0035.
  void WriteFieldDescriptors();
  // One record with the shape's values of the layer's live fields.
  void AppendRecord(const TGIS_Shape& shape);
  // Columns written as the fields have them, without the adjustments of
  // the type table (a copied table keeps N(24,15) and F(19,11)); only a
  // width of 0 becomes 1. Set before WriteFieldDescriptors.
  void SetExactColumns(bool exact) { exactColumns_ = exact; }
  // One record of the given column bytes, one span per live field in column
  // order, copied unchanged (padded with blanks or cut to the column width),
  // with the given deletion flag.
  void AppendRawRecord(std::span<const std::span<const uint8_t>> values, uint8_t deletion = ' ');
  // The deletion flag of a record ('*' deleted, ' ' not), read like
  // ReadRawValue.
  uint8_t ReadDeletionFlag(int32_t record);
  // Appends the end marker and closes; throws on failure.
  void Finish();

  const TableHeader& Header() const { return header_; }
  // The code-page byte the next WriteTableHeader writes.
  void SetCodePageByte(uint8_t codePage) { header_.CodePage = codePage; }
  // Name used in messages (the final name while a temporary file is written).
  void SetMessageName(std::string name) { messageName_ = std::move(name); }

 private:
  struct Column {
    std::string loadedName;
    FieldType type = FieldType::String;
    int32_t offset = 0;  // after the deletion flag
    int32_t width = 0;
    int32_t decimals = 0;
  };

  [[noreturn]] void failCorrupt(const std::string& detail) const;
  // Reads record into record_ unless it is the cached one; false when the
  // file no longer holds it in full.
  bool loadRecord(int32_t record);
  int columnOf(int fieldIndex, std::string_view loadedName) const;

  TGIS_LayerVector* layer_;
  bool write_;
  bool finished_ = false;
  bool exactColumns_ = false;
  TableHeader header_;
  std::string messageName_;
  std::vector<Column> columns_;
  std::vector<uint8_t> record_;  // raw bytes of the cached record / record being written
  int32_t cachedRecord_ = -1;
  std::vector<TGIS_Variant> cachedValues_;
};

}  // namespace curvista
