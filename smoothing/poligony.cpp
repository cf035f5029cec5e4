/*
 * Runs the same RunSmoothing call as the line procedure with the kind fixed to polygons, and
 * returns its result unchanged.
 */
#include "poligony.h"

#include "SmoothingCall.h"

namespace curvista {

SmoothingResult poligony(TGIS_LayerVector& input, TGIS_LayerVector& output,
                         const SmoothingSettings& settings, SmoothingHost& host,
                         const ShapeFinished& shapeFinished) {
  return RunSmoothing({input, output, settings, host, shapeFinished}, SmoothingKind::Polygons);
}

}  // namespace curvista
