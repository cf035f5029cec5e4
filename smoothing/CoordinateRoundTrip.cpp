#include "CoordinateRoundTrip.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "FixedNotation.h"

namespace curvista {

namespace {

using fixednotation::beyond15;
using fixednotation::exactPow10;
using fixednotation::lowest15;

// Veltkamp's split of a double into two halves of 26 bits each, whose
// products with the halves of another double are exact.
struct Halves {
  double high;
  double low;
};

Halves split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double high = c - (c - a);
  return {high, a - high};
}

// The scales split once: the exact error of a product then costs a few
// multiplications and no call (std::fma is a library call unless the build
// targets a processor with the instruction).
struct ScaleHalves {
  Halves scale[19];
  ScaleHalves() {
    for (int k = 0; k < 19; ++k) {
      scale[k] = split(exactPow10[k]);
    }
  }
};
const ScaleHalves scaleHalves;

// a * b - fl(a * b), exactly (Dekker's two-product; needs no contraction of
// the expressions, which the build guarantees).
double productError(double a, const Halves& b, double product) {
  const Halves ah = split(a);
  return ah.low * b.low - (((product - ah.high * b.high) - ah.low * b.high) - ah.high * b.low);
}

// Inlined into both entry points; a call per coordinate would cost more
// than the work.
// The read-back value is digits / scale (the sign on digits): the correctly
// rounded 15-digit integer of v and the power of ten that places it. False
// for a value the text spells otherwise; digits and scale are then 0 and 1.
template <bool hardwareFma>
inline bool digitsAndScale(double v, double& digits, double& scale) {
  digits = 0.0;
  scale = 1.0;
  if (v == 0.0) {
    return true;  // written "0", read as +0
  }
  const double magnitude = std::fabs(v);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) {
    return false;
  }
  const int exp10 = fixednotation::decimalExponent(magnitude);
  // The scale is exact and the two-product's error term is exact, so the
  // rounding of the exact product to an integer is decided exactly; a tie
  // goes to even, as the formatter does.
  const double power = exactPow10[14 - exp10];
  const double product = magnitude * power;
  double error;
  if constexpr (hardwareFma) {
    error = __builtin_fma(magnitude, power, -product);
  } else {
    error = productError(magnitude, scaleHalves.scale[14 - exp10], product);
  }
  auto rounded = static_cast<std::int64_t>(product);
  const double fractionLessHalf = (product - static_cast<double>(rounded)) - 0.5;
  // Without a branch: the direction is a coin toss for real coordinates.
  rounded += static_cast<std::int64_t>(fractionLessHalf > -error) |
             (static_cast<std::int64_t>(fractionLessHalf == -error) & (rounded & 1));
  // Outside [10^14, 10^15): a missed exponent guess, or a carry into the
  // next decade; both are rare and go through the text.
  if (rounded < lowest15 || rounded >= beyond15) {
    return false;
  }
  // -(a / b) and (-a) / b are the same IEEE result.
  digits = std::copysign(static_cast<double>(rounded), v);
  scale = power;
  return true;
}

// Each lane of a vector division rounds correctly, like a scalar division,
// and one vector division of X and Y takes about half the time of two
// scalar ones (measured: the divider limits this loop).
using DoublePair = double __attribute__((vector_size(16)));

template <bool hardwareFma>
inline bool roundTripRun(std::span<const TSmoothVertex> run, GeoPoint* p) {
  bool exact = true;
  for (const TSmoothVertex& v : run) {
    double digitsX, scaleX, digitsY, scaleY;
    exact &= digitsAndScale<hardwareFma>(v.X, digitsX, scaleX);
    exact &= digitsAndScale<hardwareFma>(v.Y, digitsY, scaleY);
    const DoublePair value = DoublePair{digitsX, digitsY} / DoublePair{scaleX, scaleY};
    p->X = value[0];
    p->Y = value[1];
    ++p;
  }
  return exact;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loop with the processor's fused multiply-add for the exact error
// term: both ways compute the same exact value, so the results are the same;
// this one takes a third of the instructions.
__attribute__((target("fma"))) bool roundTripRunFma(std::span<const TSmoothVertex> run, GeoPoint* p) {
  return roundTripRun<true>(run, p);
}
const bool processorHasFma = __builtin_cpu_supports("fma");
#else
bool roundTripRunFma(std::span<const TSmoothVertex> run, GeoPoint* p) { return roundTripRun<false>(run, p); }
const bool processorHasFma = false;
#endif

}  // namespace

bool RoundTripCoordinate(double v, double& out) {
  double digits;
  double scale;
  if (!digitsAndScale<false>(v, digits, scale)) {
    return false;
  }
  out = digits / scale;
  return true;
}

bool RoundTripRun(std::span<const TSmoothVertex> run, std::vector<GeoPoint>& out) {
  out.resize(run.size());
  return processorHasFma ? roundTripRunFma(run, out.data()) : roundTripRun<false>(run, out.data());
}

}  // namespace curvista
