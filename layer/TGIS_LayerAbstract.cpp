#include "TGIS_LayerAbstract.h"

#include <cmath>

#include "EGIS_Exception.h"

namespace curvista {

namespace {

bool boundIsSane(double v) {
  return GisIsSaneCoordinate(v);
}

}  // namespace

void TGIS_LayerAbstract::SetName(const std::string& name) {
  if (name == name_) return;
  if (viewer_ != nullptr && viewer_->HasOtherLayerNamed(name, this)) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYEREXIST, name);
  }
  name_ = name;
}

void TGIS_LayerAbstract::SetExtent(const GeoExtent& extent) {
  if (extent == extent_) return;
  extent_ = extent;
  if (viewer_ != nullptr) viewer_->LayerExtentChanged(this);
}

void TGIS_LayerAbstract::Open() {
  if (opened_) return;
  OpenStorage();
  const GeoExtent& e = extent_;
  // A bound beyond 1e100 (or NaN) comes from a damaged header or world file;
  // drawing or zooming to it would be meaningless.
  if (!e.IsEmpty() &&
      !(boundIsSane(e.XMin) && boundIsSane(e.YMin) && boundIsSane(e.XMax) && boundIsSane(e.YMax))) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERBADEXTENT, name_);
  }
  opened_ = true;
}

void TGIS_LayerAbstract::SaveAll() {
  if (modified_) SaveData();
}

}  // namespace curvista
