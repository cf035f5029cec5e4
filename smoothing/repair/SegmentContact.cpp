/*
 * Decides how two segments meet from the signs of four orientations, each end point against the
 * other segment's line. Disjoint boxes and end points strictly on one side end the search early,
 * and what passes is collinear, touching or crossing. Only a crossing's point is computed with
 * rounding; the kind of contact and the other points come from the input doubles.
 */
#include "SegmentContact.h"

#include <algorithm>
#include <cmath>

#include "OrientationValue.h"

namespace curvista {

namespace {

bool inBox(const GeoPoint& p, const GeoPoint& a, const GeoPoint& b) {
  return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
         p.Y <= std::max(a.Y, b.Y);
}

// The crossing of two segments whose interiors cross, computed in extended
// precision and kept inside both boxes.
GeoPoint crossingPoint(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c, const GeoPoint& d) {
  const long double abx = static_cast<long double>(b.X) - a.X;
  const long double aby = static_cast<long double>(b.Y) - a.Y;
  const long double cdx = static_cast<long double>(d.X) - c.X;
  const long double cdy = static_cast<long double>(d.Y) - c.Y;
  const long double acx = static_cast<long double>(c.X) - a.X;
  const long double acy = static_cast<long double>(c.Y) - a.Y;
  // For (0,0)-(4,4) and (0,4)-(4,0), t = -16 / -32 = 0.5, which gives (2,2). Parallel segments
  // would divide by zero, so only strict crossings may come here.
  const long double t = (acx * cdy - acy * cdx) / (abx * cdy - aby * cdx);
  GeoPoint p{static_cast<double>(a.X + t * abx), static_cast<double>(a.Y + t * aby)};
  const double xLow = std::max(std::min(a.X, b.X), std::min(c.X, d.X));
  const double xHigh = std::min(std::max(a.X, b.X), std::max(c.X, d.X));
  const double yLow = std::max(std::min(a.Y, b.Y), std::min(c.Y, d.Y));
  const double yHigh = std::min(std::max(a.Y, b.Y), std::max(c.Y, d.Y));
  // Rounding may push the point just past an end. The clamp needs low <= high, which holds because
  // the caller has checked that the boxes meet.
  p.X = std::clamp(p.X, xLow, xHigh);
  p.Y = std::clamp(p.Y, yLow, yHigh);
  return p;
}

}  // namespace

int ExactOrientationSlow(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c) {
  double components[MaxOrientationComponents];
  const int n = OrientationComponents(a, b, c, components);
  // The last component alone gives the sign, so it must outweigh the sum of those before it.
  const double largest = components[n - 1];
  return largest > 0.0 ? 1 : largest < 0.0 ? -1 : 0;
}

SegmentContact FindSegmentContact(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c,
                                  const GeoPoint& d) {
  SegmentContact contact;
  if (std::max(a.X, b.X) < std::min(c.X, d.X) || std::max(c.X, d.X) < std::min(a.X, b.X) ||
      std::max(a.Y, b.Y) < std::min(c.Y, d.Y) || std::max(c.Y, d.Y) < std::min(a.Y, b.Y)) {
    return contact;
  }
  const int o1 = ExactOrientation(a, b, c);
  const int o2 = ExactOrientation(a, b, d);
  if (o1 == o2 && o1 != 0) {
    return contact;
  }
  const int o3 = ExactOrientation(c, d, a);
  const int o4 = ExactOrientation(c, d, b);
  if (o3 == o4 && o3 != 0) {
    return contact;
  }
  // This includes segments that share just an end point on one line, and a zero-length segment
  // lying on the other.
  if (o1 == 0 && o2 == 0 && o3 == 0 && o4 == 0) {
    // On one line, and the boxes meet: so do the segments.
    contact.Kind = ContactKind::Collinear;
    if (inBox(c, a, b)) {
      contact.Point = c;
    } else if (inBox(d, a, b)) {
      contact.Point = d;
    } else {
      // Here a-b lies within c-d, as (1,0)-(2,0) does in (0,0)-(3,0).
      contact.Point = a;
    }
    return contact;
  }
  // One zero is enough: the returns above rule out a and b both strictly on one side of c-d, so c
  // is on the segment, not just its line.
  if (o1 == 0) {
    contact = {ContactKind::Touching, c};
  } else if (o2 == 0) {
    contact = {ContactKind::Touching, d};
  } else if (o3 == 0) {
    contact = {ContactKind::Touching, a};
  } else if (o4 == 0) {
    contact = {ContactKind::Touching, b};
  } else {
    contact = {ContactKind::Crossing, crossingPoint(a, b, c, d)};
  }
  return contact;
}

// A zero-length segment never counts as folding back. With a = (0,0) and b = (4,0), c = (1,0)
// folds back and c = (6,0) goes straight on.
bool SegmentsFoldBack(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c) {
  if (a == b || b == c || ExactOrientation(a, b, c) != 0) {
    return false;
  }
  // On one line: a and c lie on the same side of b.
  if (a.X != b.X) {
    return (a.X < b.X) == (c.X < b.X) && c.X != b.X;
  }
  return (a.Y < b.Y) == (c.Y < b.Y) && c.Y != b.Y;
}

}  // namespace curvista
