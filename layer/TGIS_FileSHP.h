#pragma once
// The shapefile main (.shp) and index (.shx) files over the buffered stream.
// TGIS_FileSHPInternal reads and writes the 100-byte header both share;
// TGIS_FileSHP owns the reused record-content buffer that reading shapes are
// bound to (valid until its next read); TGIS_FileSHX reads and appends the
// 8-byte index entries. Every count and offset read is checked before use.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "GisTypes.h"
#include "TGIS_BufferedFileStream.h"

namespace curvista {

// The shape a record or header type code stands for: Z and M variants map to
// their two-dimensional kind; Null, MultiPatch and unknown codes to Unknown.
ShapeType GisShapeTypeFromCode(int32_t code);
// Z for PolyLineZ and PolygonZ (13, 15), M for PolyLineM and PolygonM
// (23, 25), None for every other code.
MeasureKind GisMeasureKindFromCode(int32_t code);
// The record code of a line or polygon that carries measures of kind:
// 13, 15, 23 or 25; the plain code for MeasureKind::None or another type.
int32_t GisShapeCodeWithMeasures(ShapeType type, MeasureKind kind);

// The code written for a shape type: Point 1, MultiPoint 8, Arc 3, Polygon 5,
// anything else 1.
int32_t GisShapeCodeFromType(ShapeType type);

// Removes the parts without points from a PolyLine or Polygon record content
// that passed shaperules::CheckRecordLayout: their start entries go and the points
// (and anything after them) move up. Returns the content's new size; other
// types and records without empty parts are left as they are.
size_t GisDropEmptyParts(ShapeType type, std::span<uint8_t> content);

// Index (from 0) of the first vertex of a record content that passed
// shaperules::CheckRecordLayout whose X or Y is not a sane coordinate
// (GisIsSaneCoordinate), or -1 when all are.
int64_t GisFirstInsaneVertex(ShapeType type, std::span<const uint8_t> content);

class TGIS_FileSHPInternal : public TGIS_BufferedFileStream {
 public:
  static constexpr int64_t HeaderSize = 100;
  // File lengths and offsets are 32-bit signed counts of 16-bit words.
  static constexpr int64_t MaxFileBytes = int64_t{0x7FFFFFFF} * 2;

  TGIS_FileSHPInternal(const std::string& path, bool create);
  // Writes a file this process has just created.
  explicit TGIS_FileSHPInternal(GisNewFile file);

  // Seeks to 0 and reads the header. A file shorter than the header is
  // "0034 File has wrong format or was corrupted". File code and version are
  // taken as they are.
  void ReadHeader();
  // Writes the header at offset 0 with the given type and box and the
  // current size as file length, then returns to the end of the file.
  void WriteHeader(int32_t shapeTypeCode, const GeoExtent& box);
  // The Z and M ranges the header holds for a layer with measures (0 for
  // others), written by the next WriteHeader.
  double RangeZ[2] = {0, 0};
  double RangeM[2] = {0, 0};

  [[noreturn]] void FailCorrupt(const std::string& detail) const;

  int32_t FileCode = 9994;
  int32_t Unused[5] = {0, 0, 0, 0, 0};
  int64_t FileLengthBytes = HeaderSize;
  int32_t Version = 1000;
  int32_t ShapeTypeCode = 0;
  GeoExtent Box = GisNoWorld();
  int32_t RangeZM[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

class TGIS_FileSHP : public TGIS_FileSHPInternal {
 public:
  // Record contents of 1 GiB or more are refused as damage. The bound is far
  // above 32 MiB because our own smoothing writes parts of up to five million
  // vertices (80 MB); a length that lies is already caught by the check against
  // the bytes left in the file, so the buffer never outgrows the file.
  static constexpr int64_t MaxContentBytes = int64_t{1} << 30;

  using TGIS_FileSHPInternal::TGIS_FileSHPInternal;

  // Reads the record whose header starts at the current position and leaves
  // the position after it. Any record that does not fit the file, is out of
  // the size bounds, whose geometry does not fit its content or that holds a
  // coordinate that is not sane fails with 0034 naming this file and the
  // record. Parts without points are dropped from the content: the shape
  // keeps its other parts.
  void ReadRecord();
  // Checks the record header at the current position like ReadRecord and
  // moves past the record without reading its content.
  void SkipRecord();
  // Content after the type word; valid until the next ReadRecord.
  std::span<const uint8_t> Content() const {
    return {buffer_.data() + 4, static_cast<size_t>(contentBytes_)};
  }

  // Appends one record at the end: the header and points blocks, then the
  // measures a Z or M record holds after its points (empty for others). A
  // record that would take the file beyond what its 32-bit length field
  // holds fails with 0035 naming `finalName`.
  void AppendRecord(int32_t number, int32_t typeCode, std::span<const uint8_t> header,
                    std::span<const uint8_t> points, const std::string& finalName,
                    std::span<const uint8_t> measures = {});

  // Last record header read.
  int32_t RecordNumber = 0;
  int32_t ContentLengthWords = 0;
  int32_t RecordTypeCode = 0;
  ShapeType RecordType = ShapeType::Unknown;

 private:
  std::vector<uint8_t> buffer_;  // type word + content, grown in 64 KiB steps
  int64_t contentBytes_ = 0;
};

class TGIS_FileSHX : public TGIS_FileSHPInternal {
 public:
  static constexpr int64_t EntrySize = 8;

  TGIS_FileSHX(const std::string& path, bool create);
  explicit TGIS_FileSHX(GisNewFile file);

  // Reads the header and derives the entry count from the file size.
  void ReadHeaderAndCount();
  // Checks every entry against a main file whose records end at
  // recordsEnd: the entries must follow one another from offset 100 without
  // overlap or gap, each the size its content length says, up to
  // recordsEnd. Only then does the index hold one entry per record, in
  // order; whether each record's own length agrees is seen when it is read.
  // Returns an empty string when it does, else how it disagrees.
  std::string CheckAgainstMainFile(int64_t recordsEnd);
  // Reads entry k (from 1, at most EntryCount) and checks that its record
  // header lies inside a main file of mainFileBytes; 0034 otherwise.
  void ReadEntry(int32_t k, int64_t mainFileBytes);
  void AppendEntry(int64_t offsetBytes, int32_t contentLengthWords);

  int64_t EntriesStart = HeaderSize;
  int32_t EntryCount = 0;
  // Last entry read.
  int64_t EntryOffsetBytes = 0;
  int32_t EntryContentWords = 0;
};

}  // namespace curvista
