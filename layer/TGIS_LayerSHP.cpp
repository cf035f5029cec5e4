#include "TGIS_LayerSHP.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "EGIS_Exception.h"
#include "GisFieldNameFile.h"
#include "GisFileSetLock.h"
#include "GisFileSystem.h"
#include "GisSetReplacement.h"

namespace curvista {

namespace {

uint32_t supportedTypesFromCode(int32_t code) {
  const ShapeType type = GisShapeTypeFromCode(code);
  return type == ShapeType::Unknown ? 0u : GisShapeTypeBit(type);
}

bool equalNoCase(const std::string& a, const std::string& b) {
  return GisSamePath(a, b);
}

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string trimBlanks(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string hexCounter(int value, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = hex[value & 15];
    value >>= 4;
  }
  return out;
}

std::string indexWarning(const std::string& index, const std::string& main,
                         const std::string& why) {
  return index + " does not match " + main + " (" + why + "); its records are read from " + main +
         " in order";
}

// Announces a write to the source's view and ends the busy period on every
// way out.
class BusyScope {
 public:
  BusyScope(TGIS_ViewerLink* view, const std::string& text) : view_(view) {
    if (view_) view_->BusyPrepare(text);
  }
  ~BusyScope() {
    if (view_) view_->BusyRelease();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  TGIS_ViewerLink* view_;
};

// Keeps a layer's Scope text and puts it back on every way out.
class ScopeRestore {
 public:
  ScopeRestore(TGIS_LayerVector* layer, bool clear) : layer_(layer), saved_(layer->Scope()) {
    if (clear) layer_->SetScope({});
  }
  ~ScopeRestore() { layer_->SetScope(saved_); }
  ScopeRestore(const ScopeRestore&) = delete;
  ScopeRestore& operator=(const ScopeRestore&) = delete;

 private:
  TGIS_LayerVector* layer_;
  std::string saved_;
};

// Widens the file's Z and M ranges by those of the shape's values; the
// first measured shape opens them.
void addMeasureRanges(const TGIS_Shape& shape, TGIS_FileSHP& file, bool& opened) {
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    for (int32_t i = 0; i < shape.GetPartSize(part); ++i) {
      const GeoMeasure m = shape.GetMeasure(part, i);
      if (!opened) {
        file.RangeZ[0] = file.RangeZ[1] = m.Z;
        file.RangeM[0] = file.RangeM[1] = m.M;
        opened = true;
      }
      file.RangeZ[0] = std::min(file.RangeZ[0], m.Z);
      file.RangeZ[1] = std::max(file.RangeZ[1], m.Z);
      file.RangeM[0] = std::min(file.RangeM[0], m.M);
      file.RangeM[1] = std::max(file.RangeM[1], m.M);
    }
  }
}

}  // namespace

TGIS_LayerSHP::TGIS_LayerSHP()
    : readPoint_(std::make_unique<TGIS_ShapePoint>(nullptr, std::span<const uint8_t>(), false, -1,
                                                   nullptr)),
      readMultiPoint_(std::make_unique<TGIS_ShapeMultiPoint>(nullptr, std::span<const uint8_t>(),
                                                             false, -1, nullptr)),
      readArc_(
          std::make_unique<TGIS_ShapeArc>(nullptr, std::span<const uint8_t>(), false, -1, nullptr)),
      readPolygon_(std::make_unique<TGIS_ShapePolygon>(nullptr, std::span<const uint8_t>(), false,
                                                       -1, nullptr)) {}

TGIS_LayerSHP::~TGIS_LayerSHP() = default;

std::string TGIS_LayerSHP::companionPath(const std::string& base, const std::string& ext) const {
  // Sets made on systems that ignore case often come as ROADS.SHP, .SHX and
  // .DBF; a lower-case name would miss them (and the index silently).
  const std::vector<std::string> found = GisFindCompanions(base, ext);
  if (found.size() > 1) {
    std::string names;
    for (const std::string& f : found) names += (names.empty() ? "" : " and ") + f;
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEMAPPING, base + ext, 0,
                         names + " both exist: which one belongs to " + Path() + " is ambiguous");
  }
  return found.empty() ? base + ext : found.front();
}

std::string TGIS_LayerSHP::IndexPath() const {
  return companionPath(GisChangeFileExt(Path(), ""), ".shx");
}
std::string TGIS_LayerSHP::TablePath() const {
  return companionPath(GisChangeFileExt(Path(), ""), ".dbf");
}
std::string TGIS_LayerSHP::FieldNamePath() const {
  return companionPath(Path(), ".fld");
}

void TGIS_LayerSHP::OpenStorage() {
  SetPath(GisAbsolutePath(Path()));
  openFiles();
  // Files written without shapes carry the empty box; the extent then comes
  // from the shapes themselves.
  if (Extent().IsEmpty() && shp_) {
    GeoExtent all = GisNoWorld();
    MoveFirst(GisWholeWorld(), {}, ShapeType::Unknown, false);
    while (!Eof()) {
      all = GisMaxExtent(all, CurrentShape()->GetExtent());
      MoveNext();
    }
    setExtentQuietly(all);
    currentShape_ = nullptr;
  }
}

void TGIS_LayerSHP::openFiles() {
  lastUid_ = -1;
  fileRecordCount_ = -1;
  verifiedThrough_ = 0;
  warnings_.clear();
  currentShape_ = nullptr;
  auto shp = std::make_unique<TGIS_FileSHP>(Path(), false);
  shp->ReadHeader();
  std::unique_ptr<TGIS_FileSHX> shx;
  const std::string indexPath = IndexPath();
  if (GisFileExists(indexPath)) {
    shx = std::make_unique<TGIS_FileSHX>(indexPath, false);
    shx->ReadHeaderAndCount();
    // Bytes after the length the main file's header declares are no records.
    const int64_t declared = shp->FileLengthBytes;
    const int64_t recordsEnd =
        declared >= TGIS_FileSHPInternal::HeaderSize && declared < shp->GetSize() ? declared
                                                                                  : shp->GetSize();
    // An index that does not give each record once, in order, would lose
    // shapes or give one several times: the main file is read in order then.
    if (const std::string why = shx->CheckAgainstMainFile(recordsEnd); !why.empty()) {
      warnings_.push_back(indexWarning(shx->FileName(), Path(), why));
      shx.reset();
    }
  }
  clearFields();
  auto dbf = std::make_unique<TGIS_FileDBF>(TablePath(), this, false);

  const GisFieldNameFile names = GisFieldNameFile::Load(FieldNamePath());
  if (!names.Empty()) {
    for (int i = 0; i < FieldCount(); ++i) {
      TGIS_FieldInfo* f = FieldInfo(i);
      const std::string* longName = names.Find(f->LoadedName);
      if (!longName || longName->empty()) continue;
      // A long name that another field already has would hide one of the two
      // columns (and drop it from every layer written from this one).
      bool taken = false;
      for (int j = 0; j < FieldCount(); ++j)
        if (j != i && equalNoCase(FieldInfo(j)->Name, *longName)) taken = true;
      if (!taken) f->Name = *longName;
    }
    discardFieldIndexes();
  }
  tableCodePage_ = dbf->Header().CodePage;
  SetSupportedTypes(supportedTypesFromCode(shp->ShapeTypeCode));
  setExtentQuietly(shp->Box);
  shp_ = std::move(shp);
  shx_ = std::move(shx);
  dbf_ = std::move(dbf);
}

void TGIS_LayerSHP::closeFiles() {
  // The reading shapes point into the main file's buffer; unbind them first.
  readPoint_->Recreate(nullptr, {}, false, -1, nullptr);
  readMultiPoint_->Recreate(nullptr, {}, false, -1, nullptr);
  readArc_->Recreate(nullptr, {}, false, -1, nullptr);
  readPolygon_->Recreate(nullptr, {}, false, -1, nullptr);
  currentShape_ = nullptr;
  setCurrentShape(nullptr);
  inFileRecords_ = false;
  shp_.reset();
  shx_.reset();
  dbf_.reset();
}

void TGIS_LayerSHP::forgetCurrentShape() {
  // A read reuses (and may reallocate) the record buffer the current shape
  // is bound to; should the read then fail, that shape must not be served.
  currentShape_ = nullptr;
  setCurrentShape(nullptr);
}

TGIS_Shape* TGIS_LayerSHP::bindRecord(int32_t uid) {
  lastReadKind_ = shp_->RecordType;
  TGIS_Shape* shape = nullptr;
  switch (lastReadKind_) {
    case ShapeType::Point:
      shape = readPoint_.get();
      break;
    case ShapeType::MultiPoint:
      shape = readMultiPoint_.get();
      break;
    case ShapeType::Arc:
      shape = readArc_.get();
      break;
    case ShapeType::Polygon:
      shape = readPolygon_.get();
      break;
    default:
      return nullptr;
  }
  if (const auto [found, index] = LocateUid(uid); found) return InMemoryShapes()[index].get();
  shape->Recreate(nullptr, shp_->Content(), true, uid, this);
  shape->BindMeasures(GisMeasureKindFromCode(shp_->RecordTypeCode));
  return shape;
}

TGIS_Shape* TGIS_LayerSHP::readThroughIndex(int32_t uid, bool& disagrees) {
  forgetCurrentShape();
  shx_->ReadEntry(uid, shp_->GetSize());
  shp_->Seek(shx_->EntryOffsetBytes, TGIS_SeekOrigin::Begin);
  shp_->ReadRecord();
  disagrees = shp_->ContentLengthWords != shx_->EntryContentWords;
  if (disagrees) return nullptr;
  if (uid == verifiedThrough_ + 1) verifiedThrough_ = uid;
  return bindRecord(uid);
}

void TGIS_LayerSHP::dropIndex(const std::string& why) {
  // The iteration's records so far were read through entries that agreed
  // with them, so the main file read in order continues after the last one.
  if (inFileRecords_ && shx_) {
    scanPosition_ = TGIS_FileSHPInternal::HeaderSize;
    if (iterUid_ > 0) {
      shx_->ReadEntry(iterUid_, shp_->GetSize());
      scanPosition_ = shx_->EntryOffsetBytes + 8 + int64_t{shx_->EntryContentWords} * 2;
    }
  }
  warnings_.push_back(indexWarning(shx_->FileName(), Path(), why));
  shx_.reset();
  lastUid_ = -1;
  fileRecordCount_ = -1;
}

namespace {

std::string lengthDisagreement(int32_t uid, const TGIS_FileSHX& shx, const TGIS_FileSHP& shp) {
  return "entry " + std::to_string(uid) + " gives content length " +
         std::to_string(shx.EntryContentWords) + ", the record at offset " +
         std::to_string(shx.EntryOffsetBytes) + " has " + std::to_string(shp.ContentLengthWords);
}

}  // namespace

bool TGIS_LayerSHP::nextFileRecord(TGIS_Shape*& shape) {
  shape = nullptr;
  if (!shp_) return false;
  if (shx_) {
    if (iterUid_ >= shx_->EntryCount) return false;
    ++iterUid_;
    bool disagrees = false;
    shape = readThroughIndex(iterUid_, disagrees);
    if (!disagrees) return true;
    // Every earlier entry agreed with its record, so this one starts where
    // the main file read in order puts it: keep it and go on without index.
    const int64_t after = shp_->Position();
    dropIndex(lengthDisagreement(iterUid_, *shx_, *shp_));
    scanPosition_ = after;
    shape = bindRecord(iterUid_);
    return true;
  }
  if (scanPosition_ >= shp_->GetSize()) {
    fileRecordCount_ = iterUid_;
    return false;
  }
  if (iterUid_ == 0x7FFFFFFF) shp_->FailCorrupt("more records than uids");
  forgetCurrentShape();
  shp_->Seek(scanPosition_, TGIS_SeekOrigin::Begin);
  shp_->ReadRecord();
  scanPosition_ = shp_->Position();
  ++iterUid_;
  shape = bindRecord(iterUid_);
  return true;
}

void TGIS_LayerSHP::MoveFirst(const GeoExtent& extent, std::string_view scope, ShapeType typeFilter,
                              bool skipDeleted) {
  (void)scope;  // query texts are not interpreted by this program
  iterExtent_ = extent;
  iterType_ = typeFilter;
  iterSkipDeleted_ = skipDeleted;
  inFileRecords_ = shp_ != nullptr;
  iterUid_ = 0;
  scanPosition_ = TGIS_FileSHPInternal::HeaderSize;
  lastMemoryUid_ = 0;
  currentShape_ = nullptr;
  MoveNext();
}

void TGIS_LayerSHP::MoveNext() {
  for (;;) {
    TGIS_Shape* candidate = nullptr;
    if (inFileRecords_) {
      if (!nextFileRecord(candidate)) {
        inFileRecords_ = false;
        lastMemoryUid_ = iterUid_;
        continue;
      }
      if (!candidate) continue;
    } else {
      if (lastMemoryUid_ == 0x7FFFFFFF) {
        currentShape_ = nullptr;
        setCurrentShape(nullptr);
        return;
      }
      const auto [found, index] = LocateUid(lastMemoryUid_ + 1);
      (void)found;
      const auto& shapes = InMemoryShapes();
      if (index >= shapes.size()) {
        currentShape_ = nullptr;
        setCurrentShape(nullptr);
        return;
      }
      candidate = shapes[index].get();
      lastMemoryUid_ = candidate->Uid();
    }
    if (iterSkipDeleted_ && candidate->IsDeleted()) continue;
    if (!passesFilter(*candidate)) continue;
    currentShape_ = candidate;
    setCurrentShape(candidate);
    return;
  }
}

TGIS_Shape* TGIS_LayerSHP::GetShape(int32_t uid) {
  if (uid < 1) return nullptr;
  if (TGIS_Shape* inMemory = TGIS_LayerVector::GetShape(uid)) return inMemory;
  if (!shp_) return nullptr;
  if (currentShape_ && currentShape_->Uid() == uid) return currentShape_;
  if (shx_) {
    if (uid > shx_->EntryCount) return nullptr;
    bool disagrees = false;
    std::string why;
    try {
      currentShape_ = readThroughIndex(uid, disagrees);
      if (disagrees) why = lengthDisagreement(uid, *shx_, *shp_);
    } catch (const EGIS_Exception& e) {
      // Past the entries checked against their records, an entry may point
      // into the middle of one: only reading in order tells whose fault it is.
      if (uid <= verifiedThrough_ + 1) throw;
      disagrees = true;
      why = "reading through entry " + std::to_string(uid) + " failed: " + e.what();
    }
    if (!disagrees) {
      setCurrentShape(currentShape_);
      return currentShape_;
    }
    dropIndex(why);
  }
  // Without an index only a scan finds a uid; continue from the current
  // scan when it has not passed the uid yet, so visiting uids in order does
  // not rescan from the start each time.
  if (!(inFileRecords_ && iterUid_ < uid)) {
    inFileRecords_ = true;
    iterUid_ = 0;
    scanPosition_ = TGIS_FileSHPInternal::HeaderSize;
  }
  currentShape_ = nullptr;
  TGIS_Shape* shape = nullptr;
  while (iterUid_ < uid) {
    if (!nextFileRecord(shape)) {
      inFileRecords_ = false;
      return nullptr;
    }
  }
  currentShape_ = shape;
  setCurrentShape(shape);
  return shape;
}

int32_t TGIS_LayerSHP::countFileRecords() {
  if (!shp_) return 0;
  if (shx_) return shx_->EntryCount;
  if (fileRecordCount_ >= 0) return fileRecordCount_;
  int32_t count = 0;
  int64_t position = TGIS_FileSHPInternal::HeaderSize;
  while (position < shp_->GetSize()) {
    if (count == 0x7FFFFFFF) shp_->FailCorrupt("more records than uids");
    shp_->Seek(position, TGIS_SeekOrigin::Begin);
    shp_->SkipRecord();
    position = shp_->Position();
    ++count;
  }
  fileRecordCount_ = count;
  return count;
}

int32_t TGIS_LayerSHP::GetLastUid() {
  if (lastUid_ < 0) {
    const int32_t inMemory = InMemoryShapes().empty() ? 0 : InMemoryShapes().back()->Uid();
    lastUid_ = std::max(countFileRecords(), inMemory);
  }
  return lastUid_;
}

int32_t TGIS_LayerSHP::GetNewUid() {
  lastUid_ = GetLastUid() + 1;
  return lastUid_;
}

TGIS_Variant TGIS_LayerSHP::ReadStoredValue(int32_t uid, const TGIS_FieldInfo& field,
                                            int fieldIndex) {
  (void)fieldIndex;
  if (!dbf_) return {};
  return dbf_->ReadValue(uid, field.LoadedName);
}

void TGIS_LayerSHP::SetRecordSource(TGIS_LayerSHP* source) {
  recordSource_ = source;
  recordOrigin_.clear();
}

void TGIS_LayerSHP::SetRecordOrigin(int32_t uid, int32_t sourceRecord) {
  if (uid < 1) return;
  if (static_cast<size_t>(uid) >= recordOrigin_.size())
    recordOrigin_.resize(static_cast<size_t>(uid) + 1, 0);
  recordOrigin_[static_cast<size_t>(uid)] = sourceRecord;
}

void TGIS_LayerSHP::PrepareStoredFieldNames(int maxLength, bool force) {
  std::vector<bool> keep(static_cast<size_t>(FieldCount()), false);
  std::vector<std::string> before(static_cast<size_t>(FieldCount()));
  // Names kept from the table are settled first, so a new field can never
  // take a name that an unchanged column is about to claim.
  for (int i = 0; i < FieldCount(); ++i) {
    TGIS_FieldInfo* f = FieldInfo(i);
    before[static_cast<size_t>(i)] = f->StoredName;
    // A column name read from a table is kept unless it is too long: an
    // 11-character name has no terminator, and readers that take 10 see
    // different columns as one.
    keep[static_cast<size_t>(i)] = !force && f->InFile && f->Name == f->LoadedName &&
                                   static_cast<int>(f->Name.size()) <= maxLength;
    f->StoredName = keep[static_cast<size_t>(i)] ? f->Name : std::string();
  }
  auto taken = [&](const std::string& candidate, int self) {
    for (int j = 0; j < FieldCount(); ++j) {
      if (j != self && equalNoCase(FieldInfo(j)->StoredName, candidate)) return true;
    }
    return false;
  };
  bool changed = false;
  for (int i = 0; i < FieldCount(); ++i) {
    TGIS_FieldInfo* f = FieldInfo(i);
    // A field copied from another table keeps that table's column name
    // (non-ASCII letters, a leading digit and all) when it is free: a
    // generated one would rename the column for every reader but us.
    const TGIS_FieldInfo* from =
        !keep[static_cast<size_t>(i)] && columnNameSource_
            ? columnNameSource_->FieldInfo(columnNameSource_->FindField(f->Name))
            : nullptr;
    if (from && from->InFile && !from->LoadedName.empty() &&
        static_cast<int>(from->LoadedName.size()) <= maxLength && !taken(from->LoadedName, i)) {
      f->StoredName = from->LoadedName;
    } else if (!keep[static_cast<size_t>(i)]) {
      int n = std::min(static_cast<int>(f->Name.size()) + 2, maxLength);
      if (maxLength < 5) n = std::min(n, 4);
      std::string candidate = trimBlanks(f->Name.substr(0, static_cast<size_t>(std::max(n, 0))));
      if (candidate.empty()) candidate = "FIELD";
      for (size_t k = 0; k < candidate.size(); ++k) {
        char& c = candidate[k];
        if (k == 0 && !isLetter(c) && c != '_') c = 'F';
        if (k > 0 && !isLetter(c) && !isDigit(c) && c != '_') c = '_';
      }
      const std::string base = candidate;
      for (int counter = 1; taken(candidate, i) && counter <= 0xFFF; ++counter) {
        const bool two = counter <= 254;
        const size_t cut = static_cast<size_t>(std::max(n - (two ? 2 : 3), 0));
        candidate = base.substr(0, std::min(cut, base.size())) + hexCounter(counter, two ? 2 : 3);
      }
      f->StoredName = candidate;
    }
    if (f->StoredName != before[static_cast<size_t>(i)]) changed = true;
  }
  if (changed) SetModified(true);
}

void TGIS_LayerSHP::SaveData() {
  if (IsModified()) ImportLayer(this, GisWholeWorld(), ShapeType::Unknown, {}, false);
}

void TGIS_LayerSHP::SetCompanionFile(GisSetMember member, std::optional<std::string> bytes) {
  for (auto& [m, b] : companions_)
    if (m == member) {
      b = std::move(bytes);
      return;
    }
  companions_.emplace_back(member, std::move(bytes));
}

void TGIS_LayerSHP::ImportLayer(TGIS_LayerVector* source, const GeoExtent& extent,
                                ShapeType typeFilter, std::string_view scope, bool clip) {
  (void)clip;  // clipping to the extent is never asked for by this program
  importInterrupted_ = false;
  if (!source) return;
  BusyScope busy(source->Viewer(), "Saving \"" + Name() + "\"");

  ImportStructure(*source);
  PrepareStoredFieldNames(TGIS_FileDBF::MaxColumnName, false);

  const std::string mainName = GisAbsolutePath(Path());
  const bool same = source == this || GisSamePath(GisAbsolutePath(source->Path()), mainName);
  const GisFileSet set(mainName);
  const GisFileSetLock lock(set);
  GisSetReplacement replacement(set);
  const bool interrupted = writeRecords(*source, extent, typeFilter, scope, replacement);
  importInterrupted_ = interrupted;
  if (!interrupted) {
    if (same) closeFiles();
    replacement.Commit();
    if (same) {
      clearShapes();
      clearFields();
      SetPath(mainName);
      openFiles();
    }
  }
  SetModified(false);
  if (!IsOpened()) {
    SetPath(mainName);
    Open();
  }
}

// The new files of one save, written record by record: the main file, the
// index and the table under the replacement's temporary names, with the
// field-name and companion files made at once. The records of copied
// attributes come from the layer's record source.
class TGIS_LayerSHP::RecordWriter {
 public:
  RecordWriter(TGIS_LayerSHP& layer, const TGIS_LayerVector& source, ShapeType typeFilter,
               GisSetReplacement& replacement)
      : layer_(layer),
        mainName_(replacement.Set().Name(GisSetMember::Main)),
        filter_(typeFilter),
        shpOut_(replacement.Create(GisSetMember::Main)),
        shxOut_(replacement.Create(GisSetMember::Index)),
        dbfOut_(replacement.Create(GisSetMember::Table), &layer) {
    dbfOut_.SetMessageName(replacement.Set().Name(GisSetMember::Table));
    const auto* storedSource = dynamic_cast<const TGIS_LayerSHP*>(&source);
    dbfOut_.SetCodePageByte(storedSource ? storedSource->TableCodePage() : layer.tableCodePage_);
    shpOut_.WriteHeader(0, GisNoWorld());
    shxOut_.WriteHeader(0, GeoExtent{0, 0, 0, 0});
    dbfOut_.WriteTableHeader();
    dbfOut_.SetExactColumns(layer.recordSource_ != nullptr);
    dbfOut_.WriteFieldDescriptors();
    // For copied records: the source's column of each live field.
    if (TGIS_LayerSHP* from = layer.recordSource_) {
      if (!from->dbf_) {
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, from->TablePath(), 0,
                             "the table is not open");
      }
      for (int i = 0; i < layer.FieldCount(); ++i) {
        const TGIS_FieldInfo* f = layer.FieldInfo(i);
        if (f->Deleted) continue;
        const int column = from->FindField(f->Name);
        const TGIS_FieldInfo* fromField = from->FieldInfo(column);
        if (!fromField || !fromField->InFile || fromField->FieldType != f->FieldType ||
            std::clamp(fromField->LoadedWidth, 1, 255) != f->Width ||
            fromField->LoadedDecimals != f->Decimals) {
          throw EGIS_Exception(
              GisMessage::GIS_RS_ERR_WRONGFIELD, f->Name, 0,
              "no column of the same type, width and decimals in " + from->TablePath());
        }
        sourceColumns_.push_back(column);
      }
      rawValues_.resize(sourceColumns_.size());
    }

    // The field-name file always takes part: a stale one would rename the
    // new table's columns when the layer is next opened.
    GisFieldNameFile fieldNames;
    for (int i = 0; i < layer.FieldCount(); ++i) {
      const TGIS_FieldInfo* f = layer.FieldInfo(i);
      if (!f->Deleted && f->StoredName != f->Name) fieldNames.Add(f->StoredName, f->Name);
    }
    if (fieldNames.Empty()) {
      replacement.Remove(GisSetMember::FieldNames);
    } else {
      replacement.CreateWith(GisSetMember::FieldNames, fieldNames.Text());
    }
    for (const auto& [member, bytes] : layer.companions_) {
      if (bytes) {
        replacement.CreateWith(member, *bytes);
      } else {
        replacement.Remove(member);
      }
    }
  }

  // Whether the shape gets a record: it is not deleted, and of the type of
  // the first one written (or the filter's).
  bool Takes(const TGIS_Shape& shape) {
    if (shape.IsDeleted() || (filter_ != ShapeType::Unknown && shape.Type() != filter_))
      return false;
    if (filter_ == ShapeType::Unknown) filter_ = shape.Type();
    return true;
  }

  // The main file's record and the index entry of a shape Takes accepted.
  // Touches only the shape and the two files, so that another thread may
  // write them while the table's records are made.
  void AppendGeometry(const TGIS_Shape& shape) {
    box_ = nothingWritten_ ? shape.GetExtent() : GisMaxExtent(box_, shape.GetExtent());
    // A shape without points has no valid geometry record of its kind; a
    // Null record keeps the record numbers of .shp and .dbf aligned.
    std::span<const uint8_t> header;
    std::span<const uint8_t> points;
    std::span<const uint8_t> tail;
    int32_t code = 0;
    if (!shape.IsEmpty()) {
      header = {shape.HeaderData(), shape.HeaderBytes()};
      points = {shape.PointsData(), shape.PointsBytes()};
      tail = shape.MeasuresData();
      code = GisShapeCodeWithMeasures(shape.Type(), shape.Measures());
      if (shape.Measures() != MeasureKind::None) {
        measures_ = shape.Measures();
        addMeasureRanges(shape, shpOut_, anyMeasured_);
      }
    }
    const int64_t offset = shpOut_.GetSize();
    shpOut_.AppendRecord(record_, code, header, points, mainName_, tail);
    shxOut_.AppendEntry(
        offset, static_cast<int32_t>((header.size() + points.size() + tail.size() + 4) / 2));
    nothingWritten_ = false;
    ++record_;
  }

  // The table's record of a shape Takes accepted.
  void AppendTable(const TGIS_Shape& shape) {
    if (TGIS_LayerSHP* from = layer_.recordSource_) {
      const auto uid = static_cast<size_t>(std::max(shape.Uid(), 0));
      const int32_t origin = uid < layer_.recordOrigin_.size() ? layer_.recordOrigin_[uid] : 0;
      // A record the input's table marks deleted stays so: readers that
      // hide such records would show it again otherwise.
      const uint8_t deletion = from->dbf_->ReadDeletionFlag(origin);
      for (size_t k = 0; k < sourceColumns_.size(); ++k)
        rawValues_[k] = from->dbf_->ReadRawValue(origin, sourceColumns_[k]);
      dbfOut_.AppendRawRecord(rawValues_, deletion);
    } else {
      dbfOut_.AppendRecord(shape);
    }
  }

  void Append(const TGIS_Shape& shape) {
    if (!Takes(shape)) return;
    AppendGeometry(shape);
    AppendTable(shape);
  }

  // Writes the headers and closes the files. A save without records keeps
  // the type and box of the layer's own files, when it has them.
  void Finish() {
    int32_t code = GisShapeCodeWithMeasures(filter_, measures_);
    GeoExtent box = box_;
    if (nothingWritten_ && layer_.shp_) {
      code = layer_.shp_->ShapeTypeCode;
      box = layer_.shp_->Box;
    }
    shpOut_.WriteHeader(code, box);
    shpOut_.Close();
    shxOut_.WriteHeader(code, box);
    shxOut_.Close();
    dbfOut_.WriteTableHeader();
    dbfOut_.Finish();
  }

 private:
  TGIS_LayerSHP& layer_;
  const std::string mainName_;
  ShapeType filter_;
  TGIS_FileSHP shpOut_;
  TGIS_FileSHX shxOut_;
  TGIS_FileDBF dbfOut_;
  std::vector<int> sourceColumns_;
  std::vector<std::span<const uint8_t>> rawValues_;
  GeoExtent box_ = GisNoWorld();
  bool nothingWritten_ = true;
  // A layer of shapes with Z or M is written as a Z or M layer, with the
  // ranges of what its records hold.
  MeasureKind measures_ = MeasureKind::None;
  bool anyMeasured_ = false;
  int32_t record_ = 1;
};

bool TGIS_LayerSHP::writeRecords(TGIS_LayerVector& source, const GeoExtent& extent,
                                 ShapeType typeFilter, std::string_view scope,
                                 GisSetReplacement& replacement) {
  TGIS_ViewerLink* view = source.Viewer();
  const int64_t total = source.GetLastUid();
  RecordWriter writer(*this, source, typeFilter, replacement);
  {
    ScopeRestore keepScope(&source, &source == this);
    int64_t visited = 0;
    source.MoveFirst(extent, scope, ShapeType::Unknown, true);
    while (!source.Eof()) {
      TGIS_Shape* shape = source.CurrentShape();
      ++visited;
      writer.Append(*shape);
      if (view && (visited - 1) % 100 == 1 && view->BusyShake(shape->Uid(), total)) return true;
      source.MoveNext();
    }
  }
  writer.Finish();
  return false;
}

// What a streamed save holds from its start to its commit: the set's lock,
// its replacement and the files being written. When the layer does not keep
// the streamed shapes, they are handed to a thread of the save's own, which
// writes their main file records and index entries (and frees them) while
// the layer's thread goes on; the table's records stay on the layer's
// thread, which alone reads the fields and the record source.
struct TGIS_LayerSHP::StreamedSave {
  explicit StreamedSave(const std::string& mainName) : set(mainName), lock(set), replacement(set) {}
  ~StreamedSave() { StopThread(true); }
  StreamedSave(const StreamedSave&) = delete;
  StreamedSave& operator=(const StreamedSave&) = delete;

  // Shapes waiting for the thread, at most this many bytes of geometry; the
  // thread wakes for every wakeBytes of them (or the end), not for each.
  static constexpr int64_t queueBytesMax = int64_t{32} << 20;
  static constexpr int64_t wakeBytes = int64_t{1} << 20;

  static int64_t geometryBytes(const TGIS_Shape& shape) {
    return static_cast<int64_t>(shape.HeaderBytes() + shape.PointsBytes()) + 64;
  }

  void StartThread() {
    try {
      thread = std::thread([this] { geometryLoop(); });
    } catch (const std::system_error&) {
      // Without the thread the layer's thread writes every record itself.
    }
  }

  void Hand(std::unique_ptr<TGIS_Shape> shape) {
    const int64_t bytes = geometryBytes(*shape);
    bool wake;
    {
      std::unique_lock guard(mutex);
      room.wait(guard, [&] { return queuedBytes < queueBytesMax || error != nullptr; });
      if (error) std::rethrow_exception(error);
      queue.push_back(std::move(shape));
      queuedBytes += bytes;
      pendingBytes += bytes;
      wake = pendingBytes >= wakeBytes;
      if (wake) pendingBytes = 0;
    }
    if (wake) work.notify_one();
  }

  // Waits until the thread has written every shape handed to it (dropping
  // them instead), then rethrows what failed it.
  void StopThread(bool drop) {
    if (!thread.joinable()) return;
    {
      std::lock_guard guard(mutex);
      closing = true;
      dropping = drop;
    }
    work.notify_one();
    thread.join();
    if (!drop && error) std::rethrow_exception(error);
  }

  GisFileSet set;
  GisFileSetLock lock;
  GisSetReplacement replacement;
  std::unique_ptr<RecordWriter> writer;
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable room;
  std::deque<std::unique_ptr<TGIS_Shape>> queue;
  int64_t queuedBytes = 0;
  int64_t pendingBytes = 0;  // handed since the thread was last woken
  bool closing = false;
  bool dropping = false;
  std::exception_ptr error;
  std::thread thread;  // last: joined before anything it uses goes

 private:
  void geometryLoop() {
    pthread_setname_np(pthread_self(), "curvista-write");
    bool failed = false;
    for (;;) {
      std::unique_ptr<TGIS_Shape> shape;
      {
        std::unique_lock guard(mutex);
        work.wait(guard, [&] { return closing || queuedBytes >= wakeBytes; });
        if (closing && dropping) {
          queue.clear();
          queuedBytes = 0;
          return;
        }
        if (queue.empty()) {
          if (closing) return;
          continue;
        }
        shape = std::move(queue.front());
        queue.pop_front();
      }
      const int64_t bytes = geometryBytes(*shape);
      // After a failure the shapes are only freed, so that the layer's
      // thread never waits for room that does not come.
      if (!failed) {
        try {
          writer->AppendGeometry(*shape);
        } catch (...) {
          failed = true;
          std::lock_guard guard(mutex);
          error = std::current_exception();
        }
      }
      shape.reset();
      {
        std::lock_guard guard(mutex);
        queuedBytes -= bytes;
      }
      room.notify_one();
    }
  }
};

void TGIS_LayerSHP::BeginStreamedSave(const std::string& path, bool keepInMemory) {
  streamed_.reset();
  ImportStructure(*this);
  PrepareStoredFieldNames(TGIS_FileDBF::MaxColumnName, false);
  auto save = std::make_unique<StreamedSave>(GisAbsolutePath(path));
  save->writer =
      std::make_unique<RecordWriter>(*this, *this, ShapeType::Unknown, save->replacement);
  if (!keepInMemory) save->StartThread();
  streamedFrom_ = 0;
  streamed_ = std::move(save);
}

void TGIS_LayerSHP::StreamShape(int32_t uid) {
  if (!streamed_ || uid <= streamedFrom_) return;
  streamedFrom_ = uid;
  TGIS_Shape* shape = TGIS_LayerVector::GetShape(uid);
  if (!shape) return;
  StreamedSave& save = *streamed_;
  if (!save.thread.joinable()) {
    save.writer->Append(*shape);
    return;
  }
  if (save.writer->Takes(*shape)) {
    save.writer->AppendTable(*shape);
    save.Hand(takeInMemory(uid));
  } else {
    takeInMemory(uid);
  }
}

void TGIS_LayerSHP::FinishStreamedSave() {
  importInterrupted_ = false;
  if (!streamed_) return;
  std::unique_ptr<StreamedSave> save = std::move(streamed_);
  save->StopThread(false);
  const std::string mainName = save->set.MainName();
  {
    BusyScope busy(Viewer(), "Saving \"" + Name() + "\"");
    // The view's one chance to stop the save before the renames.
    if (Viewer() && Viewer()->BusyShake(streamedFrom_, streamedFrom_)) {
      importInterrupted_ = true;
      SetModified(false);
      return;
    }
    save->writer->Finish();
    closeFiles();
    save->replacement.Commit();
  }
  clearShapes();
  clearFields();
  SetPath(mainName);
  openFiles();
  SetModified(false);
}

void TGIS_LayerSHP::AbandonStreamedSave() {
  streamed_.reset();
}

}  // namespace curvista
