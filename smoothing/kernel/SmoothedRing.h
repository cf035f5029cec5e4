#pragma once
// Which rings of a polygon are smoothed: the one rule that the text path,
// the direct path, the measures, the repair and the coverage all follow to
// pair a smoothed ring with the source ring it came from, and the count of
// rings it leaves out that the user is told.

#include <cstdint>

#include "TGIS_Shape.h"

namespace curvista {

// Rings of fewer than two vertices have no neighbours to extend with, and
// rings of fewer than three once repeated vertices are merged (A-B-A, one
// point four times) bound nothing and would come out of smoothing with
// fewer than four points, which no reader takes for a ring: a smoothed
// polygon leaves them out, as it leaves out empty parts, so its k-th ring
// comes from the k-th ring of the source for which this is true.
inline bool IsSmoothedRing(const TGIS_Shape& shape, int32_t part) {
  const int32_t n = shape.GetPartSize(part);
  if (n < 2) return false;
  // The vertices of the ring as a cycle: each differs from the one before,
  // and a last one equal to the first closes it. Four such make three.
  const GeoPoint first = shape.GetPoint(part, 0);
  GeoPoint last = first;
  int32_t cycle = 1;
  for (int32_t i = 1; i < n && cycle < 4; ++i) {
    const GeoPoint p = shape.GetPoint(part, i);
    if (!(p == last)) {
      ++cycle;
      last = p;
    }
  }
  if (cycle < 4 && cycle > 1 && last == first) --cycle;
  return cycle >= 3;
}

// The first part from `part` on that IsSmoothedRing keeps, or the part
// count when none is left.
inline int32_t NextSmoothedRing(const TGIS_Shape& shape, int32_t part) {
  while (part < shape.GetNumParts() && !IsSmoothedRing(shape, part)) ++part;
  return part;
}

// Rings of two or more points that IsSmoothedRing refuses: left out because
// they bound nothing, which the user is told (empty parts are not counted).
inline int32_t DroppedRingCount(const TGIS_Shape& shape) {
  int32_t dropped = 0;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    if (shape.GetPartSize(part) >= 2 && !IsSmoothedRing(shape, part)) ++dropped;
  }
  return dropped;
}

}  // namespace curvista
