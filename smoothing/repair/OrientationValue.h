#pragma once
// The orientation determinant of three points computed exactly: as the
// components of an exact sum (the one home of that arithmetic), as a value
// rounded from them, for tests with a tolerance, and as its sign, for the
// exact side tests (ExactOrientation, SegmentContact.h).

#include "GisTypes.h"

namespace curvista {

// The most components OrientationComponents gives.
constexpr int MaxOrientationComponents = 16;

// (b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X), exactly, as a sum
// of doubles that do not overlap, smallest first, without zeros (a single
// zero when the whole is zero). Returns how many were written to
// components; the last one carries the sign of the whole.
int OrientationComponents(GeoPoint a, GeoPoint b, GeoPoint p,
                          double (&components)[MaxOrientationComponents]);

// The determinant above, rounded from its exact components: positive when p
// lies left of a-b, negative right of it, zero on it.
double OrientationValue(GeoPoint a, GeoPoint b, GeoPoint p);

}  // namespace curvista
