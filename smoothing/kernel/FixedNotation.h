#pragma once
// What the coordinate formatter and the exact read-back share about the fixed
// notation of 15 significant digits (1e-4 <= |v| < 1e15): the exact powers of
// ten that scale a value to its 15-digit integer, and the guess of its
// decimal exponent.

#include <cstdint>
#include <cstring>

namespace curvista::fixednotation {

// 10^0 .. 10^18, all exact doubles (every power of ten up to 10^22 is).
inline constexpr double exactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

inline constexpr std::int64_t lowest15 = 100'000'000'000'000;    // 10^14
inline constexpr std::int64_t beyond15 = 1'000'000'000'000'000;  // 10^15

// The decimal exponent of a magnitude in [1e-4, 1e15), from its binary one
// and one comparison with the decade limit. The negative limits are not
// exact, so a guess near them may be one too low; both callers catch that
// with a range check on the scaled digits.
inline constexpr double decadeLimit[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1, 1e2,
                                         1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
inline constexpr int decadeLimitOffset = 4;

inline int DecimalExponent(double magnitude) {
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int binaryExponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  int exp10 = (binaryExponent * 78913) >> 18;  // floor(binaryExponent * log10(2))
  if (magnitude >= decadeLimit[exp10 + 1 + decadeLimitOffset]) {
    ++exp10;
  }
  return exp10;
}

}  // namespace curvista::fixednotation
