#include "OgrSourceLayer.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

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

OgrSourceLayer::~OgrSourceLayer() = default;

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

bool OgrSourceLayer::readNext() {
  CPLErrorReset();
  std::unique_ptr<OGRFeature> feature(layer_.GetNextFeature());
  if (lastCallFailed()) readFailure(source_, read_ + 1, CPLGetLastErrorMsg());
  current_.reset();
  if (!feature) return false;
  const int32_t uid = ++read_;
  if (uid > count_)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, source_, 0,
                         "źródło ma więcej obiektów niż podało (" + std::to_string(count_) +
                             "); plik wynikowy nie został zapisany");
  auto keepRecord = [&] {
    OgrFeatureSource record;
    record.NullRecord = true;
    record.Fid = feature->GetFID();
    if (keepNullRecords_) {
      feature->SetGeometryDirectly(nullptr);
      record.attributes = std::move(feature);
    }
    pending_.emplace(uid, std::move(record));
  };
  OGRGeometry* geometry = feature->GetGeometryRef();
  if (geometry == nullptr || geometry->IsEmpty()) {
    keepRecord();
    return true;
  }
  std::unique_ptr<OGRGeometry> linear;
  if (geometry->hasCurveGeometry()) {
    linear.reset(geometry->getLinearGeometry());
    geometry = linear.get();
    ++Linearised;
  }
  if (kind_ < 0) kind_ = kindOf(geometry->getGeometryType());
  if (kind_ < 0 || kindOf(geometry->getGeometryType()) != kind_) {
    ++OtherKind;
    OgrFeatureSource other;
    other.OtherKind = true;
    other.Fid = feature->GetFID();
    pending_.emplace(uid, std::move(other));
    return true;
  }
  OgrFeatureSource info;
  info.Fid = feature->GetFID();
  info.multi = OGR_GT_IsSubClassOf(wkbFlatten(geometry->getGeometryType()), wkbGeometryCollection);
  AnyMulti = AnyMulti || info.multi;
  std::unique_ptr<TGIS_Shape> shape =
      ShapeFromOgr(*geometry, static_cast<SmoothingKind>(kind_), info.origins,
                   keepZM_ ? &info.measures : nullptr);
  if (!shape) {
    keepRecord();
    return true;
  }
  checkCoordinates(*shape, source_, feature->GetFID());
  // The coverages read the Z and M from the shape itself.
  if (keepZM_) {
    std::vector<GeoMeasure> flat;
    for (const auto& part : info.measures) flat.insert(flat.end(), part.begin(), part.end());
    shape->SetMeasures(MeasureKind::Z, flat, true);
  }
  info.Vertices = shape->GetNumPoints();
  if (keepAttributes_) {
    feature->SetGeometryDirectly(nullptr);
    info.attributes = std::move(feature);
  }
  // The measures are smoothed from the input shape when the output is
  // written.
  if (keepZM_ || KeepInputShapes) info.shape = shape->CreateCopy();
  pending_.emplace(uid, std::move(info));
  if (holdAll_) {
    nextUid_ = uid;
    AddShape(std::move(shape));
  } else {
    current_ = std::move(shape);
  }
  return true;
}

void OgrSourceLayer::ReadAll() {
  holdAll_ = true;
  while (readNext()) {
  }
  if (read_ < count_) CheckEnd();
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
  CPLErrorReset();
  std::unique_ptr<OGRFeature> extra(layer_.GetNextFeature());
  if (lastCallFailed()) readFailure(source_, read_ + 1, CPLGetLastErrorMsg());
  if (extra)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, source_, 0,
                         "źródło ma więcej obiektów niż podało (" + std::to_string(count_) +
                             "); plik wynikowy nie został zapisany");
}

}  // namespace curvista
