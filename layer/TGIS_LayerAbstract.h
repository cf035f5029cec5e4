#pragma once
// Name, path, extent, rendering parameters, map-view link and the
// open/save protocol common to every layer. The map view is not owned.

#include <string>
#include <string_view>

#include "GisTypes.h"
#include "TGIS_Params.h"
#include "TGIS_ViewerLink.h"

namespace curvista {

class TGIS_LayerAbstract {
 public:
  TGIS_LayerAbstract() = default;
  virtual ~TGIS_LayerAbstract() = default;
  TGIS_LayerAbstract(const TGIS_LayerAbstract&) = delete;
  TGIS_LayerAbstract& operator=(const TGIS_LayerAbstract&) = delete;

  const std::string& Name() const { return name_; }
  // Throws 0080 when the attached view already holds another layer of that
  // name (ignoring case); the name stays unchanged then.
  void SetName(const std::string& name);
  const std::string& Path() const { return path_; }
  void SetPath(const std::string& path) { path_ = path; }

  const GeoExtent& Extent() const { return extent_; }
  // A different value also tells the attached view.
  virtual void SetExtent(const GeoExtent& extent);

  // The map view this layer is shown in (null when none). Not owned.
  TGIS_ViewerLink* Viewer() const { return viewer_; }
  void SetViewer(TGIS_ViewerLink* viewer) { viewer_ = viewer; }

  TGIS_Params& Params() { return params_; }
  const TGIS_Params& Params() const { return params_; }

  // Opens the storage once (the map view calls it when the layer is added).
  // Throws 0082 when the resulting extent is not empty and a bound is NaN or
  // beyond 1e100 in magnitude; the layer stays closed then.
  void Open();
  bool IsOpened() const { return opened_; }

  virtual void SaveData() = 0;
  // Writes the data when the layer is modified.
  virtual void SaveAll();
  virtual bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 protected:
  // Reads the storage; the base has none.
  virtual void OpenStorage() {}
  void setOpened(bool opened) { opened_ = opened; }
  // Assigns without telling the view (a storage filling in its header box).
  void setExtentQuietly(const GeoExtent& extent) { extent_ = extent; }

 private:
  std::string name_;
  std::string path_;
  GeoExtent extent_ = GisNoWorld();
  TGIS_ViewerLink* viewer_ = nullptr;
  TGIS_Params params_;
  bool modified_ = false;
  bool opened_ = false;
};

}  // namespace curvista
