/*
 * Runs the in-order smoothing job for lines and returns its result.
 */
#include "linie.h"

#include "SequentialSmoothing.h"

namespace curvista {

TSmoothResult linie(TSmoothingHost& host, ReadBackPath path) {
  return SmoothInOrder(host, SmoothingKind::Lines, path);
}

}  // namespace curvista
