#include "CoordinateRoundTrip.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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
  const int exp10 = fixednotation::DecimalExponent(magnitude);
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
__attribute__((target("fma"))) bool roundTripRunFma(std::span<const TSmoothVertex> run,
                                                    GeoPoint* p) {
  return roundTripRun<true>(run, p);
}

// digitsAndScale and the division for two vertices at once (X0 Y0 X1 Y1 in
// the four lanes), step for step the same IEEE operations on each lane, so
// the bits are the scalar path's. The integer rounding is done in doubles:
// the scaled magnitude is below 2^50, so truncation, the fraction and the
// parity (the last bit of r + 2^52) are all exact.
__attribute__((target("avx2,fma"))) bool roundTripRunAvx2(std::span<const TSmoothVertex> run,
                                                          GeoPoint* p) {
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256i exponentBias = _mm256_set1_epi64x(1023 - (1 << 18));
  const __m256i log10Of2 = _mm256_set1_epi64x(78913);
  const __m256i lowestBit = _mm256_set1_epi64x(1);
  const __m256i floorOffset = _mm256_set1_epi64x(78913 - 1 - fixednotation::decadeLimitOffset);
  int exact = 0xF;
  std::size_t i = 0;
  for (; i + 2 <= run.size(); i += 2) {
    const __m256d v = _mm256_set_m128d(_mm_loadu_pd(&run[i + 1].X), _mm_loadu_pd(&run[i].X));
    const __m256d sign = _mm256_and_pd(v, signBit);
    const __m256d absolute = _mm256_andnot_pd(signBit, v);
    const __m256d zero = _mm256_cmp_pd(absolute, _mm256_setzero_pd(), _CMP_EQ_OQ);
    const __m256d inRange =
        _mm256_and_pd(_mm256_cmp_pd(absolute, _mm256_set1_pd(1e-4), _CMP_GE_OQ),
                      _mm256_cmp_pd(absolute, _mm256_set1_pd(1e15), _CMP_LT_OQ));
    // Lanes outside the range work on 1.0, which keeps the table indices valid.
    const __m256d magnitude = _mm256_blendv_pd(one, absolute, inRange);
    // floor(binaryExponent * 78913 / 2^18) with an unsigned multiply: the
    // exponent is offset by 2^18 first, which adds exactly 78913. The
    // decade-limit index (exp10 + 1 + offset) is formed at once.
    const __m256i biased =
        _mm256_sub_epi64(_mm256_srli_epi64(_mm256_castpd_si256(magnitude), 52), exponentBias);
    __m256i limitIndex =
        _mm256_sub_epi64(_mm256_srli_epi64(_mm256_mul_epu32(biased, log10Of2), 18), floorOffset);
    const __m256d limit = _mm256_i64gather_pd(fixednotation::decadeLimit, limitIndex, 8);
    limitIndex = _mm256_sub_epi64(limitIndex,
                                  _mm256_castpd_si256(_mm256_cmp_pd(magnitude, limit, _CMP_GE_OQ)));
    // 14 - exp10 = 14 + 1 + offset - limitIndex.
    const __m256i powerIndex =
        _mm256_sub_epi64(_mm256_set1_epi64x(15 + fixednotation::decadeLimitOffset), limitIndex);
    const __m256d power = _mm256_i64gather_pd(exactPow10, powerIndex, 8);
    const __m256d product = _mm256_mul_pd(magnitude, power);
    const __m256d error = _mm256_fmsub_pd(magnitude, power, product);
    const __m256d truncated = _mm256_round_pd(product, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d fractionLessHalf = _mm256_sub_pd(_mm256_sub_pd(product, truncated), half);
    const __m256d minusError = _mm256_xor_pd(error, signBit);
    const __m256i lastBit = _mm256_and_si256(
        _mm256_castpd_si256(_mm256_add_pd(truncated, _mm256_set1_pd(0x1p52))), lowestBit);
    const __m256d odd = _mm256_castsi256_pd(_mm256_cmpeq_epi64(lastBit, lowestBit));
    const __m256d up =
        _mm256_or_pd(_mm256_cmp_pd(fractionLessHalf, minusError, _CMP_GT_OQ),
                     _mm256_and_pd(_mm256_cmp_pd(fractionLessHalf, minusError, _CMP_EQ_OQ), odd));
    const __m256d rounded = _mm256_add_pd(truncated, _mm256_and_pd(up, one));
    const __m256d fifteenDigits =
        _mm256_and_pd(_mm256_cmp_pd(rounded, _mm256_set1_pd(1e14), _CMP_GE_OQ),
                      _mm256_cmp_pd(rounded, _mm256_set1_pd(1e15), _CMP_LT_OQ));
    const __m256d accepted = _mm256_and_pd(inRange, fifteenDigits);
    exact &= _mm256_movemask_pd(_mm256_or_pd(zero, accepted));
    // Zero is written "0" and read as +0: digits +0 over 1.
    const __m256d digits = _mm256_andnot_pd(zero, _mm256_or_pd(rounded, sign));
    const __m256d scale = _mm256_blendv_pd(power, one, zero);
    _mm256_storeu_pd(&p[i].X, _mm256_div_pd(digits, scale));
  }
  const bool tail = roundTripRun<true>(run.subspan(i), p + i);
  return exact == 0xF && tail;
}

const bool processorHasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
const bool processorHasFma = __builtin_cpu_supports("fma");
#else
bool roundTripRunFma(std::span<const TSmoothVertex> run, GeoPoint* p) {
  return roundTripRun<false>(run, p);
}
bool roundTripRunAvx2(std::span<const TSmoothVertex> run, GeoPoint* p) {
  return roundTripRun<false>(run, p);
}
const bool processorHasAvx2 = false;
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
  if (processorHasAvx2) {
    return roundTripRunAvx2(run, out.data());
  }
  return processorHasFma ? roundTripRunFma(run, out.data()) : roundTripRun<false>(run, out.data());
}

}  // namespace curvista
