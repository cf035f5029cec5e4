#include "OgrJobWriter.h"

#include <fcntl.h>
#include <ogrsf_frmts.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "EGIS_Exception.h"
#include "GeoPackageHold.h"
#include "GisFileSetLock.h"
#include "GisFileSystem.h"
#include "OgrGeometry.h"
#include "OgrJob.h"
#include "OgrJobReader.h"
#include "OgrOutputFiles.h"
#include "OgrRules.h"
#include "OgrSourceLayer.h"
#include "SmoothedRing.h"
#include "SmoothingJob.h"
#include "TGIS_BufferedFileStream.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_LayerVector.h"

namespace curvista {

namespace {

using DatasetPtr = std::unique_ptr<GDALDataset, OgrDatasetCloser>;

// The names a driver writes for an output: a shapefile is a set.
std::vector<std::string> outputNames(const std::string& output, const std::string& driver) {
  std::vector<std::string> names{output};
  if (driver == "ESRI Shapefile") {
    const std::string base = output.substr(0, output.size() - OgrExtensionOf(output).size());
    for (const char* ext : {".shx", ".dbf", ".prj", ".cpg"}) names.push_back(base + ext);
  }
  return names;
}

// Z and M of every part of a smoothed shape, from the source's parts: a
// line keeps every part, a polygon the rings of two or more points.
SmoothResult smoothMeasures(SmoothKernel& kernel, const TGIS_Shape& source,
                            const std::vector<std::vector<GeoMeasure>>& sourceMeasures,
                            const TGIS_Shape& smoothed, SmoothingKind kind, int degree,
                            std::vector<std::vector<GeoMeasure>>& out) {
  out.clear();
  std::vector<GeoPoint> points;
  std::vector<GeoPoint> result;
  int32_t sourcePart = 0;
  for (int32_t part = 0; part < smoothed.GetNumParts(); ++part, ++sourcePart) {
    const bool ring = kind == SmoothingKind::Polygons;
    if (ring) sourcePart = NextSmoothedRing(source, sourcePart);
    std::vector<GeoMeasure>& partOut = out.emplace_back();
    if (sourcePart >= source.GetNumParts() ||
        static_cast<std::size_t>(sourcePart) >= sourceMeasures.size())
      continue;  // no source part: left without measures (0)
    points.clear();
    for (int32_t i = 0; i < source.GetPartSize(sourcePart); ++i)
      points.push_back(source.GetPoint(sourcePart, i));
    result.clear();
    for (int32_t i = 0; i < smoothed.GetPartSize(part); ++i)
      result.push_back(smoothed.GetPoint(part, i));
    if (SmoothPartMeasures(kernel, points, sourceMeasures[static_cast<std::size_t>(sourcePart)],
                           ring, degree, result, partOut) != srOk)
      return srTooManyVertices;
  }
  return srOk;
}

// What the output's layer is made of, decided before anything is read.
struct OutputPlan {
  GDALDriver* driver = nullptr;
  std::string layerName;
  OGRSpatialReference* srs = nullptr;
  OGRFeatureDefn* fields = nullptr;
  bool shapefile = false;
  bool largePages = false;
};

// Creates the dataset (or opens the copy of the previous GeoPackage) at
// `path` with the output's layer and every field; throws naming the user's
// output with GDAL's cause.
OGRLayer* createOutputLayer(const OutputPlan& plan, const std::string& path, bool existing,
                            OGRwkbGeometryType type, const std::string& output,
                            DatasetPtr& dataset) {
  CPLErrorReset();
  if (existing) {
    const char* const drivers[] = {"GPKG", nullptr};
    dataset.reset(static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr)));
  } else {
    // A large output goes into larger pages: SQLite writes a page at a
    // time, and a smoothed GeoPackage of millions of vertices in 4 KiB
    // pages takes some hundred thousand writes. 16 KiB measured fastest,
    // for a file 7% larger (64 KiB: 30% larger, as a page then holds one
    // large feature). A small output keeps SQLite's default, which keeps
    // its file small.
    if (plan.largePages) CPLSetThreadLocalConfigOption("OGR_SQLITE_PRAGMA", "page_size=16384");
    dataset.reset(plan.driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (plan.largePages) CPLSetThreadLocalConfigOption("OGR_SQLITE_PRAGMA", nullptr);
  }
  if (!dataset)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output, 0,
                         "nie można utworzyć pliku wynikowego" + OgrLastCause());
  // ogr2ogr -overwrite: the layer of this name is replaced, the others stay.
  for (int i = 0; existing && i < dataset->GetLayerCount(); ++i) {
    if (EQUAL(dataset->GetLayer(i)->GetName(), plan.layerName.c_str())) {
      if (dataset->DeleteLayer(i) != OGRERR_NONE)
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output, 0,
                             "nie można zastąpić warstwy " + plan.layerName + OgrLastCause());
      break;
    }
  }
  char** options = nullptr;
  // Text goes out as the UTF-8 GDAL reads it; GDAL's default for a new
  // shapefile, ISO-8859-1, has no Polish letters.
  if (plan.shapefile) options = CSLSetNameValue(options, "ENCODING", "UTF-8");
  OGRLayer* layer = dataset->CreateLayer(plan.layerName.c_str(), plan.srs, type, options);
  CSLDestroy(options);
  if (layer == nullptr)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output, 0,
                         "nie można utworzyć warstwy " + plan.layerName + OgrLastCause());
  for (int i = 0; i < plan.fields->GetFieldCount(); ++i) {
    if (layer->CreateField(plan.fields->GetFieldDefn(i), TRUE) != OGRERR_NONE)
      throw EGIS_Exception(
          GisMessage::GIS_RS_ERR_FILEWRITE, output, 0,
          std::string("pole ") + plan.fields->GetFieldDefn(i)->GetNameRef() + OgrLastCause());
  }
  return layer;
}

// Some of GDAL's writers (GeoJSON among them) do not check their writes: a
// full disk or the file-size limit leaves a cut file and no error. The
// staged output is read back before it may replace anything: it must open
// and hold every feature written.
void verifyWritten(const std::string& stagedPath, const std::string& driverName,
                   const std::string& layerName, int64_t expected, const std::string& output) {
  CPLErrorReset();
  const char* const drivers[] = {driverName.c_str(), nullptr};
  DatasetPtr check(static_cast<GDALDataset*>(GDALOpenEx(
      stagedPath.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr)));
  OGRLayer* layer = nullptr;
  if (check) {
    layer = check->GetLayerByName(layerName.c_str());
    if (layer == nullptr && check->GetLayerCount() == 1) layer = check->GetLayer(0);
  }
  const GIntBig count = layer != nullptr ? layer->GetFeatureCount(TRUE) : -1;
  if (count != expected || OgrLastCallFailed())
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output, 0,
                         "zapisany plik nie zawiera wszystkich obiektów (" +
                             std::to_string(std::max<GIntBig>(count, 0)) + " z " +
                             std::to_string(expected) + "; pełny dysk lub limit rozmiaru pliku?)" +
                             OgrLastCause() + "; poprzedni plik wynikowy pozostaje bez zmian");
}

// The database output of a run, if `output` is a connection string: GDAL
// writes a table there in place, with no file to stage and rename.
bool isDatabase(const std::string& path) {
  return path.rfind("PG:", 0) == 0 || path.rfind("pg:", 0) == 0;
}

}  // namespace

// The output of the procedures, each shape taken out as soon as it is
// made: only the shapes on their way to the writer are in memory.
class OgrJobWriter::StreamedOutput final : public TGIS_LayerVector {
 public:
  std::unique_ptr<TGIS_Shape> Release(int32_t uid) {
    released_ = std::max(released_, uid);
    return takeInMemory(uid);
  }
  // Uids keep rising past the shapes taken out.
  int32_t GetLastUid() override { return std::max(TGIS_LayerVector::GetLastUid(), released_); }

 private:
  int32_t released_ = 0;
};

// A shapefile output's main file and index come from our own writer, whatever
// the Z/M type: GDAL's shapefile writer turns the holes of Z/M polygons the
// way of outer rings, so that every reader fills them. GDAL writes the
// table, the .prj and the .cpg; the records agree one for one, as both take
// the output's shapes in order. Our files are streamed as the shapes come,
// and take the names GDAL gave.
class OgrJobWriter::OwnShapefile {
 public:
  OwnShapefile(const OgrStagingFolder& staging, SmoothingKind kind, bool enabled)
      : staging_(staging) {
    if (!enabled) return;
    layer_ = std::make_unique<TGIS_LayerSHP>();
    layer_->SetName("own");
    layer_->SetPath(staging_.Path() + "/~own~start.shp");
    TGIS_LayerVector structure;
    layer_->ImportLayer(&structure, GisWholeWorld(),
                        kind == SmoothingKind::Lines ? ShapeType::Arc : ShapeType::Polygon, "",
                        false);
    layer_->SaveAll();
  }

  void Add(std::unique_ptr<TGIS_Shape> shape) {
    if (!layer_) return;
    if (!layer_->Streaming()) layer_->BeginStreamedSave(staging_.Path() + "/~own.shp", false);
    layer_->StreamShape(layer_->AddShape(std::move(shape))->Uid());
  }

  void Finish(const std::string& output) {
    if (!layer_) return;
    if (layer_->Streaming()) {
      layer_->FinishStreamedSave();
    } else {
      layer_->SetPath(staging_.Path() + "/~own.shp");
      layer_->SetModified(true);
      layer_->SaveAll();
    }
    layer_.reset();
    const std::string stem = GisFileNamePart(output).substr(
        0, GisFileNamePart(output).size() - OgrExtensionOf(GisFileNamePart(output)).size());
    for (const std::string& entry : staging_.Entries()) {
      if (entry.rfind("~own", 0) == 0) continue;
      const std::string ext = OgrLowered(OgrExtensionOf(entry));
      if ((ext != ".shp" && ext != ".shx") || OgrLowered(entry) != OgrLowered(stem) + ext) continue;
      const std::string from = staging_.Path() + "/~own" + ext;
      if (std::rename(from.c_str(), (staging_.Path() + "/" + entry).c_str()) != 0) {
        const int err = errno;
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output, err, std::strerror(err));
      }
    }
    for (const std::string& entry : staging_.Entries())
      if (entry.rfind("~own", 0) == 0) ::unlink((staging_.Path() + "/" + entry).c_str());
  }

 private:
  const OgrStagingFolder& staging_;
  std::unique_ptr<TGIS_LayerSHP> layer_;
};

void OgrRefuseOutputName(const OgrJobRequest& request, const std::string& driverName) {
  if (isDatabase(request.Output)) {
    // The input's own table would be written while it is read.
    if (isDatabase(request.Input)) throw std::runtime_error(JobSameNameMessage);
    throw std::runtime_error("wynik w bazie danych (" + request.Output +
                             ") nie jest obsługiwany; podaj plik wynikowy");
  }
  {
    struct stat st {};
    if (request.Output.back() == '/' ||
        (::stat(request.Output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      throw std::runtime_error("plik wynikowy " + request.Output +
                               " jest katalogiem; podaj nazwę pliku");
  }
  if (!request.Overwrite) {
    for (const std::string& name : outputNames(request.Output, driverName)) {
      struct stat st {};
      if (lstat(name.c_str(), &st) == 0) {
        std::string text =
            "plik wynikowy " + name + " już istnieje; użyj --overwrite, aby go zastąpić";
        if (driverName == "GPKG") text += " (zastąpiona zostanie tylko warstwa o tej nazwie)";
        throw std::runtime_error(text);
      }
    }
  }
}

OgrJobWriter::OgrJobWriter(const OgrJobRequest& request, std::string driverName,
                           OgrJobReader& reader, OgrJobHost& host)
    : request_(request),
      driverName_(std::move(driverName)),
      reader_(reader),
      host_(host),
      shapefile_(driverName_ == "ESRI Shapefile"),
      outputSet_(GisAbsolutePath(request.Output)) {}

OgrJobWriter::~OgrJobWriter() {
  // A run that failed elsewhere drops what is on its way.
  if (!writer_.joinable()) return;
  writing_->Close();
  writer_.join();
}

namespace {

OutputPlan planOf(const OgrJobReader& reader, const std::string& driverName) {
  OutputPlan plan;
  plan.driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
  plan.layerName = reader.LayerName();
  plan.srs = reader.SourceLayer().GetSpatialRef();
  plan.fields = reader.SourceLayer().GetLayerDefn();
  plan.shapefile = driverName == "ESRI Shapefile";
  return plan;
}

}  // namespace

void OgrJobWriter::Check(const std::vector<std::string>& inputFiles) {
  inputFiles_ = inputFiles;
  // Another run writing the same output would mix its files with ours; the
  // lock also makes the leftovers of killed runs ours to clear.
  lock_ = std::make_unique<GisFileSetLock>(outputSet_);
  OgrStagingFolder::RemoveLeftovers(outputSet_.MainName());
  staging_ = std::make_unique<OgrStagingFolder>(outputSet_.MainName());
  stagedPath_ = staging_->Path() + "/" + GisFileNamePart(outputSet_.MainName());
  {
    DatasetPtr trial;
    createOutputLayer(planOf(reader_, driverName_), stagedPath_, false, reader_.DeclaredType(),
                      request_.Output, trial);
    trial.reset();
    if (OgrLastCallFailed())
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request_.Output, 0, OgrLastCause());
    // The names GDAL gives the output's files are known now: none may be
    // the input's.
    OgrCheckStagedFiles(*staging_, outputSet_, shapefile_, inputFiles_);
    staging_->Clear();
  }
  // The previous GeoPackage is held from now until it is replaced.
  if (driverName_ == "GPKG" && request_.Overwrite)
    previous_ = std::make_unique<GeoPackageHold>(outputSet_.MainName());
}

void OgrJobWriter::Begin(JobHost&, JobReader&) {
  kind_ = reader_.Kind();
  OGRwkbGeometryType targetType = wkbFlatten(reader_.DeclaredType());
  // A shapefile layer says Polygon and may yet hold multi-polygons: the
  // output says what it may hold.
  const bool single =
      !OGR_GT_IsSubClassOf(targetType, wkbGeometryCollection) && targetType != wkbUnknown;
  promoted_ = single && reader_.MayHoldMulti();
  if (promoted_) targetType = OGR_GT_GetCollection(targetType);
  if (reader_.KeepZM()) targetType = OGR_GT_SetModifier(targetType, reader_.HasZ(), reader_.HasM());
  // The previous file's other layers go with the replaced one: it is
  // copied. One that holds this layer alone (copying and then deleting
  // hundreds of megabytes) is replaced by a new file.
  const bool existing =
      previous_ && previous_->Held() && !previous_->HoldsOnly(reader_.LayerName());
  if (existing) previous_->CopyTo(stagedPath_);
  OutputPlan plan = planOf(reader_, driverName_);
  // What makes a large output: a source of some megabytes gives several
  // times as many bytes smoothed.
  plan.largePages = driverName_ == "GPKG" && reader_.SourceBytes() >= (int64_t{8} << 20);
  written_ = createOutputLayer(plan, stagedPath_, existing, targetType, request_.Output, target_);
  // GDAL builds a GeoPackage's spatial index once the layer is written,
  // reading every geometry back: hundreds of megabytes for a large smoothed
  // layer, after the smoothing. Made now, on the empty layer, the index
  // takes each feature's box as it is inserted, on the writing thread.
  if (driverName_ == "GPKG") {
    CPLErrorReset();
    if (written_->SyncToDisk() != OGRERR_NONE || OgrLastCallFailed())
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request_.Output, 0, OgrLastCause());
  }
  OGRFeatureDefn* fields = reader_.SourceLayer().GetLayerDefn();
  fieldMap_.resize(static_cast<std::size_t>(fields->GetFieldCount()));
  for (int i = 0; i < fields->GetFieldCount(); ++i) fieldMap_[static_cast<std::size_t>(i)] = i;
  // Read once here: the features are built while the writing thread
  // inserts, and the layer is the writing thread's then.
  outputFields_ = written_->GetLayerDefn();
  transaction_ = target_->StartTransaction() == OGRERR_NONE;
  own_ = std::make_unique<OwnShapefile>(*staging_, kind_, shapefile_);
  output_ = std::make_unique<StreamedOutput>();
}

TGIS_LayerVector& OgrJobWriter::Layer() {
  return *output_;
}

namespace {

// Features on their way to GDAL: enough to keep the writing thread busy
// while the procedures go on, little beside a large layer.
constexpr int64_t writeAheadBytes = int64_t{8} << 20;

}  // namespace

void OgrJobWriter::Put(int32_t uid, const TGIS_Shape* smoothed, bool keepPlace) {
  // Each output shape leaves the procedures' layer as soon as it is made,
  // with what its input feature carried, for the writing thread.
  std::unique_ptr<TGIS_Shape> shape =
      smoothed != nullptr ? output_->Release(smoothed->Uid()) : nullptr;
  std::optional<OgrFeatureSource> from = reader_.Take(uid);
  if (!from || from->OtherKind) return;
  // A record that gave no shape keeps its place, without geometry, where
  // the attribute values are kept.
  if (!shape && !(keepPlace && from->attributes)) return;
  if (!writing_) {
    writing_ = std::make_unique<OgrHandOff<std::unique_ptr<OGRFeature>>>(writeAheadBytes);
    writer_ = std::thread([this] { writeLoop(); });
  }
  const int64_t weight = 512 + (shape ? int64_t{shape->GetNumPoints()} * 16 : 0);
  // Refused only once the thread failed: its error is the run's.
  if (!writing_->Push(build(std::move(shape), *from), weight)) stopWriting();
}

// GDAL's insert of each feature runs on a thread of its own beside the
// procedures, in the order the shapes come; the features are built on the
// procedures' thread, which has time to spare. The first failure closes
// the hand-off, which stops the procedures at their next shape.
void OgrJobWriter::writeLoop() {
  pthread_setname_np(pthread_self(), "curvista-gdalw");
  // The staged output is flushed to the disk before it replaces the old
  // one; started as GDAL's file grows, as our own writer's are, those
  // writes overlap the smoothing instead of all waiting at the commit.
  // Failures are the final flush's to report.
  const int staged = ::open(stagedPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  int64_t flushedTo = 0;
  auto startWriteback = [&] {
    struct stat st {};
    if (staged < 0 || ::fstat(staged, &st) != 0) return;
    if (st.st_size - flushedTo < TGIS_BufferedFileStream::WritebackStep) return;
    ::sync_file_range(staged, flushedTo, st.st_size - flushedTo, SYNC_FILE_RANGE_WRITE);
    flushedTo = st.st_size;
  };
  try {
    for (int64_t n = 1; std::optional<std::unique_ptr<OGRFeature>> next = writing_->Pop(); ++n) {
      CPLErrorReset();
      if (written_->CreateFeature(next->get()) != OGRERR_NONE)
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request_.Output, 0, OgrLastCause());
      ++featuresWritten_;
      if (n % 64 == 0) startWriteback();
    }
  } catch (...) {
    writeError_ = std::current_exception();
    writing_->Close();
  }
  if (staged >= 0) ::close(staged);
}

void OgrJobWriter::stopWriting() {
  if (!writer_.joinable()) return;
  writing_->Finish();
  writer_.join();
  if (writeError_) std::rethrow_exception(writeError_);
}

std::unique_ptr<OGRFeature> OgrJobWriter::build(std::unique_ptr<TGIS_Shape> shape,
                                                OgrFeatureSource& from) {
  auto made = std::make_unique<OGRFeature>(outputFields_);
  OGRFeature& feature = *made;
  if (from.attributes) {
    feature.SetFieldsFrom(from.attributes.get(), fieldMap_.data(), TRUE);
  } else {
    for (std::size_t f = 0; f < fieldMap_.size(); ++f) feature.SetFieldNull(static_cast<int>(f));
  }
  if (!shape) {
    // The table row GDAL writes is paired with a Null record of ours.
    own_->Add(GisNullShape(kind_ == SmoothingKind::Lines ? ShapeType::Arc : ShapeType::Polygon));
  } else {
    OgrMeasures measures;
    if (reader_.KeepZM()) {
      if (shape->Measures() != MeasureKind::None) {
        // A coverage's shape holds the Z and M of its shared arcs already.
        measured_.clear();
        for (int32_t part = 0; part < shape->GetNumParts(); ++part) {
          std::vector<GeoMeasure>& partOut = measured_.emplace_back();
          for (int32_t i = 0; i < shape->GetPartSize(part); ++i)
            partOut.push_back(shape->GetMeasure(part, i));
        }
      } else if (smoothMeasures(measureKernel_, *from.shape, from.measures, *shape, kind_,
                                request_.Degree, measured_) != srOk) {
        throw std::logic_error("measure run larger than the smoothed run");
      }
      measures = OgrMeasures{&measured_, reader_.HasZ(), reader_.HasM()};
      std::vector<GeoMeasure> flat;
      for (const auto& part : measured_) flat.insert(flat.end(), part.begin(), part.end());
      shape->SetMeasures(reader_.HasZ() ? MeasureKind::Z : MeasureKind::M, flat, reader_.HasM());
    }
    // A shapefile's geometry is our own writer's; GDAL writes its table
    // only, and the records pair one for one.
    if (!shapefile_)
      feature.SetGeometryDirectly(
          OgrFromShape(*shape, kind_, from.multi || promoted_, from.origins, measures).release());
    own_->Add(std::move(shape));
  }
  return made;
}

void OgrJobWriter::Commit(JobHost&) {
  // Every feature is in before the dataset is closed.
  stopWriting();
  if (transaction_ && target_->CommitTransaction() != OGRERR_NONE)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request_.Output, 0, OgrLastCause());
  CPLErrorReset();
  target_.reset();
  if (OgrLastCallFailed())
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request_.Output, 0, OgrLastCause());
  own_->Finish(outputSet_.MainName());
  verifyWritten(stagedPath_, driverName_, reader_.LayerName(), featuresWritten_, request_.Output);
  host_.ProgressComplete();
  // Every file GDAL wrote, as it named them, against every file of the
  // input, then one replacement of the output's set.
  OgrReplaceOutput(*staging_, outputSet_, shapefile_, inputFiles_);
  previous_.reset();
  JobDeleteBackups(outputSet_.MainName());
}

}  // namespace curvista
