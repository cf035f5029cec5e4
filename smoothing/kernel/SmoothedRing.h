#pragma once
// Which rings of a polygon are smoothed: the one rule that the text path,
// the direct path, the measures, the repair and the coverage all follow to
// pair a smoothed ring with the source ring it came from, and the count of
// rings it leaves out that the user is told.

#include <cstddef>
#include <cstdint>
#include <span>

#include "GisTypes.h"
#include "TGIS_Shape.h"

namespace curvista {

// The vertices of a ring of n points as a cycle, counted up to four: each
// differs from the one before, and a last one equal to the first closes it.
template <class Point>
int32_t RingCycleUpToFour(int32_t n, Point&& point) {
  if (n <= 0) return 0;
  const GeoPoint first = point(0);
  GeoPoint last = first;
  int32_t cycle = 1;
  for (int32_t i = 1; i < n && cycle < 4; ++i) {
    const GeoPoint p = point(i);
    if (!(p == last)) {
      ++cycle;
      last = p;
    }
  }
  if (cycle < 4 && cycle > 1 && last == first) --cycle;
  return cycle;
}

// Whether a ring bounds anything at all: three vertices in its cycle. One
// of fewer (A-B-A, one point four times) comes out of smoothing with fewer
// than four points, which no reader takes for a ring.
inline bool RingBoundsSomething(std::span<const GeoPoint> ring) {
  return RingCycleUpToFour(static_cast<int32_t>(ring.size()),
                           [&](int32_t i) { return ring[static_cast<std::size_t>(i)]; }) >= 3;
}

// Rings of fewer than two vertices have no neighbours to extend with, and
// rings that bound nothing would not be rings once smoothed: a smoothed
// polygon leaves them out, as it leaves out empty parts, so its k-th ring
// comes from the k-th ring of the source for which this is true.
inline bool IsSmoothedRing(const TGIS_Shape& shape, int32_t part) {
  const int32_t n = shape.GetPartSize(part);
  return n >= 2 && RingCycleUpToFour(n, [&](int32_t i) { return shape.GetPoint(part, i); }) >= 3;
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
