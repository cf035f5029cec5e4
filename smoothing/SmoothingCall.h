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

struct SmoothingCall {
  TGIS_LayerVector& Input;
  TGIS_LayerVector& Output;
  const SmoothingSettings& Settings;
  SmoothingHost& Host;
  const ShapeFinished& Finished;
};

// The procedure the settings ask for: the coverage one, the pool, or the
// loop on the calling thread.
SmoothingResult RunSmoothing(const SmoothingCall& call, SmoothingKind kind);

}  // namespace curvista
