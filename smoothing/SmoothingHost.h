#pragma once
// What the line and polygon procedures need of whoever drives them: a
// chance to serve events and to stop, messages and a gauge. The window, the
// command line, the GDAL path and the tests each implement it; the
// procedures never ask who is driving. The layers and the settings are the
// call's own arguments (linie.h, poligony.h), not the host's.

#include <atomic>
#include <string>

namespace curvista {

class SmoothingHost {
 public:
  // pending: a flag that is true while anything waits (an event due, a
  // request to stop), for a host that can tell that cheaply; the kernel's
  // per-vertex loops then call ProcessMessages only when it is set, at the
  // cost of one load. Null: ProcessMessages is called every time. It must
  // outlive the host.
  explicit SmoothingHost(const std::atomic<bool>* pending = nullptr) : pending_(pending) {}
  virtual ~SmoothingHost() = default;
  SmoothingHost(const SmoothingHost&) = delete;
  SmoothingHost& operator=(const SmoothingHost&) = delete;

  // Called per vertex: must be cheap. A host pumps its real event loop only
  // every few milliseconds. A stop the user asked for leaves here as
  // SmoothingStopped (SmoothingStopped.h).
  virtual void ProcessMessages() = 0;
  // A modal box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void GaugeSetup(int min, int max, int position) = 0;
  // Advances the gauge by one and repaints it.
  virtual void GaugeAdvance() = 0;
  // Repaints the map view, where there is one.
  virtual void UpdateView() {}

  const std::atomic<bool>* PendingMessages() const { return pending_; }

 private:
  const std::atomic<bool>* pending_;
};

}  // namespace curvista
