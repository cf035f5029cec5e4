#include "PrepareSmoothingOutput.h"

#include <cstdint>

#include "SmoothingCall.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Params.h"

namespace curvista {

void StyleSmoothingOutput(TGIS_Params& params, SmoothingKind kind) {
  params.Area.Pattern = TGIS_BrushStyle::Transparent;
  params.Area.OutlineColor = 0xFA0000;
  params.Area.OutlineWidth = 25;
  // A polygon result keeps the line settings the layer has.
  if (kind == SmoothingKind::Lines) {
    params.Line.Color = 0xFA0000;
    params.Line.Width = 25;
  }
}

void PrepareSmoothingOutput(const SmoothingCall& call, SmoothingKind kind) {
  TGIS_LayerVector& output = call.Output;
  StyleSmoothingOutput(output.Params(), kind);

  // Whatever the output held goes; the last uid is taken once.
  const int32_t outputLast = output.GetLastUid();
  for (int32_t uid = 1; uid <= outputLast; ++uid) {
    output.DeleteShape(uid);
  }
  output.SaveAll();
  call.Host.UpdateView();
  call.Host.GaugeSetup(0, call.Input.GetLastUid(), 0);
}

}  // namespace curvista
