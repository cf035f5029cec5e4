#pragma once
// The map view without a picture: owns the layers shown in it (released when
// deleted by name or with the view), keeps them in drawing order, knows the
// code pages and keeps the state of the busy protocol of long layer writes.
// The Qt map view derives from it and overrides Update, FullExtentZoom and
// BusyChanged; the command line uses it as it is.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GisTypes.h"
#include "TGIS_LayerVector.h"
#include "TGIS_ViewerLink.h"

namespace curvista {

class TGIS_Viewer : public TGIS_ViewerLink {
 public:
  TGIS_Viewer() = default;
  ~TGIS_Viewer() override;
  TGIS_Viewer(const TGIS_Viewer&) = delete;
  TGIS_Viewer& operator=(const TGIS_Viewer&) = delete;

  // Takes the layer over, links it to this view and opens it when it is not
  // open yet. Throws 0080 when a layer of the same name (ignoring case) is
  // already shown; the layer is then released and the view is unchanged.
  // An error while opening also leaves the view unchanged. Returns the
  // layer, which stays owned by the view.
  TGIS_LayerVector& Add(std::unique_ptr<TGIS_LayerVector> layer);
  // Removes and releases the layer whose name matches exactly; throws 0081
  // when there is none.
  void Delete(const std::string& name);
  // The layer of that name ignoring case, or null.
  TGIS_LayerVector* Get(std::string_view name) const;
  // Layers in drawing order (first added is drawn first).
  const std::vector<std::unique_ptr<TGIS_LayerVector>>& Items() const { return layers_; }
  bool IsEmpty() const { return layers_.empty(); }

  // Union of the extents of all layers; the empty extent when none.
  GeoExtent FullExtent() const;

  // Repaint and zoom; nothing to draw here.
  virtual void Update() {}
  virtual void FullExtentZoom() {}

  // When set, the owner lets a key (Esc) stop long writes: BusyShake
  // answers InterruptBusy only then.
  bool InterruptByEsc() const { return interruptByEsc_; }
  void SetInterruptByEsc(bool on) { interruptByEsc_ = on; }
  // Asks the running write to stop at its next progress report; a write
  // that begins afterwards starts without the request.
  void InterruptBusy() { busyStop_ = true; }

  // TGIS_ViewerLink.
  bool HasOtherLayerNamed(std::string_view name, const TGIS_LayerAbstract* self) const override;
  int CodePage() const override { return 1250; }
  int OutCodePage() const override { return 1250; }
  void BusyPrepare(const std::string& text) override;
  bool BusyShake(int64_t pos, int64_t total) override;
  void BusyRelease() override;

  // True between BusyPrepare and BusyRelease.
  bool IsBusy() const { return busyDepth_ > 0; }
  // The running write's text and the progress it last reported (empty and
  // 0 outside a write).
  const std::string& BusyText() const { return busyText_; }
  int64_t BusyPosition() const { return busyPos_; }
  int64_t BusyTotal() const { return busyTotal_; }

 protected:
  enum class BusyStep { Began, Progressed, Ended };
  // Called once the state above has taken the step, for the owner to show
  // it; it may call InterruptBusy (a key pressed meanwhile).
  virtual void BusyChanged(BusyStep step) { (void)step; }
  // The layer has left the view and is released right after: whatever the
  // owner keeps about it must go now.
  virtual void LayerDeleted(const TGIS_LayerVector& layer) { (void)layer; }

 private:
  std::vector<std::unique_ptr<TGIS_LayerVector>> layers_;
  bool interruptByEsc_ = false;
  int busyDepth_ = 0;
  bool busyStop_ = false;
  std::string busyText_;
  int64_t busyPos_ = 0;
  int64_t busyTotal_ = 0;
};

// A write's text as the user reads it: the layer names its writes in
// English ("Saving \"x.shp\""), every text the user sees is Polish.
std::string BusyTextInPolish(const std::string& text);

}  // namespace curvista
