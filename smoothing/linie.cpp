/*
 * Hands the layers, settings, host and callback to RunSmoothing with the kind fixed to lines,
 * returning its result unchanged.
 */
#include "linie.h"

#include "SmoothingCall.h"

namespace curvista {

SmoothingResult linie(TGIS_LayerVector& input, TGIS_LayerVector& output,
                      const SmoothingSettings& settings, SmoothingHost& host,
                      const ShapeFinished& shapeFinished) {
  return RunSmoothing({input, output, settings, host, shapeFinished}, SmoothingKind::Lines);
}

}  // namespace curvista
