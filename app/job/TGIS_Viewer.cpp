/*
 * Owns the shown layers and tracks the progress of long writes. Add links a layer to the view
 * before opening it, and Delete unlinks it before release. A write calls BusyPrepare, then
 * BusyShake repeatedly, then BusyRelease; each updates the state before calling the BusyChanged
 * hook, and BusyShake's result tells the write whether to stop.
 */
#include "TGIS_Viewer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "EGIS_Exception.h"

namespace curvista {

namespace {

// Layer names are compared like file names on the desktop the tool came
// from: ASCII letters without regard to case, other bytes exactly.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so names of different length can't match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string BusyTextInPolish(const std::string& text) {
  const std::string saving = "Saving ";
  // True only when the text starts with the prefix; other texts pass through unchanged.
  if (text.rfind(saving, 0) == 0) return "Zapisywanie " + text.substr(saving.size());
  return text;
}

TGIS_Viewer::~TGIS_Viewer() {
  // Layers outlive nothing of the view: unlink them before they go so that
  // none reports to a half-destroyed view while it closes its files.
  for (auto& layer : layers_) layer->SetViewer(nullptr);
  // Released here, while the view's other fields still exist; layers_ is declared first and would
  // otherwise go last.
  layers_.clear();
}

TGIS_LayerVector& TGIS_Viewer::Add(std::unique_ptr<TGIS_LayerVector> layer) {
  if (!layer) throw std::invalid_argument("TGIS_Viewer::Add: null layer");
  // Checked before linking, so a refused layer never points to this view.
  if (Get(layer->Name()) != nullptr)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYEREXIST, layer->Name());
  TGIS_ViewerLink* previous = layer->Viewer();
  layer->SetViewer(this);
  try {
    if (!layer->IsOpened()) layer->Open();
  } catch (...) {
    // The layer isn't in the list yet, so restoring its link is all there is to undo.
    layer->SetViewer(previous);
    throw;
  }
  layers_.push_back(std::move(layer));
  return *layers_.back();
}

void TGIS_Viewer::Delete(const std::string& name) {
  auto it = std::find_if(layers_.begin(), layers_.end(),
                         [&](const auto& layer) { return layer->Name() == name; });
  if (it == layers_.end()) throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOEXIST, name);
  // Held locally so that the layer is already out of the list, yet still alive, when LayerDeleted
  // receives it.
  std::unique_ptr<TGIS_LayerVector> gone = std::move(*it);
  layers_.erase(it);
  gone->SetViewer(nullptr);
  LayerDeleted(*gone);
}

TGIS_LayerVector* TGIS_Viewer::Get(std::string_view name) const {
  for (const auto& layer : layers_)
    if (sameNameIgnoringCase(layer->Name(), name)) return layer.get();
  return nullptr;
}

GeoExtent TGIS_Viewer::FullExtent() const {
  // The empty extent is the neutral start of the union.
  GeoExtent all = GisNoWorld();
  for (const auto& layer : layers_) all = GisMaxExtent(all, layer->Extent());
  return all;
}

bool TGIS_Viewer::HasOtherLayerNamed(std::string_view name, const TGIS_LayerAbstract* self) const {
  // Self is skipped by address, so a layer doesn't clash with its own name.
  for (const auto& layer : layers_)
    if (layer.get() != self && sameNameIgnoringCase(layer->Name(), name)) return true;
  return false;
}

void TGIS_Viewer::BusyPrepare(const std::string& text) {
  ++busyDepth_;
  // Drops a stop request left from an earlier write, since BusyRelease doesn't clear it.
  busyStop_ = false;
  busyText_ = text;
  busyPos_ = 0;
  busyTotal_ = 0;
  BusyChanged(BusyStep::Began);
}

bool TGIS_Viewer::BusyShake(int64_t pos, int64_t total) {
  busyPos_ = pos;
  busyTotal_ = total;
  BusyChanged(BusyStep::Progressed);
  // Read after the hook, so a stop requested inside BusyChanged takes effect in this same call.
  return busyStop_ && interruptByEsc_;
}

void TGIS_Viewer::BusyRelease() {
  // A surplus release leaves the depth at 0, so the next BusyPrepare still makes IsBusy true.
  if (busyDepth_ > 0) --busyDepth_;
  busyText_.clear();
  busyPos_ = 0;
  busyTotal_ = 0;
  BusyChanged(BusyStep::Ended);
}

}  // namespace curvista
