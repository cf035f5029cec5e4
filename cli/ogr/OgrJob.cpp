#include "OgrJob.h"

#include <fcntl.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "EGIS_Exception.h"
#include "GeoPackageHold.h"
#include "GisFileSet.h"
#include "GisFileSetLock.h"
#include "GisFileSystem.h"
#include "MeasureSmoothing.h"
#include "OgrGeometry.h"
#include "OgrOutputFiles.h"
#include "OgrRules.h"
#include "OgrSourceLayer.h"
#include "SmoothedText.h"
#include "SmoothingHost.h"
#include "SmoothingJob.h"
#include "SmoothingStopped.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_LayerVector.h"
#include "linie.h"
#include "poligony.h"

namespace curvista {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string gdalCause() {
  const char* text = CPLGetLastErrorMsg();
  return text != nullptr && *text != '\0' ? std::string(": ") + text : std::string();
}

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

OGRLayer* pickLayer(GDALDataset& source, const OgrJobRequest& request) {
  if (!request.LayerName.empty()) {
    if (OGRLayer* layer = source.GetLayerByName(request.LayerName.c_str())) return layer;
  } else if (source.GetLayerCount() == 1) {
    return source.GetLayer(0);
  }
  std::string names;
  for (OGRLayer* layer : source.GetLayers()) {
    names += names.empty() ? "" : ", ";
    names += layer->GetName();
  }
  if (!request.LayerName.empty())
    throw std::runtime_error("źródło " + request.Input + " nie ma warstwy " + request.LayerName +
                             " (warstwy: " + names + ")");
  if (source.GetLayerCount() == 0)
    throw std::runtime_error("źródło " + request.Input + " nie zawiera żadnej warstwy");
  throw std::runtime_error("źródło " + request.Input + " ma kilka warstw (" + names +
                           "); wybierz jedną opcją -l NAZWA");
}

// The output of the procedures, each shape taken out as soon as it is
// made: only the shapes on their way to the writer are in memory.
class OgrStreamedOutput final : public TGIS_LayerVector {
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

// The procedures' host: a progress line, and the request to stop
// (SIGTERM), the only thing that can be pending.
class OgrProcedureHost final : public SmoothingHost {
 public:
  explicit OgrProcedureHost(OgrJobHost& job) : SmoothingHost(&job.StopFlag()), job_(job) {}

  void ProcessMessages() override {
    if (job_.StopFlag().load(std::memory_order_relaxed)) throw SmoothingStopped();
  }
  void ShowMessage(const std::string& text) override {
    job_.ProgressFinish();
    std::fprintf(stderr, "curvista-cli: %s\n", text.c_str());
  }
  void GaugeSetup(int min, int max, int position) override {
    total_ = max - min;
    done_ = position - min;
    job_.ProgressStart("Wygładzanie", total_, 0.0, 1.0);
  }
  void GaugeAdvance() override { job_.ProgressUpdate(++done_, total_); }

 private:
  OgrJobHost& job_;
  int64_t total_ = 0;
  int64_t done_ = 0;
};

// A shapefile output's main file and index come from our own writer, whatever
// the Z/M type: GDAL's shapefile writer turns the holes of Z/M polygons the
// way of outer rings, so that every reader fills them. GDAL writes the
// table, the .prj and the .cpg; the records agree one for one, as both take
// the output's shapes in order. Our files are streamed as the shapes come,
// and take the names GDAL gave.
class OwnShapefileWriter {
 public:
  OwnShapefileWriter(const OgrStagingFolder& staging, SmoothingKind kind, bool enabled)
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
      const std::string ext = lowered(OgrExtensionOf(entry));
      if ((ext != ".shp" && ext != ".shx") || lowered(entry) != lowered(stem) + ext) continue;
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

}  // namespace

std::string OgrOutputDriver(const std::string& output, const std::string& driver,
                            std::string& error) {
  GDALAllRegister();
  auto writes = [](GDALDriver* d) {
    return d != nullptr && d->GetMetadataItem(GDAL_DCAP_VECTOR) != nullptr &&
           d->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr;
  };
  if (!driver.empty()) {
    GDALDriver* named = GetGDALDriverManager()->GetDriverByName(driver.c_str());
    if (writes(named)) return named->GetDescription();
    error = "nieznany sterownik zapisu warstw wektorowych: " + driver;
    return {};
  }
  const std::string ext = lowered(OgrExtensionOf(output));
  if (!ext.empty()) {
    GDALDriverManager* manager = GetGDALDriverManager();
    for (int i = 0; i < manager->GetDriverCount(); ++i) {
      GDALDriver* candidate = manager->GetDriver(i);
      if (!writes(candidate)) continue;
      const char* list = candidate->GetMetadataItem(GDAL_DMD_EXTENSIONS);
      if (list == nullptr) list = candidate->GetMetadataItem(GDAL_DMD_EXTENSION);
      if (list == nullptr) continue;
      const std::string padded = " " + lowered(list) + " ";
      if (padded.find(" " + ext.substr(1) + " ") != std::string::npos)
        return candidate->GetDescription();
    }
  }
  error = "nie można ustalić formatu pliku wynikowego " + output + "; podaj go opcją -of STEROWNIK";
  return {};
}

namespace {

// What the output's layer is made of, decided before anything is read.
struct OutputPlan {
  GDALDriver* driver = nullptr;
  std::string layerName;
  OGRSpatialReference* srs = nullptr;
  OGRFeatureDefn* fields = nullptr;
  bool shapefile = false;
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
    dataset.reset(plan.driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  }
  if (!dataset)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output, 0,
                         "nie można utworzyć pliku wynikowego" + gdalCause());
  // ogr2ogr -overwrite: the layer of this name is replaced, the others stay.
  for (int i = 0; existing && i < dataset->GetLayerCount(); ++i) {
    if (EQUAL(dataset->GetLayer(i)->GetName(), plan.layerName.c_str())) {
      if (dataset->DeleteLayer(i) != OGRERR_NONE)
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output, 0,
                             "nie można zastąpić warstwy " + plan.layerName + gdalCause());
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
                         "nie można utworzyć warstwy " + plan.layerName + gdalCause());
  for (int i = 0; i < plan.fields->GetFieldCount(); ++i) {
    if (layer->CreateField(plan.fields->GetFieldDefn(i), TRUE) != OGRERR_NONE)
      throw EGIS_Exception(
          GisMessage::GIS_RS_ERR_FILEWRITE, output, 0,
          std::string("pole ") + plan.fields->GetFieldDefn(i)->GetNameRef() + gdalCause());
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
                             gdalCause() + "; poprzedni plik wynikowy pozostaje bez zmian");
}

// The database output of a run, if `output` is a connection string: GDAL
// writes a table there in place, with no file to stage and rename.
bool isDatabase(const std::string& path) {
  return path.rfind("PG:", 0) == 0 || path.rfind("pg:", 0) == 0;
}

}  // namespace

OgrJobResult RunOgrJob(const OgrJobRequest& request, OgrJobHost& jobHost) {
  GDALAllRegister();
  std::string error;
  const std::string driverName = OgrOutputDriver(request.Output, request.Driver, error);
  if (driverName.empty()) throw std::runtime_error(error);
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

  DatasetPtr source(static_cast<GDALDataset*>(GDALOpenEx(
      request.Input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
  if (!source)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTOPENED, {}, 0, request.Input + gdalCause());
  std::vector<std::string> inputFiles;
  {
    char** files = source->GetFileList();
    for (char** f = files; f != nullptr && *f != nullptr; ++f) inputFiles.emplace_back(*f);
    CSLDestroy(files);
    // A GeoPackage's sidecars belong to it as much as its main file.
    const std::size_t count = inputFiles.size();
    for (std::size_t i = 0; i < count; ++i)
      for (const char* sidecar : {"-wal", "-shm", "-journal"})
        inputFiles.push_back(inputFiles[i] + sidecar);
  }
  OGRLayer* layer = pickLayer(*source, request);
  const std::string layerName = layer->GetName();
  // A shapefile's layer type says Polygon or PolyLine whatever its records.
  const bool sourceIsShapefile =
      EQUAL(source->GetDriver() ? source->GetDriver()->GetDescription() : "", "ESRI Shapefile");
  const OGRwkbGeometryType layerType = layer->GetGeomType();
  int kind = OgrKindOf(layerType);
  const bool anyType =
      wkbFlatten(layerType) == wkbUnknown || wkbFlatten(layerType) == wkbGeometryCollection;
  if (kind < 0 && !anyType)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, layerName);
  const bool hasZ = OGR_GT_HasZ(layerType) != 0;
  const bool hasM = OGR_GT_HasM(layerType) != 0;
  const bool keepZM = request.KeepZM && (hasZ || hasM);
  if ((hasZ || hasM) && !request.KeepZM)
    std::fprintf(stderr, "%s\n", CliZMDroppedNote(layerName).c_str());

  // Another run writing the same output would mix its files with ours; the
  // lock also makes the leftovers of killed runs ours to clear.
  const GisFileSet outputSet(GisAbsolutePath(request.Output));
  const GisFileSetLock outputLock(outputSet);
  OgrStagingFolder::RemoveLeftovers(outputSet.MainName());
  OutputPlan plan;
  plan.driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
  plan.layerName = layerName;
  plan.srs = layer->GetSpatialRef();
  plan.fields = layer->GetLayerDefn();
  plan.shapefile = driverName == "ESRI Shapefile";
  OGRwkbGeometryType declaredType = wkbFlatten(layerType);
  if (OGR_GT_IsNonLinear(declaredType)) declaredType = OGR_GT_GetLinear(declaredType);
  if (keepZM) declaredType = OGR_GT_SetModifier(declaredType, hasZ, hasM);

  OgrStagingFolder staging(outputSet.MainName());
  const std::string stagedPath = staging.Path() + "/" + GisFileNamePart(outputSet.MainName());
  // What the output cannot take (the folder, the driver, the layer's name,
  // a field) is found before minutes of smoothing: a trial output with the
  // layer and its fields, then removed.
  {
    DatasetPtr trial;
    createOutputLayer(plan, stagedPath, false, declaredType, request.Output, trial);
    trial.reset();
    if (OgrLastCallFailed())
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0, gdalCause());
    // The names GDAL gives the output's files are known now: none may be
    // the input's.
    OgrCheckStagedFiles(staging, outputSet, plan.shapefile, inputFiles);
    staging.Clear();
  }
  // The previous GeoPackage is held from now until it is replaced.
  std::unique_ptr<GeoPackageHold> previous;
  if (driverName == "GPKG" && request.Overwrite)
    previous = std::make_unique<GeoPackageHold>(outputSet.MainName());

  OgrJobResult result;
  int64_t featuresWritten = 0;
  OgrSourceLayer input(*layer, request.Input, kind, keepZM, request.KeepAttributes,
                       request.KeepAttributes);
  kind = input.Kind();
  if (kind < 0) throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, layerName);
  const SmoothingKind smoothingKind = static_cast<SmoothingKind>(kind);
  // The shared boundaries need the whole layer at once.
  if (request.Coverage) input.ReadAll();

  OGRwkbGeometryType targetType = wkbFlatten(declaredType);
  // A shapefile layer says Polygon and may yet hold multi-polygons: the
  // output says what it may hold.
  // Another source's layer may say so as well (ogr2ogr copies a
  // shapefile's type as it is): its geometries tell, read once on their own.
  const bool single =
      !OGR_GT_IsSubClassOf(targetType, wkbGeometryCollection) && targetType != wkbUnknown;
  const bool promoted = single && (sourceIsShapefile || input.AnyMulti || input.AnyMultiGeometry());
  if (promoted) targetType = OGR_GT_GetCollection(targetType);
  if (keepZM) targetType = OGR_GT_SetModifier(targetType, hasZ, hasM);
  const bool existing = previous && previous->Held();
  if (existing) previous->CopyTo(stagedPath);
  DatasetPtr target;
  OGRLayer* written =
      createOutputLayer(plan, stagedPath, existing, targetType, request.Output, target);
  OGRFeatureDefn* fields = layer->GetLayerDefn();
  std::vector<int> fieldMap(static_cast<std::size_t>(fields->GetFieldCount()));
  for (int i = 0; i < fields->GetFieldCount(); ++i) fieldMap[static_cast<std::size_t>(i)] = i;
  const bool transaction = target->StartTransaction() == OGRERR_NONE;
  OwnShapefileWriter own(staging, smoothingKind, plan.shapefile);

  SmoothKernel measureKernel;
  std::vector<std::vector<GeoMeasure>> measured;
  // Each output shape is written as soon as it is made, with what its input
  // feature carried, and leaves memory.
  auto finished = [&](int32_t uid, std::unique_ptr<TGIS_Shape> shape) {
    std::optional<OgrFeatureSource> from = input.Take(uid);
    if (!from) return;
    OGRFeature feature(written->GetLayerDefn());
    if (from->attributes) {
      feature.SetFieldsFrom(from->attributes.get(), fieldMap.data(), TRUE);
    } else {
      for (int f = 0; f < fields->GetFieldCount(); ++f) feature.SetFieldNull(f);
    }
    if (!shape) {
      // A record without a shape keeps its place, without geometry; a shape
      // the procedures made nothing of is left out and counted.
      if (!from->NullRecord) {
        ++result.SkippedEmpty;
        return;
      }
      // The table row GDAL writes is paired with a Null record of ours.
      own.Add(GisNullShape(smoothingKind == SmoothingKind::Lines ? ShapeType::Arc
                                                                 : ShapeType::Polygon));
    } else {
      OgrMeasures measures;
      if (keepZM) {
        if (smoothMeasures(measureKernel, *from->shape, from->measures, *shape, smoothingKind,
                           request.Degree, measured) != srOk)
          throw std::logic_error("measure run larger than the smoothed run");
        measures = OgrMeasures{&measured, hasZ, hasM};
        std::vector<GeoMeasure> flat;
        for (const auto& part : measured) flat.insert(flat.end(), part.begin(), part.end());
        shape->SetMeasures(hasZ ? MeasureKind::Z : MeasureKind::M, flat, hasM);
      }
      feature.SetGeometryDirectly(
          OgrFromShape(*shape, smoothingKind, from->multi || promoted, from->origins, measures)
              .release());
      ++result.ShapesWritten;
      result.VerticesOut += shape->GetNumPoints();
      own.Add(std::move(shape));
    }
    if (written->CreateFeature(&feature) != OGRERR_NONE)
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0, gdalCause());
    ++featuresWritten;
  };

  OgrStreamedOutput output;
  OgrProcedureHost host(jobHost);
  SmoothingSettings settings;
  settings.Degree = request.Degree;
  settings.RepairPolygons = !request.Exact;
  settings.Threads = request.Threads;
  settings.MeasureDeviation = request.MeasureDeviation;
  settings.Coverage = request.Coverage;
  // Each shape leaves the output as soon as it is added, for the writer.
  const ShapeFinished shapeFinished = [&](int32_t uid, const TGIS_Shape* shape,
                                          const PolygonRepairResult& repair) {
    result.RingsRepaired += repair.RingsRepaired;
    result.InvalidInputPolygons += repair.InputInvalid ? 1 : 0;
    result.UnrepairedPolygons += repair.Unrepaired ? 1 : 0;
    finished(uid, shape != nullptr ? output.Release(shape->Uid()) : nullptr);
  };
  const SmoothingResult smoothed = smoothingKind == SmoothingKind::Lines
                                       ? linie(input, output, settings, host, shapeFinished)
                                       : poligony(input, output, settings, host, shapeFinished);
  if (request.Coverage)
    (smoothingKind == SmoothingKind::Polygons ? result.BoundaryCrossings : result.LineCrossings) =
        static_cast<int64_t>(smoothed.BoundaryCrossings);
  jobHost.ProgressFinish();
  result.StoppedAtLimit = smoothed.StoppedAtLimit();
  // A source that goes on past its count was not read whole.
  if (!result.StoppedAtLimit) input.CheckEnd();
  result.VerticesIn = input.VerticesIn;
  result.SkippedEmpty += input.SkippedEmpty;
  if (input.Linearised > 0)
    std::fprintf(stderr, "curvista-cli: uwaga: krzywe zamieniono na odcinki w %lld obiektach\n",
                 static_cast<long long>(input.Linearised));
  if (input.OtherKind > 0)
    std::fprintf(stderr,
                 "curvista-cli: uwaga: pominięto %lld obiektów innego rodzaju niż warstwa\n",
                 static_cast<long long>(input.OtherKind));
  if (request.MeasureDeviation) result.MaxDeviation = smoothed.MaxDeviation;

  if (jobHost.StopFlag().load(std::memory_order_relaxed)) throw SmoothingStopped();
  if (transaction && target->CommitTransaction() != OGRERR_NONE)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0, gdalCause());
  CPLErrorReset();
  target.reset();
  if (OgrLastCallFailed())
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0, gdalCause());
  own.Finish(outputSet.MainName());
  verifyWritten(stagedPath, driverName, layerName, featuresWritten, request.Output);
  jobHost.ProgressComplete();
  // Every file GDAL wrote, as it named them, against every file of the
  // input, then one replacement of the output's set.
  OgrReplaceOutput(staging, outputSet, plan.shapefile, inputFiles);
  previous.reset();
  JobDeleteBackups(outputSet.MainName());
  return result;
}

}  // namespace curvista
