// The computed read-back value against the real thing, writing the text and
// reading it, bit for bit: random values over every decade of the fixed
// notation (and beyond it, where the computation must decline), values just
// around decade limits, and exact 15-digit ties.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "CoordinateFormat.h"
#include "CoordinateRoundTrip.h"
#include "GisFloatText.h"

namespace curvista {
namespace {

// Returns false when the computation declined.
bool agrees(double v, bool& declined) {
  const double viaText = ParseFloatText(FormatCoordinateString(v));
  double computed = 0;
  declined = !RoundTripCoordinate(v, computed);
  if (declined) {
    return true;
  }
  return std::bit_cast<std::uint64_t>(computed) == std::bit_cast<std::uint64_t>(viaText);
}

// Values checked one by one, collected for the run version.
std::vector<double> checkedValues;

void expectAgrees(double v) {
  bool declined = false;
  EXPECT_TRUE(agrees(v, declined)) << std::hexfloat << v << " " << FormatCoordinateString(v);
  checkedValues.push_back(v);
}

// The run version (which may take the processor's vector path, two vertices
// at a time) on the values as X and Y at every position of a vertex pair:
// each value it accepts reads back as the text does, and it declines
// whenever one value of the run needs the text.
void expectRunAgrees(const std::vector<double>& values) {
  for (size_t shift = 0; shift < 4; ++shift) {
    std::vector<TSmoothVertex> run;
    std::vector<double> lanes(shift, 1.5);
    lanes.insert(lanes.end(), values.begin(), values.end());
    if (lanes.size() % 2 != 0) lanes.push_back(2.5);
    bool anyDeclined = false;
    for (size_t i = 0; i < lanes.size(); i += 2) {
      run.push_back({lanes[i], lanes[i + 1], vkKept, 0, 0});
    }
    for (double v : lanes) {
      double ignored;
      anyDeclined = anyDeclined || !RoundTripCoordinate(v, ignored);
    }
    std::vector<GeoPoint> out;
    const bool accepted = RoundTripRun(run, out);
    EXPECT_EQ(accepted, !anyDeclined) << "shift " << shift;
    if (!accepted) {
      // Without the declined values the rest must go through.
      std::vector<double> kept;
      for (double v : values) {
        double ignored;
        if (RoundTripCoordinate(v, ignored)) kept.push_back(v);
      }
      ASSERT_LT(kept.size(), values.size());
      expectRunAgrees(kept);
      return;
    }
    for (size_t i = 0; i < run.size(); ++i) {
      const double viaTextX = ParseFloatText(FormatCoordinateString(run[i].X));
      const double viaTextY = ParseFloatText(FormatCoordinateString(run[i].Y));
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i].X), std::bit_cast<std::uint64_t>(viaTextX))
          << run[i].X;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i].Y), std::bit_cast<std::uint64_t>(viaTextY))
          << run[i].Y;
    }
  }
}

TEST(CoordinateRoundTrip, AgreesWithTheTextOnRandomValuesOfEveryDecade) {
  std::uint64_t state = 20261222;
  long declinedInside = 0;
  long checked = 0;
  std::vector<TSmoothVertex> run;  // the accepted values, for the run version
  for (int decade = -6; decade <= 17; ++decade) {
    for (int i = 0; i < 100000; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const double unit = static_cast<double>(state >> 11) * 0x1.0p-53;
      double v = std::pow(10.0, decade) * (1.0 + 9.0 * unit);
      if ((state >> 7) & 1) {
        v = -v;
      }
      bool declined = false;
      ASSERT_TRUE(agrees(v, declined)) << std::hexfloat << v << " " << FormatCoordinateString(v);
      ++checked;
      if (!declined) {
        run.push_back({v, -v, vkKept, 0, 0});
      }
      const double magnitude = std::fabs(v);
      if (declined && magnitude >= 1e-4 && magnitude < 9.99e14) {
        ++declinedInside;
      }
      if (!declined && !(magnitude >= 1e-4 && magnitude < 1e15)) {
        ADD_FAILURE() << "computed a value the text spells in scientific notation: " << v;
      }
    }
  }
  // Declining is always safe, but it must stay the exception inside the
  // fixed range, or the computation is pointless.
  EXPECT_LT(declinedInside, checked / 1000);

  // The run version (which may use the processor's fused multiply-add)
  // gives the same bits.
  std::vector<GeoPoint> out;
  ASSERT_TRUE(RoundTripRun(run, out));
  ASSERT_EQ(out.size(), run.size());
  for (size_t i = 0; i < run.size(); ++i) {
    double x = 0;
    double y = 0;
    ASSERT_TRUE(RoundTripCoordinate(run[i].X, x) && RoundTripCoordinate(run[i].Y, y));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i].X), std::bit_cast<std::uint64_t>(x)) << run[i].X;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i].Y), std::bit_cast<std::uint64_t>(y)) << run[i].Y;
  }
  // One value that has to go through the text makes the whole run decline.
  run.push_back({5e-5, 1.0, vkKept, 0, 0});
  EXPECT_FALSE(RoundTripRun(run, out));
}

TEST(CoordinateRoundTrip, AgreesAtDecadeLimitsTiesAndSpecialValues) {
  for (int e = -5; e <= 15; ++e) {
    const double limit = std::pow(10.0, e);
    double below = limit;
    double above = limit;
    for (int step = 0; step < 40; ++step) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 1e300);
      expectAgrees(below);
      expectAgrees(above);
      expectAgrees(-below);
    }
    expectAgrees(limit);
  }
  // 15-digit ties (a 16th digit 5 that is exact in binary) and their
  // neighbours: round half to even decides.
  const double ties[] = {0.5,
                         2.5,
                         1.25,
                         1024.0000000000005,
                         4503599627370497.5 / 4096,
                         0.000244140625,
                         1234567.1234567885,
                         500000.25,
                         5000000.125,
                         999999999999999.5};
  for (double t : ties) {
    expectAgrees(t);
    expectAgrees(std::nextafter(t, 0.0));
    expectAgrees(std::nextafter(t, 1e300));
    expectAgrees(-t);
  }
  expectAgrees(0.0);
  expectAgrees(-0.0);
  expectRunAgrees(checkedValues);
  expectRunAgrees({1.0, 5e-5});
  expectRunAgrees({std::nan(""), 1.0, 1.0});
  double out = 42;
  EXPECT_TRUE(RoundTripCoordinate(-0.0, out));
  EXPECT_FALSE(std::signbit(out));  // written "0", read as +0
  EXPECT_FALSE(RoundTripCoordinate(std::nan(""), out));
  EXPECT_FALSE(RoundTripCoordinate(INFINITY, out));
  EXPECT_FALSE(RoundTripCoordinate(5e-5, out));
  EXPECT_FALSE(RoundTripCoordinate(1e15, out));
  EXPECT_FALSE(RoundTripCoordinate(999999999999999.9, out));  // rounds up to 1E15
}

}  // namespace
}  // namespace curvista
