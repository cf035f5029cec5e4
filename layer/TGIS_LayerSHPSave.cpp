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
#include "TGIS_LayerSHP.h"

// The writing half of the shapefile layer: a whole save (ImportLayer) and
// a streamed one, record by record, through the set's replacement.

namespace curvista {

namespace {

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

// Made and ended here, where the streamed save the layer may hold is a
// complete type.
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
    // The view may stop the save until the renames: before the files are
    // completed, and once they are on the disk (syncing a large output
    // takes a good part of the write), so a stop asked for meanwhile still
    // leaves the previous output as it was.
    const auto stopped = [&](int64_t done) {
      if (!Viewer() || !Viewer()->BusyShake(done, 2)) return false;
      importInterrupted_ = true;
      SetModified(false);
      return true;
    };
    if (stopped(0)) return;
    save->writer->Finish();
    save->replacement.Flush();
    if (stopped(1)) return;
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
