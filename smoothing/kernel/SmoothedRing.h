#pragma once
// Which rings of a polygon are smoothed: the one rule that the text path,
// the direct path, the measures, the repair and the coverage all follow to
// pair a smoothed ring with the source ring it came from.

#include <cstdint>

#include "TGIS_Shape.h"

namespace curvista {

// Rings of fewer than two vertices have no neighbours to extend with: a
// smoothed polygon leaves them out, so its k-th ring comes from the k-th
// ring of the source for which this is true.
inline bool IsSmoothedRing(const TGIS_Shape& shape, int32_t part) {
  return shape.GetPartSize(part) >= 2;
}

// The first part from `part` on that IsSmoothedRing keeps, or the part
// count when none is left.
inline int32_t NextSmoothedRing(const TGIS_Shape& shape, int32_t part) {
  while (part < shape.GetNumParts() && !IsSmoothedRing(shape, part)) ++part;
  return part;
}

}  // namespace curvista
