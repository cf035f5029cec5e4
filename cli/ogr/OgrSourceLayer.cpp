#include "OgrSourceLayer.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <pthread.h>

#include <exception>
#include <utility>

#include "EGIS_Exception.h"
#include "GisShapeRules.h"
#include "PrepareSmoothingOutput.h"

namespace curvista {

namespace {

bool isLineType(OGRwkbGeometryType type) {
  const OGRwkbGeometryType flat = wkbFlatten(type);
  return OGR_GT_IsSubClassOf(flat, wkbCurve) || OGR_GT_IsSubClassOf(flat, wkbMultiCurve);
}

bool isPolygonType(OGRwkbGeometryType type) {
  const OGRwkbGeometryType flat = wkbFlatten(type);
  return OGR_GT_IsSubClassOf(flat, wkbCurvePolygon) || OGR_GT_IsSubClassOf(flat, wkbMultiSurface);
}

int kindOf(OGRwkbGeometryType type) {
  return OgrKindOf(static_cast<int>(type));
}

bool lastCallFailed() {
  return OgrLastCallFailed();
}

// A failure GDAL reported while reading a feature: the source is broken
// (cut short, damaged pages, a dropped connection), and what was read so
// far is not the layer.
[[noreturn]] void readFailure(const std::string& source, int64_t featureNumber,
                              const std::string& cause) {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, source, 0,
                       "nie można odczytać obiektu nr " + std::to_string(featureNumber) +
                           (cause.empty() ? std::string() : ": " + cause) +
                           "; plik wynikowy nie został zapisany");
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

}  // namespace

void OgrDatasetCloser::operator()(GDALDataset* dataset) const {
  GDALClose(dataset);
}

int OgrKindOf(int wkbType) {
  const auto type = static_cast<OGRwkbGeometryType>(wkbType);
  if (isLineType(type)) return static_cast<int>(SmoothingKind::Lines);
  if (isPolygonType(type)) return static_cast<int>(SmoothingKind::Polygons);
  return -1;
}

std::string OgrLastCause() {
  const char* text = CPLGetLastErrorMsg();
  return text != nullptr && *text != '\0' ? std::string(": ") + text : std::string();
}

bool OgrLastCallFailed() {
  const CPLErr type = CPLGetLastErrorType();
  return type == CE_Failure || type == CE_Fatal;
}

OgrSourceLayer::OgrSourceLayer(OGRLayer& layer, std::string sourceName, int kind, bool keepZM,
                               bool keepAttributes, bool keepNullRecords)
    : layer_(layer),
      source_(std::move(sourceName)),
      kind_(kind),
      keepZM_(keepZM),
      keepAttributes_(keepAttributes),
      keepNullRecords_(keepNullRecords) {
  CPLErrorReset();
  const GIntBig count = layer_.GetFeatureCount(TRUE);
  if (count < 0 || lastCallFailed())
    readFailure(source_, 1, std::string("nie można policzyć obiektów: ") + CPLGetLastErrorMsg());
  if (count > INT32_MAX - 1)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, source_, 0,
                         "zbyt wiele obiektów: " + std::to_string(count));
  count_ = static_cast<int32_t>(count);
  layer_.ResetReading();
}

OgrSourceLayer::~OgrSourceLayer() {
  stopReading();
}

int OgrSourceLayer::Kind() {
  if (kind_ >= 0 || read_ > 0) return kind_;
  // A layer of any type takes its kind from its first line or polygon.
  for (;;) {
    CPLErrorReset();
    std::unique_ptr<OGRFeature> feature(layer_.GetNextFeature());
    if (lastCallFailed()) readFailure(source_, 1, CPLGetLastErrorMsg());
    if (!feature) break;
    const OGRGeometry* geometry = feature->GetGeometryRef();
    if (geometry != nullptr && !geometry->IsEmpty()) {
      kind_ = kindOf(geometry->getGeometryType());
      if (kind_ >= 0) break;
    }
  }
  layer_.ResetReading();
  return kind_;
}

bool OgrSourceLayer::AnyMultiGeometry() {
  // Only before the procedures' reading began, or once it ended.
  stopReading();
  std::vector<std::string> names;
  OGRFeatureDefn* fields = layer_.GetLayerDefn();
  for (int i = 0; i < fields->GetFieldCount(); ++i)
    names.emplace_back(fields->GetFieldDefn(i)->GetNameRef());
  names.emplace_back("OGR_STYLE");
  std::vector<const char*> ignored;
  for (const std::string& name : names) ignored.push_back(name.c_str());
  ignored.push_back(nullptr);
  layer_.SetIgnoredFields(ignored.data());
  bool multi = false;
  int64_t number = 0;
  layer_.ResetReading();
  for (;;) {
    CPLErrorReset();
    std::unique_ptr<OGRFeature> feature(layer_.GetNextFeature());
    if (lastCallFailed()) {
      layer_.SetIgnoredFields(nullptr);
      readFailure(source_, number + 1, CPLGetLastErrorMsg());
    }
    if (!feature) break;
    ++number;
    const OGRGeometry* geometry = feature->GetGeometryRef();
    if (geometry != nullptr &&
        OGR_GT_IsSubClassOf(wkbFlatten(geometry->getGeometryType()), wkbGeometryCollection)) {
      multi = true;
      break;
    }
  }
  layer_.SetIgnoredFields(nullptr);
  layer_.ResetReading();
  return multi;
}

// One feature as the reading thread decoded it, or the end of the source
// (uid 0), a feature past the count, or what failed.
struct OgrSourceLayer::Decoded {
  int32_t uid = 0;
  bool beyondCount = false;
  std::exception_ptr error;
  std::unique_ptr<TGIS_Shape> shape;  // null: a gap
  OgrFeatureSource info;
  bool linearised = false;
};

namespace {

// What a decoded feature holds while it waits, roughly, in bytes.
int64_t weightOf(const TGIS_Shape* shape, bool attributes) {
  const int64_t points = shape != nullptr ? shape->GetNumPoints() : 0;
  return 256 + points * 16 * 2 + (attributes ? 512 : 0);
}

// Decoded features on their way to the procedures: enough to keep the
// reading thread ahead of them, little beside a large layer.
constexpr int64_t readAheadBytes = int64_t{4} << 20;

}  // namespace

OgrSourceLayer::Decoded OgrSourceLayer::decode(int32_t uid, std::unique_ptr<OGRFeature> feature) {
  Decoded out;
  out.uid = uid;
  out.info.Fid = feature->GetFID();
  auto keepRecord = [&] {
    out.info.NullRecord = true;
    if (keepNullRecords_) {
      feature->SetGeometryDirectly(nullptr);
      out.info.attributes = std::move(feature);
    }
  };
  OGRGeometry* geometry = feature->GetGeometryRef();
  if (geometry == nullptr || geometry->IsEmpty()) {
    keepRecord();
    return out;
  }
  std::unique_ptr<OGRGeometry> linear;
  if (geometry->hasCurveGeometry()) {
    linear.reset(geometry->getLinearGeometry());
    geometry = linear.get();
    out.linearised = true;
  }
  if (kind_ < 0 || kindOf(geometry->getGeometryType()) != kind_) {
    out.info.OtherKind = true;
    return out;
  }
  out.info.multi =
      OGR_GT_IsSubClassOf(wkbFlatten(geometry->getGeometryType()), wkbGeometryCollection);
  std::unique_ptr<TGIS_Shape> shape =
      ShapeFromOgr(*geometry, static_cast<SmoothingKind>(kind_), out.info.origins,
                   keepZM_ ? &out.info.measures : nullptr);
  if (!shape) {
    keepRecord();
    return out;
  }
  checkCoordinates(*shape, source_, feature->GetFID());
  // The coverages read the Z and M from the shape itself.
  if (keepZM_) {
    std::vector<GeoMeasure> flat;
    for (const auto& part : out.info.measures) flat.insert(flat.end(), part.begin(), part.end());
    shape->SetMeasures(MeasureKind::Z, flat, true);
  }
  out.info.Vertices = shape->GetNumPoints();
  if (keepAttributes_) {
    feature->SetGeometryDirectly(nullptr);
    out.info.attributes = std::move(feature);
  }
  // The measures are smoothed from the input shape when the output is
  // written.
  if (keepZM_ || KeepInputShapes) out.info.shape = shape->CreateCopy();
  out.shape = std::move(shape);
  return out;
}

// GDAL's reading and decoding run on a thread of their own beside the
// procedures, one feature after another in the source's order, past the
// count by one feature (which must not be there).
void OgrSourceLayer::readLoop() {
  pthread_setname_np(pthread_self(), "curvista-read");
  for (int32_t uid = 1;; ++uid) {
    Decoded item;
    try {
      CPLErrorReset();
      std::unique_ptr<OGRFeature> feature(layer_.GetNextFeature());
      if (lastCallFailed()) readFailure(source_, uid, CPLGetLastErrorMsg());
      if (feature && uid > count_) {
        item.beyondCount = true;
      } else if (feature) {
        item = decode(uid, std::move(feature));
      }
    } catch (...) {
      item = Decoded{};
      item.error = std::current_exception();
    }
    const bool last = item.uid == 0;
    const int64_t weight = weightOf(item.shape.get(), item.info.attributes != nullptr);
    if (!reading_->Push(std::move(item), weight) || last) break;
  }
  reading_->Finish();
}

void OgrSourceLayer::stopReading() {
  if (!reader_.joinable()) return;
  reading_->Close();
  reader_.join();
}

bool OgrSourceLayer::readNext() {
  current_.reset();
  if (!reading_) {
    reading_ = std::make_unique<OgrHandOff<Decoded>>(readAheadBytes);
    reader_ = std::thread([this] { readLoop(); });
  }
  std::optional<Decoded> item = reading_->Pop();
  if (!item || (item->uid == 0 && !item->beyondCount && !item->error)) return false;
  if (item->error) std::rethrow_exception(item->error);
  if (item->beyondCount)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, source_, 0,
                         "źródło ma więcej obiektów niż podało (" + std::to_string(count_) +
                             "); plik wynikowy nie został zapisany");
  const int32_t uid = read_ = item->uid;
  Linearised += item->linearised ? 1 : 0;
  OtherKind += item->info.OtherKind ? 1 : 0;
  AnyMulti = AnyMulti || item->info.multi;
  pending_.emplace(uid, std::move(item->info));
  if (!item->shape) return true;
  if (holdAll_) {
    nextUid_ = uid;
    AddShape(std::move(item->shape));
  } else {
    current_ = std::move(item->shape);
  }
  return true;
}

void OgrSourceLayer::ReadAll() {
  holdAll_ = true;
  while (readNext()) {
  }
  if (read_ < count_) CheckEnd();
  // Read to its end: the source layer is free for a pass of its own.
  stopReading();
}

TGIS_Shape* OgrSourceLayer::GetShape(int32_t uid) {
  if (holdAll_) return TGIS_LayerVector::GetShape(uid);
  if (uid <= read_) return uid == read_ ? current_.get() : nullptr;
  while (read_ < uid) {
    if (!readNext()) CheckEnd();
  }
  return current_.get();
}

const OgrFeatureSource* OgrSourceLayer::Peek(int32_t uid) const {
  const auto it = pending_.find(uid);
  return it == pending_.end() ? nullptr : &it->second;
}

std::optional<OgrFeatureSource> OgrSourceLayer::Take(int32_t uid) {
  const auto it = pending_.find(uid);
  if (it == pending_.end()) return std::nullopt;
  OgrFeatureSource taken = std::move(it->second);
  pending_.erase(pending_.begin(), std::next(it));
  return taken;
}

void OgrSourceLayer::CheckEnd() {
  if (read_ < count_)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, source_, 0,
                         "źródło kończy się po obiekcie nr " + std::to_string(read_) +
                             ", a podało " + std::to_string(count_) +
                             " obiektów; plik wynikowy nie został zapisany");
  if (holdAll_) return;
  // The item after the last counted feature is the end, or the error of a
  // source that goes on or fails there.
  readNext();
}

}  // namespace curvista
