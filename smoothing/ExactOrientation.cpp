#include "ExactOrientation.h"

#include <cmath>

namespace curvista {

namespace {

// A value as a sum of doubles that do not overlap (Shewchuk's expansions),
// enough to get the sign and size of a 2x2 determinant of differences right.

void twoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bv = s - a;
  e = (a - (s - bv)) + (b - bv);
}

void twoProduct(double a, double b, double& p, double& e) {
  p = a * b;
  e = std::fma(a, b, -p);
}

// Adds b to the expansion e[0 .. n) (smallest first), dropping zeros.
int growExpansion(double* e, int n, double b) {
  int out = 0;
  double q = b;
  for (int i = 0; i < n; ++i) {
    double sum;
    double err;
    twoSum(q, e[i], sum, err);
    q = sum;
    if (err != 0.0) {
      e[out++] = err;
    }
  }
  if (q != 0.0 || out == 0) {
    e[out++] = q;
  }
  return out;
}

}  // namespace

double ExactOrientation(GeoPoint a, GeoPoint b, GeoPoint p) {
  double d[4][2];
  twoSum(b.X, -a.X, d[0][0], d[0][1]);
  twoSum(p.Y, -a.Y, d[1][0], d[1][1]);
  twoSum(b.Y, -a.Y, d[2][0], d[2][1]);
  twoSum(p.X, -a.X, d[3][0], d[3][1]);
  double e[40];
  int n = 0;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      double hi;
      double lo;
      twoProduct(d[0][i], d[1][j], hi, lo);
      n = growExpansion(e, n, lo);
      n = growExpansion(e, n, hi);
      twoProduct(-d[2][i], d[3][j], hi, lo);
      n = growExpansion(e, n, lo);
      n = growExpansion(e, n, hi);
    }
  }
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += e[i];
  }
  return sum;
}

int OrientationSign(GeoPoint a, GeoPoint b, GeoPoint p) {
  // The common case of segments that share a vertex, settled at once.
  if (p == a || p == b || a == b) return 0;
  const double left = (b.X - a.X) * (p.Y - a.Y);
  const double right = (b.Y - a.Y) * (p.X - a.X);
  const double det = left - right;
  // The plain evaluation's error bound (three roundings of the differences
  // and products, one of the difference).
  const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  const double exact = ExactOrientation(a, b, p);
  return (exact > 0) - (exact < 0);
}

}  // namespace curvista
