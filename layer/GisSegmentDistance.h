#pragma once
// The squared distance from a point to a segment, for searches that compare
// distances without a root per segment (the map's hit test, the deviation
// figure).

#include <algorithm>

#include "GisTypes.h"

namespace curvista {

inline double GisSegmentDistance2(const GeoPoint& p, const GeoPoint& a, const GeoPoint& b) {
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  const double length2 = dx * dx + dy * dy;
  double t = 0.0;
  if (length2 > 0.0) t = std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2, 0.0, 1.0);
  const double ex = p.X - (a.X + t * dx);
  const double ey = p.Y - (a.Y + t * dy);
  return ex * ex + ey * ey;
}

}  // namespace curvista
