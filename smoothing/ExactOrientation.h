#pragma once
// The orientation of three points, computed exactly: the sign says on which
// side of the line a-b the point p lies, whatever the rounding of the
// differences would make of it.

#include "GisTypes.h"

namespace curvista {

// (b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X), exactly, rounded
// once: positive when p lies left of a-b, negative right of it, zero on it.
double ExactOrientation(GeoPoint a, GeoPoint b, GeoPoint p);

// The sign of ExactOrientation (-1, 0 or 1), from the plain evaluation
// whenever its error bound settles it, which is nearly always.
int OrientationSign(GeoPoint a, GeoPoint b, GeoPoint p);

}  // namespace curvista
