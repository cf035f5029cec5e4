#pragma once
// One call of linie or poligony as the procedures doing its work see it:
// the layers, the settings, the host and the caller's per-shape event, all
// borrowed for the call.

#include "PrepareSmoothingOutput.h"
#include "ShapeFinished.h"
#include "SmoothingHost.h"
#include "SmoothingResult.h"
#include "SmoothingSettings.h"
#include "TGIS_LayerVector.h"

namespace curvista {

// The largest deviation of the shapes a procedure measured itself.
struct DeviationTally {
  double Largest = 0.0;
};

struct SmoothingCall {
  TGIS_LayerVector& Input;
  TGIS_LayerVector& Output;
  const SmoothingSettings& Settings;
  SmoothingHost& Host;
  const ShapeFinished& Finished;
  // Set when the pool is to measure each result against its own copy of
  // the input shape: a streamed source cannot give a shape again once the
  // pool has read past it.
  DeviationTally* Deviation = nullptr;
};

// The procedure the settings ask for: the coverage one, the pool, or the
// loop on the calling thread.
SmoothingResult RunSmoothing(const SmoothingCall& call, SmoothingKind kind);

}  // namespace curvista
