#pragma once
// All a layer knows of the map view it is shown in. The view implements it;
// a layer only keeps a non-owning pointer and never frees the view.

#include <cstdint>
#include <string>
#include <string_view>

namespace curvista {

class TGIS_LayerAbstract;

class TGIS_ViewerLink {
 public:
  virtual ~TGIS_ViewerLink() = default;

  // True when the view holds a layer other than `self` whose name equals
  // `name` ignoring case; SetName refuses such a name.
  virtual bool HasOtherLayerNamed(std::string_view name, const TGIS_LayerAbstract* self) const = 0;

  // Code page of stored text and of text in memory; 0 means "the system's".
  virtual int CodePage() const { return 0; }
  virtual int OutCodePage() const { return 0; }

  // A long operation (a file write) reports through these three.
  virtual void BusyPrepare(const std::string& text) { (void)text; }
  // Returns true when the user asked to stop (Esc).
  virtual bool BusyShake(int64_t pos, int64_t total) {
    (void)pos;
    (void)total;
    return false;
  }
  virtual void BusyRelease() {}

  // The layer's extent changed; the view may repaint or re-zoom.
  virtual void LayerExtentChanged(TGIS_LayerAbstract* layer) { (void)layer; }
};

}  // namespace curvista
