#include "SegmentContact.h"

#include <algorithm>
#include <cmath>

namespace curvista {

namespace {

// Error-free transformations: the rounded result and its exact error.
inline void twoSum(double a, double b, double& sum, double& error) {
  sum = a + b;
  const double bVirtual = sum - a;
  const double aVirtual = sum - bVirtual;
  error = (a - aVirtual) + (b - bVirtual);
}

inline void twoDiff(double a, double b, double& diff, double& error) {
  diff = a - b;
  const double bVirtual = a - diff;
  const double aVirtual = diff + bVirtual;
  error = (a - aVirtual) + (bVirtual - b);
}

inline void twoProduct(double a, double b, double& product, double& error) {
  product = a * b;
  error = std::fma(a, b, -product);
}

// The sign of an exact sum of terms: each term is added to an expansion of
// non-overlapping components of increasing magnitude, whose largest non-zero
// component then carries the sign of the whole.
int exactSumSign(const double* terms, int count) {
  double expansion[16];
  int size = 0;
  for (int t = 0; t < count; ++t) {
    double carry = terms[t];
    int kept = 0;
    for (int i = 0; i < size; ++i) {
      double sum;
      double error;
      twoSum(carry, expansion[i], sum, error);
      if (error != 0.0) {
        expansion[kept++] = error;
      }
      carry = sum;
    }
    if (carry != 0.0) {
      expansion[kept++] = carry;
    }
    size = kept;
  }
  if (size == 0) {
    return 0;
  }
  return expansion[size - 1] > 0.0 ? 1 : -1;
}

// (bx - ax)(cy - ay) - (by - ay)(cx - ax) with every difference and product
// split into its rounded part and exact error: 16 exact terms.
int exactOrientationSlow(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c) {
  double bx;
  double bxe;
  double by;
  double bye;
  double cx;
  double cxe;
  double cy;
  double cye;
  twoDiff(b.X, a.X, bx, bxe);
  twoDiff(b.Y, a.Y, by, bye);
  twoDiff(c.X, a.X, cx, cxe);
  twoDiff(c.Y, a.Y, cy, cye);
  const double left[2][2] = {{bx, bxe}, {cy, cye}};
  const double right[2][2] = {{by, bye}, {cx, cxe}};
  double terms[16];
  int n = 0;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      double p;
      double e;
      twoProduct(left[0][i], left[1][j], p, e);
      terms[n++] = p;
      terms[n++] = e;
      twoProduct(right[0][i], right[1][j], p, e);
      terms[n++] = -p;
      terms[n++] = -e;
    }
  }
  return exactSumSign(terms, n);
}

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
  const long double t = (acx * cdy - acy * cdx) / (abx * cdy - aby * cdx);
  GeoPoint p{static_cast<double>(a.X + t * abx), static_cast<double>(a.Y + t * aby)};
  const double xLow = std::max(std::min(a.X, b.X), std::min(c.X, d.X));
  const double xHigh = std::min(std::max(a.X, b.X), std::max(c.X, d.X));
  const double yLow = std::max(std::min(a.Y, b.Y), std::min(c.Y, d.Y));
  const double yHigh = std::min(std::max(a.Y, b.Y), std::max(c.Y, d.Y));
  p.X = std::clamp(p.X, xLow, xHigh);
  p.Y = std::clamp(p.Y, yLow, yHigh);
  return p;
}

}  // namespace

int ExactOrientationSlow(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c) {
  return exactOrientationSlow(a, b, c);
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
  if (o1 == 0 && o2 == 0 && o3 == 0 && o4 == 0) {
    // On one line, and the boxes meet: so do the segments.
    contact.Kind = ContactKind::Collinear;
    if (inBox(c, a, b)) {
      contact.Point = c;
    } else if (inBox(d, a, b)) {
      contact.Point = d;
    } else {
      contact.Point = a;
    }
    return contact;
  }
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
