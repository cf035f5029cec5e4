#include "OgrJob.h"

#include <dirent.h>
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
#include <memory>
#include <stdexcept>
#include <vector>

#include "EGIS_Exception.h"
#include "MeasureSmoothing.h"
#include "OgrGeometry.h"
#include "OgrRules.h"
#include "ParallelSmoothing.h"
#include "SmoothedText.h"
#include "SmoothingHost.h"
#include "SmoothingJob.h"
#include "TGIS_LayerVector.h"

namespace curvista {

namespace {

// The smoothing's share of the progress, the writing's the rest.
constexpr double smoothingShare = 0.8;

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string gdalCause() {
  const char* text = CPLGetLastErrorMsg();
  return text != nullptr && *text != '\0' ? std::string(": ") + text : std::string();
}

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

bool isLineType(OGRwkbGeometryType type) {
  const OGRwkbGeometryType flat = wkbFlatten(type);
  return OGR_GT_IsSubClassOf(flat, wkbCurve) || OGR_GT_IsSubClassOf(flat, wkbMultiCurve);
}

bool isPolygonType(OGRwkbGeometryType type) {
  const OGRwkbGeometryType flat = wkbFlatten(type);
  return OGR_GT_IsSubClassOf(flat, wkbCurvePolygon) || OGR_GT_IsSubClassOf(flat, wkbMultiSurface);
}

// -1: neither lines nor polygons.
int kindOf(OGRwkbGeometryType type) {
  if (isLineType(type)) return static_cast<int>(SmoothingKind::Lines);
  if (isPolygonType(type)) return static_cast<int>(SmoothingKind::Polygons);
  return -1;
}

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

void checkCoordinates(const TGIS_Shape& shape, const std::string& source, GIntBig fid) {
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    for (int32_t i = 0; i < shape.GetPartSize(part); ++i) {
      const GeoPoint p = shape.GetPoint(part, i);
      // The smoothing's squared distances must not overflow, as for a
      // shapefile's records.
      if (!GisIsSaneCoordinate(p.X) || !GisIsSaneCoordinate(p.Y))
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, source, 0,
                             "obiekt FID " + std::to_string(fid) +
                                 ": współrzędna nieskończona, nieokreślona lub większa niż 1e100");
    }
  }
}

// The procedures' host between two layers in memory: a progress line, and
// after every input shape the uid of the input each new output shape
// comes from (the procedures add a shape before they advance the gauge).
class OgrProcedureHost final : public SmoothingHost {
 public:
  OgrProcedureHost(TGIS_LayerVector& input, TGIS_LayerVector& output, int degree, OgrJobHost& job,
                   bool repair)
      : input_(input), output_(output), degree_(degree), job_(job), repair_(repair) {}

  TGIS_LayerVector& InputLayer() override { return input_; }
  TGIS_LayerVector& OutputLayer() override { return output_; }
  int SmoothingDegree() const override { return degree_; }
  // The only thing that can be pending is a request to stop (SIGTERM).
  void ProcessMessages() override {
    if (job_.StopFlag().load(std::memory_order_relaxed)) throw OgrJobStopped();
  }
  const std::atomic<bool>* PendingMessages() const override { return &job_.StopFlag(); }
  void ShowMessage(const std::string& text) override {
    job_.ProgressFinish();
    std::fprintf(stderr, "curvista-cli: %s\n", text.c_str());
  }
  void GaugeSetup(int min, int max, int position) override {
    total_ = max - min;
    done_ = position - min;
    job_.ProgressStart("Wygładzanie", total_, 0.0, smoothingShare);
  }
  void GaugeAdvance() override {
    ++done_;
    const int32_t last = output_.GetLastUid();
    if (last > lastOutput_) {
      lastOutput_ = last;
      SourceOfOutput.push_back(static_cast<int32_t>(done_));
    }
    job_.ProgressUpdate(done_, total_);
  }
  void UpdateView() override {}
  bool RepairPolygons() const override { return repair_; }
  void PolygonRepaired(const PolygonRepairResult& repair) override {
    RingsRepaired += repair.RingsRepaired;
  }

  std::vector<int32_t> SourceOfOutput;  // input uid of output uid i + 1
  int64_t RingsRepaired = 0;

 private:
  TGIS_LayerVector& input_;
  TGIS_LayerVector& output_;
  const int degree_;
  OgrJobHost& job_;
  int64_t total_ = 0;
  int64_t done_ = 0;
  int32_t lastOutput_ = 0;
  const bool repair_;
};

// What the writer needs of an input shape besides its geometry.
struct ShapeSource {
  std::vector<OgrRingOrigin> origins;
  bool multi = false;
  std::vector<std::vector<GeoMeasure>> measures;  // per part, with Z/M kept
  std::unique_ptr<OGRFeature> attributes;         // with --keep-attributes only
};

// A folder of this run's own beside the output, made new (mkdtemp), where
// the output is written before it is moved into place. Removed with what
// is left in it however the run ends.
class StagingFolder {
 public:
  explicit StagingFolder(const std::string& output) {
    std::string pattern = folderOf(output) + "/." + fileNameOf(output) + ".curvista-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, pattern, errno, std::strerror(errno));
    path_ = name.data();
  }
  ~StagingFolder() {
    for (const std::string& entry : Entries()) unlink((path_ + "/" + entry).c_str());
    rmdir(path_.c_str());
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::string& Path() const { return path_; }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// Moves every file the driver wrote into the output's folder. Without
// overwrite an existing name is never replaced: the files already moved
// go back and the run fails.
void moveIntoPlace(const StagingFolder& staging, const std::string& output, bool overwrite) {
  const std::string folder = folderOf(output);
  std::vector<std::string> moved;
  for (const std::string& entry : staging.Entries()) {
    const std::string from = staging.Path() + "/" + entry;
    const std::string to = folder + "/" + entry;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), overwrite ? 0 : RENAME_NOREPLACE) ==
        0) {
      moved.push_back(entry);
      continue;
    }
    const int err = errno;
    for (const std::string& back : moved)
      renameat2(AT_FDCWD, (folder + "/" + back).c_str(), AT_FDCWD,
                (staging.Path() + "/" + back).c_str(), RENAME_NOREPLACE);
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, to, err, std::strerror(err));
  }
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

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

OgrJobResult RunOgrJob(const OgrJobRequest& request, OgrJobHost& jobHost) {
  GDALAllRegister();
  std::string error;
  const std::string driverName = OgrOutputDriver(request.Output, request.Driver, error);
  if (driverName.empty()) throw std::runtime_error(error);
  if (sameFile(request.Input, request.Output)) throw std::runtime_error(JobSameNameMessage);
  if (!request.Overwrite) {
    for (const std::string& name : outputNames(request.Output, driverName)) {
      struct stat st {};
      if (lstat(name.c_str(), &st) == 0) {
        std::string text =
            "plik wynikowy " + name + " już istnieje; użyj --overwrite, aby go zastąpić";
        if (driverName == "GPKG")
          text +=
              " (w całości: dopisywanie warstwy do istniejącego pliku GeoPackage nie jest "
              "obsługiwane)";
        throw std::runtime_error(text);
      }
    }
  }

  DatasetPtr source(static_cast<GDALDataset*>(GDALOpenEx(
      request.Input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
  if (!source)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTOPENED, {}, 0, request.Input + gdalCause());
  OGRLayer* layer = pickLayer(*source, request);
  const std::string layerName = layer->GetName();
  const OGRwkbGeometryType layerType = layer->GetGeomType();
  int kind = kindOf(layerType);
  const bool anyType =
      wkbFlatten(layerType) == wkbUnknown || wkbFlatten(layerType) == wkbGeometryCollection;
  if (kind < 0 && !anyType)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, layerName);
  const bool hasZ = OGR_GT_HasZ(layerType) != 0;
  const bool hasM = OGR_GT_HasM(layerType) != 0;
  const bool keepZM = request.KeepZM && (hasZ || hasM);
  if ((hasZ || hasM) && !request.KeepZM)
    std::fprintf(stderr, "%s\n", CliZMDroppedNote(layerName).c_str());

  OgrJobResult result;
  TGIS_LayerVector input;
  std::vector<ShapeSource> sources;
  int64_t linearised = 0;
  bool anyMulti = false;
  int64_t otherKind = 0;
  for (auto& feature : *layer) {
    OGRGeometry* geometry = feature->GetGeometryRef();
    if (geometry == nullptr || geometry->IsEmpty()) {
      ++result.SkippedEmpty;
      continue;
    }
    std::unique_ptr<OGRGeometry> linear;
    if (geometry->hasCurveGeometry()) {
      linear.reset(geometry->getLinearGeometry());
      geometry = linear.get();
      ++linearised;
    }
    // A layer of any type takes its kind from its first line or polygon.
    if (kind < 0) kind = kindOf(geometry->getGeometryType());
    if (kind < 0 || kindOf(geometry->getGeometryType()) != kind) {
      ++otherKind;
      continue;
    }
    ShapeSource shapeSource;
    shapeSource.multi =
        OGR_GT_IsSubClassOf(wkbFlatten(geometry->getGeometryType()), wkbGeometryCollection);
    anyMulti = anyMulti || shapeSource.multi;
    std::unique_ptr<TGIS_Shape> shape =
        ShapeFromOgr(*geometry, static_cast<SmoothingKind>(kind), shapeSource.origins,
                     keepZM ? &shapeSource.measures : nullptr);
    if (!shape) {
      ++result.SkippedEmpty;
      continue;
    }
    checkCoordinates(*shape, request.Input, feature->GetFID());
    result.VerticesIn += shape->GetNumPoints();
    input.AddShape(std::move(shape));
    if (request.KeepAttributes) {
      feature->SetGeometryDirectly(nullptr);
      shapeSource.attributes.reset(feature.release());
    }
    sources.push_back(std::move(shapeSource));
  }
  if (kind < 0) throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, layerName);
  if (linearised > 0)
    std::fprintf(stderr, "curvista-cli: uwaga: krzywe zamieniono na odcinki w %lld obiektach\n",
                 static_cast<long long>(linearised));
  if (otherKind > 0)
    std::fprintf(stderr,
                 "curvista-cli: uwaga: pominięto %lld obiektów innego rodzaju niż warstwa\n",
                 static_cast<long long>(otherKind));

  const SmoothingKind smoothingKind = static_cast<SmoothingKind>(kind);
  TGIS_LayerVector output;
  OgrProcedureHost host(input, output, request.Degree, jobHost, !request.Exact);
  const SmoothResult smoothed = smoothingKind == SmoothingKind::Lines
                                    ? linieParallel(host, request.Threads)
                                    : poligonyParallel(host, request.Threads);
  jobHost.ProgressFinish();
  result.StoppedAtLimit = smoothed == srTooManyVertices;
  result.RingsRepaired = host.RingsRepaired;

  StagingFolder staging(request.Output);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
  const std::string stagedPath = staging.Path() + "/" + fileNameOf(request.Output);
  {
    DatasetPtr target(driver->Create(stagedPath.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!target)
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0, gdalCause());
    OGRwkbGeometryType targetType = wkbFlatten(layerType);
    if (OGR_GT_IsNonLinear(targetType)) targetType = OGR_GT_GetLinear(targetType);
    // A shapefile layer says Polygon and yet holds multi-polygons: the
    // output says what it holds.
    const bool promoted = anyMulti && !OGR_GT_IsSubClassOf(targetType, wkbGeometryCollection) &&
                          targetType != wkbUnknown;
    if (promoted) targetType = OGR_GT_GetCollection(targetType);
    if (keepZM) targetType = OGR_GT_SetModifier(targetType, hasZ, hasM);
    OGRLayer* written =
        target->CreateLayer(layerName.c_str(), layer->GetSpatialRef(), targetType, nullptr);
    if (written == nullptr)
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0, gdalCause());
    OGRFeatureDefn* fields = layer->GetLayerDefn();
    for (int i = 0; i < fields->GetFieldCount(); ++i) {
      if (written->CreateField(fields->GetFieldDefn(i), TRUE) != OGRERR_NONE)
        throw EGIS_Exception(
            GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0,
            std::string("pole ") + fields->GetFieldDefn(i)->GetNameRef() + gdalCause());
    }
    std::vector<int> fieldMap(static_cast<std::size_t>(fields->GetFieldCount()));
    for (int i = 0; i < fields->GetFieldCount(); ++i) fieldMap[static_cast<std::size_t>(i)] = i;

    SmoothKernel measureKernel;
    std::vector<std::vector<GeoMeasure>> measured;
    const bool transaction = target->StartTransaction() == OGRERR_NONE;
    const auto count = static_cast<int64_t>(host.SourceOfOutput.size());
    jobHost.ProgressStart("Zapis", count, smoothingShare, 1.0);
    for (int64_t i = 0; i < count; ++i) {
      if (jobHost.StopFlag().load(std::memory_order_relaxed)) throw OgrJobStopped();
      const TGIS_Shape* shape = output.GetShape(static_cast<int32_t>(i + 1));
      if (shape == nullptr) continue;
      const ShapeSource& from =
          sources[static_cast<std::size_t>(host.SourceOfOutput[static_cast<std::size_t>(i)] - 1)];
      const int32_t sourceUid = host.SourceOfOutput[static_cast<std::size_t>(i)];
      OgrMeasures measures;
      if (keepZM) {
        if (smoothMeasures(measureKernel, *input.GetShape(sourceUid), from.measures, *shape,
                           smoothingKind, request.Degree, measured) != srOk)
          throw std::logic_error("measure run larger than the smoothed run");
        measures = OgrMeasures{&measured, hasZ, hasM};
      }
      OGRFeature feature(written->GetLayerDefn());
      feature.SetGeometryDirectly(
          OgrFromShape(*shape, smoothingKind, from.multi || promoted, from.origins, measures)
              .release());
      if (from.attributes) {
        feature.SetFieldsFrom(from.attributes.get(), fieldMap.data(), TRUE);
      } else {
        for (int f = 0; f < fields->GetFieldCount(); ++f) feature.SetFieldNull(f);
      }
      if (written->CreateFeature(&feature) != OGRERR_NONE)
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0, gdalCause());
      ++result.ShapesWritten;
      result.VerticesOut += shape->GetNumPoints();
      jobHost.ProgressUpdate(i + 1, count);
    }
    if (transaction && target->CommitTransaction() != OGRERR_NONE)
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0, gdalCause());
    CPLErrorReset();
    target.reset();
    if (CPLGetLastErrorType() == CE_Failure)
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, request.Output, 0, gdalCause());
    jobHost.ProgressComplete();
  }
  moveIntoPlace(staging, request.Output, request.Overwrite);
  return result;
}

}  // namespace curvista
