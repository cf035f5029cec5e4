#include "linie.h"

#include "SequentialSmoothing.h"

namespace curvista {

SmoothResult linie(SmoothingHost& host, ReadBackPath path) {
  return SmoothInOrder(host, SmoothingKind::Lines, path);
}

}  // namespace curvista
