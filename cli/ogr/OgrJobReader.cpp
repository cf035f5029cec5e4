/*
 * Opens a vector source through GDAL, settles on one layer and answers what the job and the writer
 * ask about it. The constructor works only from the declared layer type and the file list, and
 * refuses what it can at that point. Features come through one source layer, which source() builds
 * on first use from the kind and the flags known by then, so those must be set earlier. Later
 * calls look features up there by uid, and End closes the run with its check and notes.
 */
#include "OgrJobReader.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "EGIS_Exception.h"
#include "JobRun.h"
#include "OgrRules.h"

namespace curvista {

namespace {

// A name that matches no layer falls through to the errors below, which list the layers there are.
// Without a name, only a source with exactly one layer is accepted.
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

}  // namespace

OgrJobReader::OgrJobReader(const OgrJobRequest& request)
    : name_(request.Input), keepAttributes_(request.KeepAttributes) {
  OgrRefuseSpecialSource(request.Input);
  dataset_.reset(static_cast<GDALDataset*>(GDALOpenEx(
      request.Input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
  if (!dataset_)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTOPENED, {}, 0,
                         request.Input + OgrLastCause());
  {
    char** files = dataset_->GetFileList();
    for (char** f = files; f != nullptr && *f != nullptr; ++f) files_.emplace_back(*f);
    CSLDestroy(files);
    // A GeoPackage's sidecars belong to it as much as its main file.
    const std::size_t count = files_.size();
    // The count is taken beforehand because the loop appends to the list it walks. One file a.gpkg
    // ends as four entries, the last three a.gpkg-wal, a.gpkg-shm and a.gpkg-journal, whether or
    // not they exist.
    for (std::size_t i = 0; i < count; ++i)
      for (const char* sidecar : {"-wal", "-shm", "-journal"})
        files_.push_back(files_[i] + sidecar);
  }
  layer_ = pickLayer(*dataset_, request);
  layerName_ = layer_->GetName();
  sourceIsShapefile_ =
      EQUAL(dataset_->GetDriver() ? dataset_->GetDriver()->GetDescription() : "", "ESRI Shapefile");
  layerType_ = layer_->GetGeomType();
  kind_ = OgrKindOf(layerType_);
  const bool anyType =
      wkbFlatten(layerType_) == wkbUnknown || wkbFlatten(layerType_) == wkbGeometryCollection;
  // A layer of unknown or collection type passes with kind_ still -1; Kind() settles it later from
  // the features.
  if (kind_ < 0 && !anyType)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, layerName_);
  hasZ_ = OGR_GT_HasZ(layerType_) != 0;
  hasM_ = OGR_GT_HasM(layerType_) != 0;
  keepZM_ = request.KeepZM && (hasZ_ || hasM_);
  if ((hasZ_ || hasM_) && !request.KeepZM)
    std::fprintf(stderr, "%s\n", CliZMDroppedNote(layerName_).c_str());
}

// Members are destroyed in reverse order of declaration, so source_ goes before dataset_, which
// owns the layer it reads.
OgrJobReader::~OgrJobReader() = default;

OgrSourceLayer& OgrJobReader::source() {
  // Counting the features may read the whole source: only once it is
  // needed, after the output's checks.
  if (!source_) {
    source_ = std::make_unique<OgrSourceLayer>(*layer_, name_, kind_, keepZM_, keepAttributes_,
                                               keepAttributes_);
    // Copied once, when the layer is built: KeepInputShapes() has no effect after the first call
    // of source().
    source_->KeepInputShapes = keepInputShapes_;
  }
  return *source_;
}

SmoothingKind OgrJobReader::Kind() {
  if (kind_ < 0) kind_ = source().Kind();
  if (kind_ < 0) throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, layerName_);
  return static_cast<SmoothingKind>(kind_);
}

void OgrJobReader::Prepare(JobHost&, bool whole) {
  // The shared boundaries need the whole layer at once.
  if (whole) source().ReadAll();
}

TGIS_LayerVector& OgrJobReader::Layer() {
  return source();
}

// The Z and M flags go on last, since flattening strips them: a CurvePolygon with Z becomes
// Polygon, then Polygon with Z if kept.
OGRwkbGeometryType OgrJobReader::DeclaredType() const {
  OGRwkbGeometryType type = wkbFlatten(layerType_);
  if (OGR_GT_IsNonLinear(type)) type = OGR_GT_GetLinear(type);
  if (keepZM_) type = OGR_GT_SetModifier(type, hasZ_, hasM_);
  return type;
}

int64_t OgrJobReader::SourceBytes() const {
  int64_t bytes = 0;
  for (const std::string& file : files_) {
    struct stat st {};
    // Names that cannot be examined, such as absent sidecars, add nothing.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes += st.st_size;
  }
  return bytes;
}

bool OgrJobReader::MayHoldMulti() {
  // Cheapest test first: a shapefile is answered without building the source layer, and the pass
  // over geometries runs last.
  return sourceIsShapefile_ || source().AnyMulti || source().AnyMultiGeometry();
}

JobRecord OgrJobReader::Finished(int32_t uid) {
  JobRecord record;
  if (const OgrFeatureSource* feature = source().Peek(uid)) {
    record.Vertices = feature->Vertices;
    record.Read = true;
    record.Elsewhere = feature->OtherKind;
  }
  return record;
}

int64_t OgrJobReader::FeatureId(int32_t uid) {
  const OgrFeatureSource* feature = source().Peek(uid);
  if (feature == nullptr) return uid;
  // A shapefile's Fid 0 is reported as record 1.
  return sourceIsShapefile_ ? feature->Fid + 1 : feature->Fid;
}

// The pointer is borrowed from the feature's entry and must not outlive it.
const TGIS_Shape* OgrJobReader::InputShape(int32_t uid) {
  const OgrFeatureSource* feature = source().Peek(uid);
  return feature != nullptr ? feature->shape.get() : nullptr;
}

void OgrJobReader::End(JobHost& host, bool stoppedAtLimit) {
  OgrSourceLayer& input = source();
  // A source that goes on past its count was not read whole.
  if (!stoppedAtLimit) input.CheckEnd();
  if (input.Linearised > 0)
    host.ShowMessage("uwaga: krzywe zamieniono na odcinki w " + std::to_string(input.Linearised) +
                     " obiektach");
  if (input.OtherKind > 0)
    host.ShowMessage("uwaga: pominięto " + std::to_string(input.OtherKind) +
                     " obiektów innego rodzaju niż warstwa");
}

}  // namespace curvista
