#include "OrientationValue.h"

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

int OrientationComponents(GeoPoint a, GeoPoint b, GeoPoint p,
                          double (&components)[MaxOrientationComponents]) {
  double d[4][2];
  twoSum(b.X, -a.X, d[0][0], d[0][1]);
  twoSum(p.Y, -a.Y, d[1][0], d[1][1]);
  twoSum(b.Y, -a.Y, d[2][0], d[2][1]);
  twoSum(p.X, -a.X, d[3][0], d[3][1]);
  // Sixteen exact terms; an expansion grown from them never holds more.
  int n = 0;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      double hi;
      double lo;
      twoProduct(d[0][i], d[1][j], hi, lo);
      n = growExpansion(components, n, lo);
      n = growExpansion(components, n, hi);
      twoProduct(-d[2][i], d[3][j], hi, lo);
      n = growExpansion(components, n, lo);
      n = growExpansion(components, n, hi);
    }
  }
  return n;
}

double OrientationValue(GeoPoint a, GeoPoint b, GeoPoint p) {
  double components[MaxOrientationComponents];
  const int n = OrientationComponents(a, b, p, components);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += components[i];
  }
  return sum;
}

}  // namespace curvista
