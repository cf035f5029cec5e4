#pragma once
// What the line and polygon procedures need of the window that drives them.
// The window, the command line and the tests each implement it; the
// procedures never ask who is driving. The host owns both layers.

#include <atomic>
#include <string>

#include "PolygonRepairResult.h"
#include "TGIS_LayerVector.h"

namespace curvista {

class SmoothingHost {
 public:
  virtual ~SmoothingHost() = default;
  virtual TGIS_LayerVector& InputLayer() = 0;
  virtual TGIS_LayerVector& OutputLayer() = 0;
  virtual int SmoothingDegree() const = 0;
  // True when the result shapes are to carry the Z and M of input shapes
  // that have them (smoothed with the weights of X and Y); false by
  // default: the output is 2D.
  virtual bool KeepMeasures() const { return false; }
  // Called per vertex: must be cheap. A host pumps its real event loop only
  // every few milliseconds.
  virtual void ProcessMessages() = 0;
  // A host that can tell cheaply whether anything waits returns a flag that
  // is true while it does; the kernel's per-vertex loops then call
  // ProcessMessages only when it is set, at the cost of one load. Null (the
  // default): ProcessMessages is called every time.
  virtual const std::atomic<bool>* PendingMessages() const { return nullptr; }
  // A modal box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void GaugeSetup(int min, int max, int position) = 0;
  // Advances the gauge by one and repaints it.
  virtual void GaugeAdvance() = 0;
  // Repaints the map view.
  virtual void UpdateView() = 0;
  // Whether smoothing leaves no needles (SmoothKernel::PreventNeedles),
  // and smoothed polygons are mended where smoothing made them invalid
  // geometry (rings crossing or touching themselves or each other). Off
  // keeps the smoothing's raw output, bit for bit.
  virtual bool RepairPolygons() const { return true; }
  // Called for a polygon whose repair did anything (PolygonRepairResult::Any),
  // in the order the shapes are added, before the gauge advances for it.
  virtual void PolygonRepaired(const PolygonRepairResult& /*result*/) {}
};

}  // namespace curvista
