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

}  // namespace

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

}  // namespace curvista
