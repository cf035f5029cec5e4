#pragma once
// The orientation determinant of three points as a value, computed exactly
// and rounded once: how far off the line a point lies, for tests with a
// tolerance (the sign alone is ExactOrientation, SegmentContact.h).

#include "GisTypes.h"

namespace curvista {

// (b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X), exactly, rounded
// once: positive when p lies left of a-b, negative right of it, zero on it.
double OrientationValue(GeoPoint a, GeoPoint b, GeoPoint p);

}  // namespace curvista
