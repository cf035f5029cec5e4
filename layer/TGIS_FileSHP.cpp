/*
 * Decodes and encodes shapefile main and index files: the shared 100-byte header, the
 * variable-length records and the fixed index entries. A read goes from the record header checks
 * through the reused buffer to the layout check, the coordinate check and the removal of empty
 * parts, and each step relies on the one before it. Appends go to the end of the file, and the
 * header takes its length from the file size, so it has to be written again once the records are
 * in place. Lengths and offsets are stored as counts of 16-bit words and are widened to 64 bits
 * before they are doubled. Bad input throws, except in the comparison of index and main file,
 * which returns its finding as text so that the caller can go on without the index.
 */
#include "TGIS_FileSHP.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "EGIS_Exception.h"
#include "GisByteOrder.h"
#include "GisShapeRules.h"

namespace curvista {

MeasureKind GisMeasureKindFromCode(int32_t code) {
  if (code == 13 || code == 15) return MeasureKind::Z;
  if (code == 23 || code == 25) return MeasureKind::M;
  return MeasureKind::None;
}

// The Z codes lie 10 and the M codes 20 above the plain ones, so an Arc (3) becomes 13 or 23 and a
// Polygon (5) becomes 15 or 25.
int32_t GisShapeCodeWithMeasures(ShapeType type, MeasureKind kind) {
  const int32_t plain = GisShapeCodeFromType(type);
  if (type != ShapeType::Arc && type != ShapeType::Polygon) return plain;
  if (kind == MeasureKind::Z) return plain + 10;
  if (kind == MeasureKind::M) return plain + 20;
  return plain;
}

ShapeType GisShapeTypeFromCode(int32_t code) {
  switch (code) {
    case 1:
    case 11:
    case 21:
      return ShapeType::Point;
    case 3:
    case 13:
    case 23:
      return ShapeType::Arc;
    case 5:
    case 15:
    case 25:
      return ShapeType::Polygon;
    case 8:
    case 18:
    case 28:
      return ShapeType::MultiPoint;
    default:
      return ShapeType::Unknown;
  }
}

int32_t GisShapeCodeFromType(ShapeType type) {
  switch (type) {
    case ShapeType::MultiPoint:
      return 8;
    case ShapeType::Arc:
      return 3;
    case ShapeType::Polygon:
      return 5;
    default:
      return 1;
  }
}

namespace {

// The content layout, by name.
using namespace shaperules;

// Where the points of a checked content start and how many there are.
struct PointRun {
  size_t at = 0;
  int64_t count = 0;
};

// Counts are taken from the content unchecked, so it must have passed the layout check: a negative
// part count would wrap to a huge offset in the cast. Types without points give an empty run.
PointRun pointRun(ShapeType type, std::span<const uint8_t> content) {
  switch (type) {
    case ShapeType::Point:
      return {0, 1};
    case ShapeType::MultiPoint:
      return {multiPointHeaderBytes, ReadI32LE(content, multiPointCountOffset)};
    case ShapeType::Arc:
    case ShapeType::Polygon:
      return {
          partStartsOffset + partStartBytes * static_cast<size_t>(ReadI32LE(content, partsOffset)),
          ReadI32LE(content, partPointsCountOffset)};
    default:
      return {};
  }
}

}  // namespace

// Compacts the start table in place. With starts 0, 4, 4 and 9 points, the middle part spans 4 to
// 4 and is dropped; the starts become 0, 4 and the content shrinks by one start entry. The point
// total stays the same because an empty part owns no points.
size_t GisDropEmptyParts(ShapeType type, std::span<uint8_t> content) {
  if (type != ShapeType::Arc && type != ShapeType::Polygon) return content.size();
  const auto startAt = [](int32_t part) {
    return partStartsOffset + partStartBytes * static_cast<size_t>(part);
  };
  const int32_t numParts = ReadI32LE(content, partsOffset);
  const int32_t numPoints = ReadI32LE(content, partPointsCountOffset);
  int32_t kept = 0;
  for (int32_t i = 0; i < numParts; ++i) {
    const int32_t start = ReadI32LE(content, startAt(i));
    // The last part has no following start, so the point total closes it.
    const int32_t end = i + 1 < numParts ? ReadI32LE(content, startAt(i + 1)) : numPoints;
    if (end == start) continue;
    // kept never exceeds i, so this write cannot overwrite a start that the loop has yet to read.
    WriteI32LE(content, startAt(kept), start);
    ++kept;
  }
  if (kept == numParts) return content.size();
  WriteI32LE(content, partsOffset, kept);
  const size_t from = startAt(numParts);
  const size_t to = startAt(kept);
  // The source and target ranges can overlap, which memmove allows and memcpy does not.
  std::memmove(content.data() + to, content.data() + from, content.size() - from);
  return content.size() - (from - to);
}

int64_t GisFirstInsaneVertex(ShapeType type, std::span<const uint8_t> content) {
  const PointRun run = pointRun(type, content);
  const uint8_t* p = content.data() + run.at;
  for (int64_t i = 0; i < run.count; ++i, p += pointBytes) {
    double xy[2];
    // The points follow a table of variable length and may not be aligned for a double, so the
    // bytes are copied out instead of being read through a cast pointer.
    std::memcpy(xy, p, pointBytes);
    if constexpr (std::endian::native == std::endian::big) {
      for (double& v : xy) v = std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(v)));
    }
    if (!GisIsSaneCoordinate(xy[0]) || !GisIsSaneCoordinate(xy[1])) return i;
  }
  return -1;
}

TGIS_FileSHPInternal::TGIS_FileSHPInternal(const std::string& path, bool create)
    : TGIS_BufferedFileStream(path, create) {}

TGIS_FileSHPInternal::TGIS_FileSHPInternal(GisNewFile file)
    : TGIS_BufferedFileStream(std::move(file)) {}

void TGIS_FileSHPInternal::FailCorrupt(const std::string& detail) const {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, FileName(), 0, detail);
}

void TGIS_FileSHPInternal::ReadHeader() {
  std::array<uint8_t, HeaderSize> h{};
  Seek(0, TGIS_SeekOrigin::Begin);
  if (Read(h.data(), HeaderSize) != HeaderSize)
    FailCorrupt("file shorter than its 100-byte header");
  // The file code and the length are big-endian, while the version, type and box are
  // little-endian; the two sets of readers must not be swapped.
  FileCode = ReadI32BE(h, 0);
  for (size_t i = 0; i < 5; ++i) Unused[i] = ReadI32BE(h, 4 + 4 * i);
  FileLengthBytes = int64_t{ReadI32BE(h, 24)} * 2;
  Version = ReadI32LE(h, 28);
  ShapeTypeCode = ReadI32LE(h, 32);
  Box = GeoExtent{ReadF64LE(h, 36), ReadF64LE(h, 44), ReadF64LE(h, 52), ReadF64LE(h, 60)};
  for (size_t i = 0; i < 8; ++i) RangeZM[i] = ReadI32BE(h, 68 + 4 * i);
}

// Set RangeZ and RangeM before the call, and call it again after the last append, since the length
// field is only as current as the file size at this moment.
void TGIS_FileSHPInternal::WriteHeader(int32_t shapeTypeCode, const GeoExtent& box) {
  ShapeTypeCode = shapeTypeCode;
  Box = box;
  // A new file is still empty here, so the length is raised to the 100 bytes this header is about
  // to fill, which is stored as 50 words.
  FileLengthBytes = std::max<int64_t>(GetSize(), HeaderSize);
  std::array<uint8_t, HeaderSize> h{};
  WriteI32BE(h, 0, 9994);
  WriteI32BE(h, 24, static_cast<int32_t>(FileLengthBytes / 2));
  WriteI32LE(h, 28, 1000);
  WriteI32LE(h, 32, shapeTypeCode);
  WriteF64LE(h, 36, box.XMin);
  WriteF64LE(h, 44, box.YMin);
  WriteF64LE(h, 52, box.XMax);
  WriteF64LE(h, 60, box.YMax);
  WriteF64LE(h, 68, RangeZ[0]);
  WriteF64LE(h, 76, RangeZ[1]);
  WriteF64LE(h, 84, RangeM[0]);
  WriteF64LE(h, 92, RangeM[1]);
  Seek(0, TGIS_SeekOrigin::Begin);
  Write(h.data(), HeaderSize);
  Seek(0, TGIS_SeekOrigin::End);
}

namespace {

// Reads and checks a record header at the current position; returns the
// record's size with its type word (twice the content length).
int64_t readRecordHeader(TGIS_FileSHP& file, int32_t& number, int32_t& lengthWords) {
  const int64_t at = file.Position();
  // Counted from the start of the record header, so the 8 header bytes still have to come off
  // before the content is compared with it.
  const int64_t left = file.GetSize() - at;
  std::array<uint8_t, 8> rh{};
  if (left < 8 || file.Read(rh.data(), 8) != 8) {
    file.FailCorrupt("record header at offset " + std::to_string(at) + " cut short");
  }
  number = ReadI32BE(rh, 0);
  lengthWords = ReadI32BE(rh, 4);
  // The length counts the 4-byte type word, so anything under 2 words is no
  // record at all; a negative one is damage, not an empty record.
  if (lengthWords < 2) {
    file.FailCorrupt("record at offset " + std::to_string(at) + " has content length " +
                     std::to_string(lengthWords));
  }
  // For a two-dimensional point the length is 10 words: 20 bytes, made up of the 4-byte type word
  // and 16 bytes of coordinates.
  const int64_t withType = int64_t{lengthWords} * 2;
  if (withType > left - 8) {
    file.FailCorrupt("record at offset " + std::to_string(at) + " runs past the end of the file");
  }
  if (withType - 4 >= TGIS_FileSHP::MaxContentBytes) {
    file.FailCorrupt("record at offset " + std::to_string(at) + " exceeds 1 GiB");
  }
  return withType;
}

}  // namespace

// The number and length go into locals, so the fields and the content of the last record read stay
// as they were.
void TGIS_FileSHP::SkipRecord() {
  int32_t number = 0;
  int32_t words = 0;
  const int64_t withType = readRecordHeader(*this, number, words);
  // The header has already been consumed, so moving on by the type word and content lands on the
  // next record header.
  Seek(withType, TGIS_SeekOrigin::Current);
}

void TGIS_FileSHP::ReadRecord() {
  const int64_t at = Position();
  const int64_t withType = readRecordHeader(*this, RecordNumber, ContentLengthWords);
  const int64_t bytes = withType - 4;
  if (static_cast<int64_t>(buffer_.size()) < withType) {
    // Rounds up to a whole number of 64 KiB steps: 20 bytes give 65536 and exactly 65536 give
    // 131072. The buffer never shrinks, and growing it may move it, which invalidates spans taken
    // from Content earlier.
    buffer_.assign(static_cast<size_t>((withType / 65536 + 1) * 65536), 0);
  }
  if (Read(buffer_.data(), withType) != withType) {
    FailCorrupt("record at offset " + std::to_string(at) + " cut short");
  }
  // Set before the checks below, because Content builds its span from this size.
  contentBytes_ = bytes;
  // At least 2 words were required of the record, so these four bytes belong to it even when it
  // holds nothing else.
  RecordTypeCode = ReadI32LE(std::span<const uint8_t>(buffer_.data(), 4), 0);
  RecordType = GisShapeTypeFromCode(RecordTypeCode);
  // Null (0) and MultiPatch (31) records hold no shape of ours; any other
  // code is no shape type at all, and taking the record for an empty one
  // would drop whatever it holds without a word.
  if (RecordType == ShapeType::Unknown && RecordTypeCode != 0 && RecordTypeCode != 31) {
    FailCorrupt("record " + std::to_string(RecordNumber) + " at offset " + std::to_string(at) +
                " has shape type code " + std::to_string(RecordTypeCode) +
                ", which is no shape type");
  }
  if (RecordType != ShapeType::Unknown) {
    const std::string why = shaperules::CheckRecordLayout(RecordType, Content());
    if (!why.empty()) {
      // Cleared before the throw, so that a caller that catches the error does not find a usable
      // type beside rejected content.
      RecordType = ShapeType::Unknown;
      FailCorrupt("record at offset " + std::to_string(at) + ": " + why);
    }
    // A NaN, an infinity or a huge coordinate cannot be smoothed (its squared
    // distances overflow), and the shape would silently go missing.
    if (const int64_t bad = GisFirstInsaneVertex(RecordType, Content()); bad >= 0) {
      RecordType = ShapeType::Unknown;
      FailCorrupt("record " + std::to_string(RecordNumber) + " at offset " + std::to_string(at) +
                  ": vertex " + std::to_string(bad + 1) +
                  " is not a number or beyond 1e100 in magnitude");
    }
    // A part without points has no geometry of its own; the shape's other
    // parts are kept (a reader given an empty part would drop the whole shape).
    contentBytes_ = static_cast<int64_t>(GisDropEmptyParts(
        RecordType, std::span<uint8_t>(buffer_.data() + 4, static_cast<size_t>(bytes))));
  }
}

// The three blocks are written byte for byte and must already be in file layout. Together they
// must have an even size, because the length field counts 2-byte words.
void TGIS_FileSHP::AppendRecord(int32_t number, int32_t typeCode, std::span<const uint8_t> header,
                                std::span<const uint8_t> points, const std::string& finalName,
                                std::span<const uint8_t> measures) {
  const int64_t geometry = static_cast<int64_t>(header.size() + points.size() + measures.size());
  Seek(0, TGIS_SeekOrigin::End);
  // The 12 is the 8-byte record header plus the type word. The check comes before the first write,
  // so a refused record leaves no partial bytes behind.
  if (geometry + 12 > MaxFileBytes - Position()) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILETOOLARGE, finalName, 0,
                         "record " + std::to_string(number) + " would end past 4 GiB");
  }
  std::array<uint8_t, 12> rh{};
  WriteI32BE(rh, 0, number);
  // The stored length includes the type word but not the record header: 16 bytes of geometry give
  // (16 + 4) / 2 = 10.
  WriteI32BE(rh, 4, static_cast<int32_t>((geometry + 4) / 2));
  WriteI32LE(rh, 8, typeCode);
  Write(rh.data(), 12);
  Write(header.data(), static_cast<int64_t>(header.size()));
  Write(points.data(), static_cast<int64_t>(points.size()));
  if (!measures.empty()) Write(measures.data(), static_cast<int64_t>(measures.size()));
}

TGIS_FileSHX::TGIS_FileSHX(const std::string& path, bool create)
    : TGIS_FileSHPInternal(path, create) {}

TGIS_FileSHX::TGIS_FileSHX(GisNewFile file) : TGIS_FileSHPInternal(std::move(file)) {}

void TGIS_FileSHX::ReadHeaderAndCount() {
  ReadHeader();
  // The division drops an incomplete entry at the end: a file of 120 bytes counts 2 entries.
  // ReadHeader has already refused files under 100 bytes, so the difference is not negative.
  const int64_t entries = (GetSize() - EntriesStart) / EntrySize;
  if (entries > 0x7FFFFFFF) FailCorrupt("more index entries than uids");
  EntryCount = static_cast<int32_t>(entries);
}

// Two point records of 10 words each must have entries at 100 and 128 and end at 156. An index
// without entries matches only when recordsEnd is 100.
std::string TGIS_FileSHX::CheckAgainstMainFile(int64_t recordsEnd) {
  int64_t expected = HeaderSize;  // where entry k's record must start
  std::array<uint8_t, 8> e{};
  Seek(EntriesStart, TGIS_SeekOrigin::Begin);
  for (int32_t k = 1; k <= EntryCount; ++k) {
    if (Read(e.data(), 8) != 8) return "entry " + std::to_string(k) + " cut short";
    const int64_t offset = int64_t{ReadI32BE(e, 0)} * 2;
    const int32_t words = ReadI32BE(e, 4);
    const std::string entry = "entry " + std::to_string(k) + " (offset " + std::to_string(offset);
    // The first entry has no record before it, so a low offset there is reported by the next test
    // instead.
    if (offset < expected && k > 1) return entry + ") overlaps or precedes the record before it";
    if (offset != expected) return entry + ") leaves a gap before it or does not start at 100";
    // Tested before expected moves on, since a negative length could otherwise send it backwards.
    if (words < 2) return entry + ") has content length " + std::to_string(words);
    expected = offset + 8 + int64_t{words} * 2;
    if (expected > recordsEnd) return entry + ") runs past the main file's records";
  }
  if (expected != recordsEnd) {
    return std::to_string(EntryCount) + " entries end at offset " + std::to_string(expected) +
           ", the main file's records at " + std::to_string(recordsEnd);
  }
  return {};
}

// The content length is not checked here; the caller has to compare it with the one in the record
// itself. When the offset is refused, the entry fields already hold the rejected values.
void TGIS_FileSHX::ReadEntry(int32_t k, int64_t mainFileBytes) {
  if (k < 1 || k > EntryCount) FailCorrupt("index entry " + std::to_string(k) + " does not exist");
  std::array<uint8_t, 8> e{};
  Seek(EntriesStart + int64_t{k - 1} * EntrySize, TGIS_SeekOrigin::Begin);
  if (Read(e.data(), 8) != 8) FailCorrupt("index entry " + std::to_string(k) + " cut short");
  const int32_t offsetWords = ReadI32BE(e, 0);
  EntryContentWords = ReadI32BE(e, 4);
  EntryOffsetBytes = int64_t{offsetWords} * 2;
  // A record header takes 8 bytes, so the last possible offset is 8 before the end. Negative
  // offsets fail the first comparison.
  if (EntryOffsetBytes < HeaderSize || EntryOffsetBytes > mainFileBytes - 8) {
    FailCorrupt("index entry " + std::to_string(k) + " points to offset " +
                std::to_string(EntryOffsetBytes) + " outside the main file");
  }
}

// offsetBytes is where the record's header starts, so 128 is stored as 64, and the length must
// count the type word as the record's own length field does. EntryCount does not change here.
void TGIS_FileSHX::AppendEntry(int64_t offsetBytes, int32_t contentLengthWords) {
  std::array<uint8_t, 8> e{};
  WriteI32BE(e, 0, static_cast<int32_t>(offsetBytes / 2));
  WriteI32BE(e, 4, contentLengthWords);
  Seek(0, TGIS_SeekOrigin::End);
  Write(e.data(), 8);
}

}  // namespace curvista
