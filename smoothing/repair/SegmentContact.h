#pragma once
// Exact tests of where two segments meet: the sign of an orientation and the
// kind of contact of two segments, decided on the doubles as they are, with
// no tolerance. Validity is then the same on every machine and thread, and
// agrees with a validity check that works on the same doubles.

#include <cmath>

#include "GisTypes.h"

namespace curvista {

// +1 when c lies left of the line from a to b, -1 when right, 0 when on it,
// decided exactly (a fast estimate with an error bound, else expansion
// arithmetic). Coordinates far from overflow and underflow, as map
// coordinates are.
inline int ExactOrientation(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c);

// The exact sign when the estimate is too close to zero to tell.
int ExactOrientationSlow(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c);

enum class ContactKind {
  None,
  Crossing,   // the interiors cross at one point
  Touching,   // an end point of one lies on the other
  Collinear,  // they overlap along a stretch
};

struct SegmentContact {
  ContactKind Kind = ContactKind::None;
  // Where they meet: the crossing as nearly as doubles give it, else an end
  // point in common (for an overlap, the end point of the second segment
  // that lies on the first, or of the first that lies on the second).
  GeoPoint Point;
};

// How segments a-b and c-d meet. Zero-length segments are points.
SegmentContact FindSegmentContact(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c,
                                  const GeoPoint& d);

// For segments a-b and b-c that follow each other: true when they share more
// than b, that is, when c turns back along a-b or a lies on b-c.
bool SegmentsFoldBack(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c);

inline int ExactOrientation(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c) {
  const double left = (b.X - a.X) * (c.Y - a.Y);
  const double right = (b.Y - a.Y) * (c.X - a.X);
  const double det = left - right;
  // The bound of the rounding error of det as computed here.
  constexpr double epsilon = 0x1p-53;
  constexpr double errorBound = (3.0 + 16.0 * epsilon) * epsilon;
  const double bound = errorBound * (std::fabs(left) + std::fabs(right));
  if (det > bound) {
    return 1;
  }
  if (-det > bound) {
    return -1;
  }
  return ExactOrientationSlow(a, b, c);
}

}  // namespace curvista
