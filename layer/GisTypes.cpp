/*
 * Combines and tests extents with closed bounds, so boxes that share only a border intersect in a
 * box of zero width or height.
 */
#include "GisTypes.h"

#include <algorithm>

namespace curvista {

GeoExtent GisMaxExtent(const GeoExtent& a, const GeoExtent& b) {
  // The empty extent's 1 and -1 are not neutral: merged with 5..9 they would give 1..9.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return GeoExtent{std::min(a.XMin, b.XMin), std::min(a.YMin, b.YMin), std::max(a.XMax, b.XMax),
                   std::max(a.YMax, b.YMax)};
}

bool GisIsCommonExtent(const GeoExtent& a, const GeoExtent& b) {
  return a.XMin <= b.XMax && b.XMin <= a.XMax && a.YMin <= b.YMax && b.YMin <= a.YMax;
}

GeoExtent GisCommonExtent(const GeoExtent& a, const GeoExtent& b) {
  // IsEmpty is false for this result, so it does not tell a caller that the overlap is missing.
  if (!GisIsCommonExtent(a, b)) return GeoExtent{0.0, 0.0, 0.0, 0.0};
  return GeoExtent{std::max(a.XMin, b.XMin), std::max(a.YMin, b.YMin), std::min(a.XMax, b.XMax),
                   std::min(a.YMax, b.YMax)};
}

bool GisIsPointInsideExtent(const GeoPoint& p, const GeoExtent& e) {
  return p.X >= e.XMin && p.X <= e.XMax && p.Y >= e.YMin && p.Y <= e.YMax;
}

}  // namespace curvista
