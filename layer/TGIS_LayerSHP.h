#pragma once
// A vector layer stored as a shapefile (.shp main file, .shx index, .dbf
// table, optional .fld field names). Owns its three file readers and four
// reusable reading shapes; a shape it serves from the file is one of those,
// bound to the main file's record buffer and valid until the next read.
// Writing (ImportLayer) writes new files and replaces the whole set in one
// step (GisSetReplacement), so the previous files stay intact when anything
// fails.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "GisFileSet.h"
#include "TGIS_FileDBF.h"
#include "TGIS_FileSHP.h"
#include "TGIS_LayerVector.h"

namespace curvista {

class GisSetReplacement;

class TGIS_LayerSHP : public TGIS_LayerVector {
 public:
  TGIS_LayerSHP();
  ~TGIS_LayerSHP() override;

  static constexpr const char* FileInfo = "ArcView Shape Files (SHP)";

  void SaveData() override;
  void ImportLayer(TGIS_LayerVector* source, const GeoExtent& extent, ShapeType typeFilter,
                   std::string_view scope, bool clip) override;

  void MoveFirst(const GeoExtent& extent, std::string_view scope = {},
                 ShapeType typeFilter = ShapeType::Unknown, bool skipDeleted = false) override;
  void MoveNext() override;
  bool Eof() override { return currentShape_ == nullptr; }
  TGIS_Shape* CurrentShape() override { return currentShape_; }

  TGIS_Shape* GetShape(int32_t uid) override;
  int32_t GetLastUid() override;
  int32_t GetNewUid() override;

  TGIS_Variant ReadStoredValue(int32_t uid, const TGIS_FieldInfo& field, int fieldIndex) override;

  // Column names for the table: at most maxLength letters, digits and "_",
  // unique among the fields ignoring case; a field read from the table and
  // not renamed keeps its column name unless force.
  void PrepareStoredFieldNames(int maxLength, bool force);
  // The layer whose stored column names PrepareStoredFieldNames prefers
  // for fields of the same name (not owned; null: none).
  void SetColumnNameSource(const TGIS_LayerVector* source) { columnNameSource_ = source; }

  // The code-page byte of the table: read with it, and written into every
  // table this layer writes, since text values are copied as their bytes.
  // A layer imported from another shapefile layer takes that one's.
  uint8_t TableCodePage() const { return tableCodePage_; }
  void SetTableCodePage(uint8_t codePage) { tableCodePage_ = codePage; }

  // Attribute records copied byte for byte from another shapefile layer's
  // table (not owned; null ends the copying). While set, ImportLayer writes
  // the columns exactly as the fields have them (no width or decimals
  // adjusted) and the record of each shape of uid u as the bytes of the
  // source's record SetRecordOrigin gave for u, column by column matched by
  // field name: no value is converted and back. A source record that cannot
  // be read fails the write (0034 naming the source's table).
  void SetRecordSource(TGIS_LayerSHP* source);
  void SetRecordOrigin(int32_t uid, int32_t sourceRecord);

  // A .prj or .cpg the next save writes with the layer's files, in the same
  // replacement: its bytes, or nullopt to remove the file. A member never
  // named here stays on disk as it is.
  void SetCompanionFile(GisSetMember member, std::optional<std::string> bytes);

  // File names derived from Path(): the companion file whose extension
  // matches in any letter case, else the name with a lower-case extension.
  // Two of them differing only in case (x.dbf and x.DBF) are refused with
  // 0030 as ambiguous.
  std::string IndexPath() const;
  std::string TablePath() const;
  std::string FieldNamePath() const;
  // A save written while the shapes are added, so that a large layer is on
  // its way to disk before its last shape exists: BeginStreamedSave creates
  // the new files of the set at `path` as SaveAll would, StreamShape writes
  // the record of the in-memory shape of each new uid (in rising order), and
  // FinishStreamedSave puts the set in place as SaveAll does, after which
  // the layer reads its shapes from there. The bytes are those SaveAll would
  // write with the same shapes, fields and companion files. Unless
  // keepInMemory, a streamed shape leaves the layer at once, and its main
  // file record is written (and the shape freed) by a thread of the save's
  // own. AbandonStreamedSave, a failed finish and the layer's end delete the
  // new files; the set at `path` stays as it was.
  void BeginStreamedSave(const std::string& path, bool keepInMemory);
  void StreamShape(int32_t uid);
  void FinishStreamedSave();
  void AbandonStreamedSave();
  bool Streaming() const { return streamed_ != nullptr; }

  // False also when the index was found to disagree with the main file and
  // dropped: the records are then read from the main file in order.
  bool HasIndex() const { return shx_ != nullptr; }
  // What the user should be told about how the files were read (an index
  // that disagreed and was not used); since the files were opened.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // True when the last ImportLayer or FinishStreamedSave stopped because its
  // view asked it to (Esc): nothing was written, the files stayed as they were.
  bool ImportInterrupted() const { return importInterrupted_; }

 protected:
  void OpenStorage() override;

 private:
  class RecordWriter;
  struct StreamedSave;

  void openFiles();
  std::string companionPath(const std::string& base, const std::string& ext) const;
  // Writes the source's shapes and the field and companion files as the
  // replacement's new files; true when the view interrupted the write.
  bool writeRecords(TGIS_LayerVector& source, const GeoExtent& extent, ShapeType typeFilter,
                    std::string_view scope, GisSetReplacement& replacement);
  void closeFiles();
  // Drops the current shape before a read rebinds the record buffer.
  void forgetCurrentShape();
  // Reads the record through index entry uid; null when it yields no shape.
  // Sets `disagrees` (and binds nothing) when the record's own length is not
  // the entry's.
  TGIS_Shape* readThroughIndex(int32_t uid, bool& disagrees);
  // Stops using the index, with a warning; an iteration in progress goes on
  // from its record through the main file.
  void dropIndex(const std::string& why);
  // Binds the reading shape of the last record's kind; null when none.
  TGIS_Shape* bindRecord(int32_t uid);
  // Next file record in iteration order; false at the end of the file
  // records. `shape` is null for a record that yields no shape.
  bool nextFileRecord(TGIS_Shape*& shape);
  int32_t countFileRecords();

  std::unique_ptr<TGIS_FileSHP> shp_;
  std::unique_ptr<TGIS_FileSHX> shx_;
  std::unique_ptr<TGIS_FileDBF> dbf_;
  int32_t lastUid_ = -1;
  uint8_t tableCodePage_ = 0;
  std::vector<std::string> warnings_;
  TGIS_LayerSHP* recordSource_ = nullptr;
  const TGIS_LayerVector* columnNameSource_ = nullptr;
  std::vector<int32_t> recordOrigin_;  // by uid; 0 = none
  // Index entries 1..verifiedThrough_ gave their records' own lengths.
  int32_t verifiedThrough_ = 0;
  ShapeType lastReadKind_ = ShapeType::Unknown;
  // Declared after the files: destroyed before the buffer they are bound to.
  std::unique_ptr<TGIS_ShapePoint> readPoint_;
  std::unique_ptr<TGIS_ShapeMultiPoint> readMultiPoint_;
  std::unique_ptr<TGIS_ShapeArc> readArc_;
  std::unique_ptr<TGIS_ShapePolygon> readPolygon_;

  TGIS_Shape* currentShape_ = nullptr;
  bool inFileRecords_ = false;
  int32_t iterUid_ = 0;           // uid of the last file record read by the iteration
  int64_t scanPosition_ = 0;      // next record header when there is no index
  int32_t fileRecordCount_ = -1;  // known once the iteration passed the last record
  int32_t lastMemoryUid_ = 0;     // last in-memory uid served after the file records
  bool importInterrupted_ = false;
  std::vector<std::pair<GisSetMember, std::optional<std::string>>> companions_;
  // Declared last: its writers read the fields and record source above.
  std::unique_ptr<StreamedSave> streamed_;
  int32_t streamedFrom_ = 0;  // the last uid streamed
};

}  // namespace curvista
