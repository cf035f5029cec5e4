#include "poligony.h"

#include "SequentialSmoothing.h"

namespace curvista {

SmoothResult poligony(SmoothingHost& host, ReadBackPath path) {
  return SmoothInOrder(host, SmoothingKind::Polygons, path);
}

}  // namespace curvista
