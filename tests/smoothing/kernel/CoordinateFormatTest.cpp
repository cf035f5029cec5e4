/*
 * Checks that FormatCoordinateString and FormatCoordinateGeneral give the same text for a double,
 * and the text that PrintfReference gives. A fixed table pins the expected spelling and is itself
 * held against the reference. Two sweeps then pass generated values through expectAgreement: one
 * around rounding ties and powers of ten, the other over seeded random values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "CoordinateFormat.h"
#include "PrintfReference.h"

namespace curvista {
namespace {

std::string general(double v) {
  char buffer[MaxCoordinateChars];
  return std::string(buffer, FormatCoordinateGeneral(v, buffer));
}

TEST(CoordinateFormat, Table) {
  struct Case {
    double value;
    const char* text;
  };
  // Up to 15 significant digits, trailing zeros dropped. The notation follows the rounded value:
  // 999999999999999.9 carries over to 1E15, while 0.00009999999999999999 rounds up to 0.0001 and
  // stays fixed.
  const Case cases[] = {
      {5, "5"},
      {0.5, "0.5"},
      {0.00012, "0.00012"},
      {1e15, "1E15"},
      {1.5e-5, "1.5E-5"},
      {1e-5, "1E-5"},
      {5e-5, "5E-5"},
      {1234567.123456789, "1234567.12345679"},
      {7.48447298801694, "7.48447298801694"},
      {-2.25, "-2.25"},
      {-1234567.123456789, "-1234567.12345679"},
      {-1.5e-5, "-1.5E-5"},
      {999999999999999.9, "1E15"},
      {99999999999999.99, "100000000000000"},
      {999999999999999.0, "999999999999999"},
      {0.0001, "0.0001"},
      {0.00009999999999999999, "0.0001"},
      {0.000099999999999999, "9.9999999999999E-5"},
      {0, "0"},
      {-0.0, "0"},
      {100, "100"},
      {1e14, "100000000000000"},
      {0.1, "0.1"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1e100, "1E100"},
      {-1e-300, "-1E-300"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatCoordinateString(c.value), c.text);
    EXPECT_EQ(general(c.value), c.text);
    // Zero, the infinities and NaN are held to the table alone.
    if (c.value != 0 && std::isfinite(c.value)) {
      EXPECT_EQ(curvista::testing::PrintfReference(c.value), c.text)
          << "the table itself disagrees with printf";
    }
  }
}

// The failure is non-fatal, so a sweep goes on after it. Hexfloat identifies the exact double,
// which 15 digits cannot.
void expectAgreement(double v) {
  const std::string expected = curvista::testing::PrintfReference(v);
  const std::string fast = FormatCoordinateString(v);
  if (fast != expected || general(v) != expected) {
    ADD_FAILURE() << "value " << std::hexfloat << v << " printf " << expected << " fast " << fast
                  << " general " << general(v);
  }
}

// Exact ties at the 15th digit: x * 10^k = j + 1/2 exactly, which in binary
// means x = odd / 2^(k+1). Both neighbours, too.
TEST(CoordinateFormat, HalfwayAndDecadeBoundaryCasesMatchPrintf) {
  std::mt19937_64 random(7);
  // Each k covers the decade from 10^(14-k), where the 15th digit is the k-th decimal. The
  // numerators stay below 2^53, so dividing by a power of two is exact.
  for (int k = 0; k <= 18; ++k) {
    const double low = std::pow(10.0, 14 - k);
    const double twoPower = std::ldexp(1.0, k + 1);
    std::uniform_real_distribution<double> pick(low * twoPower, 10 * low * twoPower);
    for (int i = 0; i < 2000; ++i) {
      // An even numerator would give no tie: for k = 0, 200000000000001 / 2 ends in .5, but
      // 200000000000002 / 2 is whole.
      double odd = std::floor(pick(random));
      if (std::fmod(odd, 2.0) == 0) {
        odd += 1;
      }
      const double tie = odd / twoPower;
      for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300), -tie}) {
        expectAgreement(v);
      }
    }
  }
  // Around every power of ten, where the notation and the digit count change.
  for (int e = -8; e <= 18; ++e) {
    // The two offsets are half a unit of the 15th digit below and above the power, where rounding
    // flips.
    for (double base :
         {std::pow(10.0, e), std::pow(10.0, e) * (1 - 5e-16), std::pow(10.0, e) * (1 + 5e-15)}) {
      double v = base;
      for (int step = 0; step < 40; ++step) {
        v = std::nextafter(v, 0.0);
      }
      // Starting 40 doubles below the base, this checks up to 39 above it.
      for (int step = 0; step < 80; ++step) {
        expectAgreement(v);
        v = std::nextafter(v, 1e300);
      }
    }
  }
}

TEST(CoordinateFormat, MillionRandomValuesMatchPrintf) {
  std::mt19937_64 random(20110921);
  std::uniform_int_distribution<int> decade(-12, 20);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 1'000'000; ++i) {
    double v;
    switch (i % 4) {
      case 0: {
        // Any finite double at all.
        const std::uint64_t b = bits(random);
        std::memcpy(&v, &b, sizeof v);
        // The continue skips the whole pass, so these draws are never compared.
        if (!std::isfinite(v) || v == 0) {
          continue;
        }
        break;
      }
      case 1:
        // Short decimals, as coordinates often are: many trailing zeros.
        v = std::round(unit(random) * 1e6) / 1e6 * std::pow(10.0, decade(random));
        break;
      default:
        v = unit(random) * std::pow(10.0, decade(random));
        break;
    }
    // Bit 3 does not depend on i % 4, so each kind of value comes with and without the flip.
    if (i & 8) {
      v = -v;
    }
    expectAgreement(v);
    if (::testing::Test::HasFailure() && i % 1000 == 0) {
      break;  // one report is enough to debug from
    }
  }
}

}  // namespace
}  // namespace curvista
