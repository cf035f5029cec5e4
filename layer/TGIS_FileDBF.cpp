/*
 * Reads and writes a dBASE table through the buffered file stream it derives from. Opened for
 * reading, the constructor checks the table header, then turns the column descriptors into fields
 * of the layer and into columns_, whose offsets every later value access relies on. Reads go
 * through loadRecord, which keeps one record and its decoded values. For writing,
 * WriteFieldDescriptors must come first because it fixes the widths, columns_ and the record
 * buffer; records are then appended, WriteTableHeader stores the final count and lengths, and
 * Finish adds the end marker and closes.
 */
#include "TGIS_FileDBF.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <span>

#include "EGIS_Exception.h"
#include "GisByteOrder.h"
#include "GisDbfValue.h"
#include "TGIS_FieldInfo.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"

namespace curvista {

namespace {

constexpr size_t kDescriptorSize = 32;

// Trimming comes before the cut at the first zero, so leading zero bytes do not empty the name:
// the bytes 00 'A' 'B' 00 'X' are trimmed to "AB", 00, "X" and then cut to "AB".
std::string descriptorName(std::span<const uint8_t> d) {
  std::string_view s(reinterpret_cast<const char*>(d.data()), 11);
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  const size_t zero = s.find('\0');
  if (zero != std::string_view::npos) s = s.substr(0, zero);
  return std::string(s);
}

// Leaves type untouched and returns false for a letter outside these five, such as 'M'; the caller
// then refuses the whole table.
bool typeFromLetter(uint8_t letter, FieldType& type) {
  switch (letter) {
    case 'C':
      type = FieldType::String;
      return true;
    case 'N':
      type = FieldType::Number;
      return true;
    case 'F':
      type = FieldType::Float;
      return true;
    case 'L':
      type = FieldType::Boolean;
      return true;
    case 'D':
      type = FieldType::Date;
      return true;
    default:
      return false;
  }
}

// Gives two uppercase digits, 10 becoming "0A", so a suffixed name has the same length for each
// attempt from 1 to 255.
std::string hex2(int v) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

}  // namespace

// With write true the new file stays empty here: descriptors and header are written only when the
// caller asks for them.
TGIS_FileDBF::TGIS_FileDBF(const std::string& path, TGIS_LayerVector* layer, bool write)
    : TGIS_BufferedFileStream(path, write), layer_(layer), write_(write), messageName_(path) {
  if (!write_) {
    ReadTableHeader();
    ReadFieldDescriptors();
  }
}

// The name is taken from the base class, which is initialized first, because file has already been
// moved from by then.
TGIS_FileDBF::TGIS_FileDBF(GisNewFile file, TGIS_LayerVector* layer)
    : TGIS_BufferedFileStream(std::move(file)),
      layer_(layer),
      write_(true),
      messageName_(FileName()) {}

// The base destructor would only flush and close, so the end marker is added here if Finish was
// not called. Errors are swallowed since a destructor must not throw; a caller that needs to know
// about them calls Finish itself. The table header is not written on this path.
TGIS_FileDBF::~TGIS_FileDBF() {
  if (write_ && !finished_ && IsOpen()) {
    try {
      Finish();
    } catch (...) {
    }
  }
}

void TGIS_FileDBF::failCorrupt(const std::string& detail) const {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, messageName_, 0, detail);
}

// Rejects any header whose numbers disagree with the file's size, so that later code can compute
// record positions from them without checking again.
void TGIS_FileDBF::ReadTableHeader() {
  std::array<uint8_t, 32> h{};
  Seek(0, TGIS_SeekOrigin::Begin);
  if (Read(h.data(), 32) != 32) failCorrupt("table shorter than its 32-byte header");
  header_.Version = h[0];
  header_.Year = h[1];
  header_.Month = h[2];
  header_.Day = h[3];
  header_.RecordCount = ReadI32LE(h, 4);
  header_.CodePage = h[29];
  // Both lengths are signed 16-bit numbers in this format's family; larger
  // values would be misread as negative, so such tables are refused.
  const uint16_t headerLength = ReadU16LE(h, 8);
  const uint16_t recordLength = ReadU16LE(h, 10);
  if (headerLength > MaxLength16) {
    failCorrupt("header length " + std::to_string(headerLength) + " does not fit 16 signed bits");
  }
  if (recordLength > MaxLength16) {
    failCorrupt("record length " + std::to_string(recordLength) + " does not fit 16 signed bits");
  }
  header_.HeaderLength = headerLength;
  header_.RecordLength = recordLength;
  if (header_.RecordCount < 0) failCorrupt("negative record count");
  if (header_.HeaderLength < 32 || header_.HeaderLength > GetSize()) {
    failCorrupt("header length " + std::to_string(header_.HeaderLength) +
                " does not fit the file of " + std::to_string(GetSize()) + " bytes");
  }
  // A record holds at least its deletion flag, the byte in front of the first column.
  if (header_.RecordLength < 1) failCorrupt("record length 0");
  // Computed in 64 bits: 100000 records of 30000 bytes make 3000000000, too much for an int32_t.
  // Bytes after the last record, such as an end marker, are accepted.
  const int64_t recordsEnd =
      int64_t{header_.HeaderLength} + int64_t{header_.RecordCount} * header_.RecordLength;
  if (recordsEnd > GetSize()) {
    failCorrupt(std::to_string(header_.RecordCount) + " records of " +
                std::to_string(header_.RecordLength) + " bytes run past the end of the file");
  }
}

// Walks the 32-byte descriptors, giving each column the next offset after the deletion flag.
// Fields are added to the layer in the same order as columns_, as ReadValue uses one index for
// both.
void TGIS_FileDBF::ReadFieldDescriptors() {
  columns_.clear();
  const int64_t descriptorBytes = header_.HeaderLength - 32;
  std::vector<uint8_t> bytes(static_cast<size_t>(descriptorBytes));
  Seek(32, TGIS_SeekOrigin::Begin);
  if (Read(bytes.data(), descriptorBytes) != descriptorBytes) failCorrupt("descriptors cut short");

  // The descriptors run up to the 0x0D terminator, which is the header's
  // last byte: a header length that ends before it would silently drop the
  // last columns, one that goes past it would shift every record's bytes.
  // Visual FoxPro tables alone keep a 263-byte backlink after the terminator.
  const bool foxPro = header_.Version >= 0x30 && header_.Version <= 0x32;
  const int64_t expectedAfter = foxPro ? 263 : 0;
  // Some tables of the 1990s end their descriptors with 0x0A instead; the
  // other readers take the header length's word for where they end, so a
  // 0x0A counts as the terminator exactly there and nowhere else.
  const int64_t terminatorAt = descriptorBytes - 1 - expectedAfter;
  int32_t offset = 0;
  int64_t at = 0;
  for (;; at += static_cast<int64_t>(kDescriptorSize)) {
    if (at < descriptorBytes && bytes[static_cast<size_t>(at)] == 0x0D) break;
    // In a header too short for any terminator terminatorAt is negative and never equals at, so
    // the index stays inside bytes.
    if (at == terminatorAt && bytes[static_cast<size_t>(at)] == 0x0A) break;
    // A descriptor must be followed by at least one more byte for the terminator. A 65-byte header
    // leaves 33 bytes: one descriptor at 0 fits, and at 32 only a terminator is accepted.
    if (at + static_cast<int64_t>(kDescriptorSize) + 1 > descriptorBytes) {
      failCorrupt("header length " + std::to_string(header_.HeaderLength) +
                  " ends before the terminator of column descriptor " +
                  std::to_string(at / 32 + 1));
    }
    const std::span<const uint8_t> d(bytes.data() + at, kDescriptorSize);
    const std::string name = descriptorName(d);
    if (name.empty()) {
      failCorrupt("column descriptor " + std::to_string(at / 32 + 1) + " has no name");
    }
    FieldType type{};
    if (!typeFromLetter(d[11], type)) {
      throw EGIS_Exception(
          GisMessage::GIS_RS_ERR_WRONGFIELD, messageName_, 0,
          "column " + name + " of type '" + std::string(1, char(d[11])) + "' in " + messageName_);
    }
    const int32_t width = d[16];
    const int32_t decimals = d[17];
    // The flag takes one byte of the record. With a record length of 11, widths 8 and 2 fit, while
    // 8 and 3 are refused. The slices taken from record_ later depend on this check.
    if (offset + width > header_.RecordLength - 1) {
      failCorrupt("column " + name + " ends past the record length " +
                  std::to_string(header_.RecordLength));
    }
    std::string declared = name;
    bool added = false;
    // A repeated name is tried again with its first nine characters and a hex counter: a second
    // POPULATION becomes POPULATIO01. Only the "field exists" error leads to another attempt;
    // others go to the caller. columns_ keeps the name that was accepted.
    for (int attempt = 0; attempt <= 255 && !added; ++attempt) {
      if (attempt > 0) declared = name.substr(0, 9) + hex2(attempt);
      try {
        layer_->AddStoredField(declared, type, 0, true, width, decimals);
        added = true;
      } catch (const EGIS_Exception& e) {
        if (e.Key() != GisMessage::GIS_RS_ERR_FIELDEXIST) throw;
      }
    }
    // Dropping the column would shift every later column, so refuse instead.
    if (!added) failCorrupt("column " + name + " repeats more than 255 times");
    columns_.push_back(Column{declared, type, offset, width, decimals});
    offset += width;
  }
  // Without a backlink the terminator must be the last byte: two columns and a header length of 97
  // leave 65 bytes, the terminator is at 64, and 65 - 64 - 1 is 0.
  if (descriptorBytes - at - 1 != expectedAfter) {
    failCorrupt("header length " + std::to_string(header_.HeaderLength) +
                " does not end at the descriptors' terminator (offset " + std::to_string(32 + at) +
                ")");
  }
  // WriteFieldDescriptors writes this placeholder for a table without fields. It is hidden from
  // the layer's users but stays in columns_, so indexes and offsets still match.
  const int dummy = layer_->FindFieldByLoadedName("_DUMMY");
  if (dummy >= 0) layer_->FieldInfo(dummy)->Deleted = true;
  cachedValues_.assign(columns_.size(), TGIS_Variant());
  cachedRecord_ = -1;
}

// The index is taken as it is when the column there bears the given name or no name is given.
// Otherwise the columns are searched by name, which covers a layer whose field order differs from
// the table's. Returns -1 when nothing matches.
int TGIS_FileDBF::columnOf(int fieldIndex, std::string_view loadedName) const {
  if (fieldIndex >= 0 && fieldIndex < static_cast<int>(columns_.size()) &&
      (loadedName.empty() || columns_[static_cast<size_t>(fieldIndex)].loadedName == loadedName)) {
    return fieldIndex;
  }
  if (loadedName.empty()) return -1;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].loadedName == loadedName) return static_cast<int>(i);
  }
  return -1;
}

// An unknown name becomes index -1, for which the overload returns an unassigned value.
TGIS_Variant TGIS_FileDBF::ReadValue(int32_t record, std::string_view loadedName) {
  if (record < 1 || record > header_.RecordCount) return {};
  return ReadValue(record, columnOf(layer_->FindFieldByLoadedName(loadedName), loadedName));
}

// The cache is emptied before the read, so a short read leaves no record marked as loaded and the
// next call tries again. Records count from 1: with a header of 97 and a record length of 20,
// record 3 starts at 97 + 2 * 20 = 137.
bool TGIS_FileDBF::loadRecord(int32_t record) {
  if (record == cachedRecord_) return true;
  for (TGIS_Variant& v : cachedValues_) v = TGIS_Variant();
  cachedRecord_ = -1;
  record_.resize(static_cast<size_t>(header_.RecordLength));
  Seek(int64_t{header_.HeaderLength} + int64_t{record - 1} * header_.RecordLength,
       TGIS_SeekOrigin::Begin);
  if (Read(record_.data(), header_.RecordLength) != header_.RecordLength) return false;
  cachedRecord_ = record;
  return true;
}

// A record or field outside the table, or a field not stored in the file, gives an unassigned
// value; a record cut short or bytes that cannot be decoded throw.
TGIS_Variant TGIS_FileDBF::ReadValue(int32_t record, int fieldIndex) {
  if (record < 1 || record > header_.RecordCount) return {};
  if (fieldIndex < 0 || fieldIndex >= static_cast<int>(cachedValues_.size())) return {};
  const Column& column = columns_[static_cast<size_t>(fieldIndex)];
  const TGIS_FieldInfo* info = layer_->FieldInfo(fieldIndex);
  if (!info || !info->InFile) return {};
  if (!loadRecord(record)) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FIELDNOEXIST, column.loadedName, 0,
                         "record " + std::to_string(record) + " of " + messageName_ + " cut short");
  }
  // Each value is decoded on first use and kept until another record is loaded. One that decodes
  // to unassigned is decoded again on the next call.
  TGIS_Variant& cached = cachedValues_[static_cast<size_t>(fieldIndex)];
  if (!cached.IsUnassigned()) return cached;
  const std::span<const uint8_t> raw(record_.data() + 1 + column.offset,
                                     static_cast<size_t>(column.width));
  try {
    cached = GisDecodeDbfValue(column.type, raw, column.width, column.decimals);
  } catch (const std::exception& e) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FIELDNOEXIST, column.loadedName, 0, e.what());
  }
  return cached;
}

// The span points into record_ and holds only until another record is loaded, so copy the bytes to
// keep them. Unlike ReadValue, a record or column out of range throws.
std::span<const uint8_t> TGIS_FileDBF::ReadRawValue(int32_t record, int fieldIndex) {
  if (record < 1 || record > header_.RecordCount) {
    failCorrupt("record " + std::to_string(record) + " asked for, the table holds " +
                std::to_string(header_.RecordCount));
  }
  if (fieldIndex < 0 || fieldIndex >= static_cast<int>(columns_.size())) {
    failCorrupt("column " + std::to_string(fieldIndex + 1) + " asked for, the table has " +
                std::to_string(columns_.size()));
  }
  // The file may have been cut short since its header was checked.
  if (!loadRecord(record)) failCorrupt("record " + std::to_string(record) + " cut short");
  const Column& column = columns_[static_cast<size_t>(fieldIndex)];
  return {record_.data() + 1 + column.offset, static_cast<size_t>(column.width)};
}

// Call it after WriteFieldDescriptors, which sets both lengths, and after the last append, which
// raises the count, but before Finish closes the file. It overwrites the first 32 bytes, so it can
// be repeated.
void TGIS_FileDBF::WriteTableHeader() {
  header_.Version = 3;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 2024 is stored as 124; tm_mon counts from 0, hence the 1 added
  // below.
  header_.Year = static_cast<uint8_t>(local.tm_year);
  header_.Month = static_cast<uint8_t>(local.tm_mon + 1);
  header_.Day = static_cast<uint8_t>(local.tm_mday);
  std::array<uint8_t, 32> h{};
  h[0] = header_.Version;
  h[1] = header_.Year;
  h[2] = header_.Month;
  h[3] = header_.Day;
  WriteI32LE(h, 4, header_.RecordCount);
  WriteU16LE(h, 8, static_cast<uint16_t>(header_.HeaderLength));
  WriteU16LE(h, 10, static_cast<uint16_t>(header_.RecordLength));
  h[29] = header_.CodePage;
  Seek(0, TGIS_SeekOrigin::Begin);
  Write(h.data(), 32);
}

// Works in two passes: the first settles widths and decimals in the layer's own field infos and
// checks the total lengths, the second writes. A refused layout therefore throws before any byte
// is written, though the field infos may already have changed.
void TGIS_FileDBF::WriteFieldDescriptors() {
  // Starts at 1 for the deletion flag.
  int64_t recordLength = 1;
  int64_t liveFields = 0;
  for (int i = 0; i < layer_->FieldCount(); ++i) {
    TGIS_FieldInfo* f = layer_->FieldInfo(i);
    if (f->StoredName == "_DUMMY") f->Deleted = true;
    if (f->Deleted) continue;
    ++liveFields;
    // Exact mode keeps each column's own width and decimals, limited only by the single byte a
    // descriptor has for each. Types after Date are refused because the letters table below has no
    // entry for them.
    if (exactColumns_) {
      if (static_cast<int>(f->FieldType) > static_cast<int>(FieldType::Date))
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGFIELD, f->Name);
      // Widths and decimals come from a table's descriptor bytes; a
      // zero-width column is refused by some readers.
      f->Width = std::clamp(f->Width, 1, 255);
      f->Decimals = std::clamp(f->Decimals, 0, 255);
      recordLength += f->Width;
      continue;
    }
    switch (f->FieldType) {
      case FieldType::String:
        // A zero-width column holds nothing and is refused by some readers.
        f->Width = std::clamp(f->Width, 1, MaxStringWidth);
        f->Decimals = 0;
        break;
      case FieldType::Number: {
        // A column cut to the widest N gives up decimals, not integer digits:
        // GDAL's usual N(24,15) becomes N(20,11) and 12345.5 still fits,
        // where N(20,15) would turn every value from 10000 up into nines.
        const int32_t cut = f->Width - std::clamp(f->Width, 1, MaxNumberWidth);
        if (cut > 0 && f->Decimals > 0) f->Decimals = std::max(0, f->Decimals - cut);
        f->Width = std::clamp(f->Width, 1, MaxNumberWidth);
        // Leaves at least two characters besides the decimals, for a digit and the point: width 5
        // with 4 decimals becomes 3, as in 1.234. Width 1 gives -1 here, which the next line
        // raises to 0.
        if (f->Width - f->Decimals < 2) f->Decimals = f->Width - 2;
        if (f->Decimals < 0) f->Decimals = 0;
        break;
      }
      case FieldType::Float:
        f->Width = 20;
        break;
      case FieldType::Boolean:
        f->Width = 1;
        f->Decimals = 0;
        break;
      case FieldType::Date:
        f->Width = 8;
        f->Decimals = 0;
        break;
      default:
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGFIELD, f->Name);
    }
    recordLength += f->Width;
  }
  // A table without fields still gets one descriptor, hence the minimum of 1 and a header of at
  // least 65 bytes. 1022 fields make 32737 bytes; one more makes 32769 and is refused.
  const int64_t headerLength = 32 + 32 * std::max<int64_t>(liveFields, 1) + 1;
  if (headerLength > MaxLength16 || recordLength > MaxLength16) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILETOOLARGE, messageName_, 0,
                         "header of " + std::to_string(headerLength) + " or record of " +
                             std::to_string(recordLength) + " bytes exceeds 32767");
  }

  columns_.clear();
  std::array<uint8_t, kDescriptorSize> d{};
  auto writeDescriptor = [&](const std::string& name, char letter, int32_t width,
                             int32_t decimals) {
    // The buffer is shared by all descriptors, so it is cleared to keep the end of a longer
    // previous name out of a shorter one. Only ASCII letters are raised to upper case; other bytes
    // pass unchanged.
    d.fill(0);
    for (size_t k = 0; k < static_cast<size_t>(MaxColumnName) && k < name.size(); ++k) {
      const char c = name[k];
      d[k] = static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 32 : c);
    }
    d[11] = static_cast<uint8_t>(letter);
    d[16] = static_cast<uint8_t>(width);
    d[17] = static_cast<uint8_t>(decimals);
    Write(d.data(), kDescriptorSize);
  };
  Seek(32, TGIS_SeekOrigin::Begin);
  int32_t offset = 0;
  for (int i = 0; i < layer_->FieldCount(); ++i) {
    const TGIS_FieldInfo* f = layer_->FieldInfo(i);
    if (f->Deleted) continue;
    // Indexed by the FieldType value, so String, Number, Float, Boolean and Date must remain the
    // first five in that order.
    static constexpr char letters[] = {'C', 'N', 'F', 'L', 'D'};
    const char letter = letters[static_cast<size_t>(f->FieldType)];
    writeDescriptor(f->StoredName, letter, f->Width,
                    f->FieldType == FieldType::Float && !exactColumns_ ? 5 : f->Decimals);
    columns_.push_back(Column{f->Name, f->FieldType, offset, f->Width, f->Decimals});
    offset += f->Width;
  }
  // The placeholder is one byte wide, which with the flag makes a record of 2. columns_ stays
  // empty, so appended records are blank.
  if (liveFields == 0) {
    writeDescriptor("_DUMMY", 'C', 1, 0);
    recordLength = 2;
  }
  const uint8_t terminator = 0x0D;
  Write(&terminator, 1);
  header_.HeaderLength = static_cast<int32_t>(Position());
  header_.RecordLength = static_cast<int32_t>(recordLength);
  record_.assign(static_cast<size_t>(recordLength), ' ');
}

// columns_ holds only the fields that were live when the descriptors were written, so it is walked
// with its own counter. Deleting, restoring or reordering fields between WriteFieldDescriptors and
// the last append would put values into the wrong columns.
void TGIS_FileDBF::AppendRecord(const TGIS_Shape& shape) {
  // Blanks out the previous record's values; the first byte stays a space, the flag of a record
  // that is not deleted.
  std::fill(record_.begin(), record_.end(), ' ');
  char* out = reinterpret_cast<char*>(record_.data()) + 1;
  size_t column = 0;
  for (int i = 0; i < layer_->FieldCount(); ++i) {
    const TGIS_FieldInfo* f = layer_->FieldInfo(i);
    if (f->Deleted) continue;
    const Column& c = columns_[column++];
    const std::span<char> value(out + c.offset, static_cast<size_t>(c.width));
    const TGIS_Variant v = shape.GetField(f->Name);
    switch (c.type) {
      case FieldType::String:
        GisEncodeDbfString(v, value);
        break;
      case FieldType::Number:
        GisEncodeDbfNumber(v, c.decimals, value);
        break;
      case FieldType::Float:
        GisEncodeDbfFloat(v, value);
        break;
      case FieldType::Boolean:
        GisEncodeDbfBoolean(v, value);
        break;
      case FieldType::Date:
        GisEncodeDbfDate(v, value);
        break;
    }
  }
  // Appends at the end wherever the position was left, for instance after the header was
  // rewritten. The count goes up only once Write has returned, so a write that throws is not
  // counted.
  Seek(0, TGIS_SeekOrigin::End);
  Write(record_.data(), static_cast<int64_t>(record_.size()));
  ++header_.RecordCount;
}

// Returns the byte as stored, without judging it, so that AppendRawRecord can carry it over to
// another table.
uint8_t TGIS_FileDBF::ReadDeletionFlag(int32_t record) {
  if (record < 1 || record > header_.RecordCount) {
    failCorrupt("record " + std::to_string(record) + " asked for, the table holds " +
                std::to_string(header_.RecordCount));
  }
  if (!loadRecord(record)) failCorrupt("record " + std::to_string(record) + " cut short");
  return record_[0];
}

// Copies stored bytes without decoding them, one value per column in the order of columns_. A
// value longer than its column is cut and a shorter one is padded with spaces on the right: "12"
// in a width of 5 is followed by three. The values must not point into this object's own record_,
// which is blanked before they are copied.
void TGIS_FileDBF::AppendRawRecord(std::span<const std::span<const uint8_t>> values,
                                   uint8_t deletion) {
  if (values.size() != columns_.size()) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGFIELD, messageName_, 0,
                         std::to_string(values.size()) + " values for " +
                             std::to_string(columns_.size()) + " columns");
  }
  std::fill(record_.begin(), record_.end(), ' ');
  record_[0] = deletion;
  for (size_t i = 0; i < values.size(); ++i) {
    const Column& c = columns_[i];
    const size_t n = std::min(values[i].size(), static_cast<size_t>(c.width));
    std::copy_n(values[i].data(), n, record_.begin() + 1 + c.offset);
  }
  Seek(0, TGIS_SeekOrigin::End);
  Write(record_.data(), static_cast<int64_t>(record_.size()));
  ++header_.RecordCount;
}

void TGIS_FileDBF::Finish() {
  if (finished_) return;
  // Set before the writing, so that after a failure here the destructor does not try a second
  // time.
  finished_ = true;
  const uint8_t endMarker = 0x1A;
  Seek(0, TGIS_SeekOrigin::End);
  Write(&endMarker, 1);
  Close();
}

}  // namespace curvista
