#pragma once
// The per-shape step of every line and polygon procedure, sequential or
// pooled: fill the kernel's run with a part or ring, smooth it, turn the
// smoothed coordinates into those the 15-digit geometry text gives back, and
// make the result shape. A smoother touches no layer and no host (unless its
// kernel was given the host to let it breathe), so shapes can be smoothed in
// any order and on any thread that owns a smoother. It keeps its working
// runs and buffers from shape to shape; the shapes it hands out belong to
// the caller.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "GisTypes.h"
#include "LineLoopRepair.h"
#include "PolygonRepairResult.h"
#include "PrepareSmoothingOutput.h"
#include "SmoothKernel.h"
#include "SmoothedPolygonRepair.h"
#include "SmoothingHost.h"
#include "SmoothingSettings.h"
#include "StretchHold.h"
#include "TGIS_Shape.h"
#include "TGIS_ShapeBuilder.h"

namespace curvista {

class ShapeSmoother {
 public:
  // A kernel that calls nobody: for a worker thread. repairPolygons: no
  // needles (SmoothKernel::PreventNeedles), and mend the polygons
  // smoothing makes invalid (SmoothedPolygonRepair.h); off: the raw output.
  ShapeSmoother(SmoothingKind kind, int degree, ReadBackPath path, bool repairPolygons);
  // The kernel calls the host's ProcessMessages per vertex, as the
  // procedures on the host's thread do.
  ShapeSmoother(SmoothingKind kind, int degree, ReadBackPath path, bool repairPolygons,
                SmoothingHost& host);
  ShapeSmoother(const ShapeSmoother&) = delete;
  ShapeSmoother& operator=(const ShapeSmoother&) = delete;

  // Smooths one input shape. On srOk, result is the smoothed shape, or null
  // when there is nothing to add (a line without parts, a text the reader
  // refuses); on srTooManyVertices (a part or ring too large) it is null.
  // degree must be 1 to 3 (CheckSmoothingDegree).
  SmoothResult Smooth(const TGIS_Shape& source, std::unique_ptr<TGIS_Shape>& result);

  // What the repair did to the shape of the last Smooth.
  const PolygonRepairResult& LastRepair() const { return lastRepair_; }
  // Results of sources with Z or M carry them, smoothed with the weights of
  // X and Y (MeasureSmoothing.h); off by default.
  void CarryMeasures(bool carry) { carryMeasures_ = carry; }
  // Above 0: no result lies further than this from its input
  // (SmoothingSettings::MaxDeviation); what was held is in LastRepair().
  void HoldToDeviation(double bound) { bound_ = bound; }

 private:
  enum class DirectResult { Done, TooManyVertices, NeedsText };

  DirectResult smoothLineDirect(const TGIS_Shape& source, std::unique_ptr<TGIS_Shape>& result);
  DirectResult smoothPolygonDirect(const TGIS_Shape& source, std::unique_ptr<TGIS_Shape>& result);
  // Adds a smoothed run to the builder as reading its text back would keep
  // it; false when a coordinate has to go through the text.
  bool addReadBackPart(std::span<const TSmoothVertex> run);
  SmoothResult smoothViaText(const TGIS_Shape& source, std::unique_ptr<TGIS_Shape>& result);
  // Repairs the polygon's rings held by the builder; true when it now holds
  // repaired ones.
  bool repairBuiltRings(const TGIS_Shape& source);
  // Mends the line parts held by the builder that smoothing made cross or
  // touch themselves or each other; true when it now holds mended ones.
  bool repairBuiltLines(const TGIS_Shape& source);
  // The part (a ring, for polygons) of the source smoothed with degree
  // passes, as stored.
  bool smoothPartAgain(const TGIS_Shape& source, std::size_t part, int degree,
                       std::vector<GeoPoint>& out);
  bool bounded() const { return bound_ > 0.0; }
  // Holds the parts the builder holds to the deviation bound; true when
  // it now holds held ones.
  bool holdBuiltParts(const TGIS_Shape& source);
  // After the repair changed the builder's parts: the bound proven on them
  // again, and where the mending moved them further, every stretch held to
  // the input and mended again.
  void checkRepairedBound(const TGIS_Shape& source);
  // The source's parts the result's parts come from, as spans into
  // sourceParts_.
  void readSmoothedSourceParts(const TGIS_Shape& source);
  SmoothResult addMeasures(const TGIS_Shape& source, TGIS_Shape& result);

  const SmoothingKind kind_;
  const int degree_;
  const ReadBackPath path_;
  SmoothKernel kernel_;
  std::string text_;
  std::vector<GeoPoint> readBack_;  // one run's vertices as read back
  TGIS_ShapeBuilder builder_;
  const bool repairPolygons_;
  SmoothedPolygonRepair repair_;
  PolygonRepairResult lastRepair_;
  std::vector<std::span<const GeoPoint>> ringViews_;
  std::vector<std::vector<GeoPoint>> repairedRings_;
  std::vector<GeoPoint> textRing_;
  LineLoopRepair lineRepair_;
  std::vector<std::vector<GeoPoint>> sourceParts_;
  std::vector<std::span<const GeoPoint>> sourceViews_;
  bool carryMeasures_ = false;
  double bound_ = 0.0;
  PartHold hold_;  // of the last Smooth, all parts together
  std::vector<std::vector<GeoPoint>> heldParts_;
  std::vector<uint8_t> heldFlags_;
  std::vector<double> partBounds_;    // each part's proven bound, before the repair
  std::vector<uint8_t> mendedParts_;  // the parts the repair changed
  void markMendedParts();
  std::vector<GeoPoint> partPoints_;
  std::vector<GeoPoint> resultPoints_;
  std::vector<GeoMeasure> partMeasures_;
  std::vector<GeoMeasure> resultMeasures_;
  std::vector<GeoMeasure> shapeMeasures_;
};

}  // namespace curvista
