/*
 * Runs the in-order smoothing job for polygons and returns its result.
 */
#include "poligony.h"

#include "SequentialSmoothing.h"

namespace curvista {

TSmoothResult poligony(TSmoothingHost& host, ReadBackPath path) {
  return SmoothInOrder(host, SmoothingKind::Polygons, path);
}

}  // namespace curvista
