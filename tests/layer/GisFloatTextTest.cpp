/*
 * Checks the text-to-double parser: which texts it accepts, how its preferred decimal separator
 * moves, and whether its fast path rounds correctly. ParseFloatText takes "." or "," and
 * remembers, per thread, the separator that last worked on a second try, so a test relying on that
 * preference sets it first. ParseFloatFast may decline a text by returning false; when it accepts
 * one, its result must equal that of std::from_chars bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "EGIS_Exception.h"
#include "GisFloatText.h"

namespace curvista {
namespace {

TEST(GisFloatText, ReadsEitherSeparatorAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Refusal covers overflow too: "1e400" is beyond the largest double, about 1.8e308, and must
  // throw rather than come back as infinity.
  const Case cases[] = {
      {"12.5", true, 12.5},   {"12,5", true, 12.5},
      {"1e3", true, 1000},    {"2E-1", true, 0.2},
      {"-0.25", true, -0.25}, {"+7", true, 7},
      {"0", true, 0},         {"1234567.12345679", true, 1234567.12345679},
      {"", false, 0},         {"abc", false, 0},
      {"1.5.3", false, 0},    {"1,5,3", false, 0},
      {"1.5,3", false, 0},    {" 1", false, 0},
      {"1 ", false, 0},       {"1e", false, 0},
      {"e5", false, 0},       {"-", false, 0},
      {"inf", false, 0},      {"nan", false, 0},
      {"0x10", false, 0},     {"1e400", false, 0},
      {"(0", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Reset for each row, since a comma row such as "12,5" leaves "," preferred for the rows after
    // it.
    SetParseFloatPreferredSeparator('.');
    if (c.ok) {
      EXPECT_EQ(ParseFloatText(c.text), c.value);
    } else {
      try {
        ParseFloatText(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const EGIS_Exception& e) {
        EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_WRONGFLOAT);
        EXPECT_EQ(e.Text(), "0070 Wrong float value \"" + std::string(c.text) + "\"");
      }
    }
  }
}

TEST(GisFloatText, PreferenceFollowsTheLastSecondTrySuccessPerThread) {
  SetParseFloatPreferredSeparator('.');
  EXPECT_EQ(ParseFloatText("3"), 3);
  EXPECT_EQ(ParseFloatPreferredSeparator(), '.');
  EXPECT_EQ(ParseFloatText("12,5"), 12.5);
  EXPECT_EQ(ParseFloatPreferredSeparator(), ',');
  EXPECT_EQ(ParseFloatText("4"), 4);  // fits the first try: no switch
  EXPECT_EQ(ParseFloatPreferredSeparator(), ',');
  EXPECT_THROW(ParseFloatText("x"), EGIS_Exception);
  EXPECT_EQ(ParseFloatPreferredSeparator(), ',');

  // Starts as 0, neither separator, so the check below passes only if the thread wrote it; join()
  // makes the read safe.
  char other = 0;
  std::thread([&other] {
    other = ParseFloatPreferredSeparator();
    ParseFloatText("0.5");
  }).join();
  EXPECT_EQ(other, '.');  // a new thread starts with "."
  EXPECT_EQ(ParseFloatPreferredSeparator(), ',');

  // With "," preferred, "0.5" succeeds only on the second try, which switches the preference back.
  EXPECT_EQ(ParseFloatText("0.5"), 0.5);
  EXPECT_EQ(ParseFloatPreferredSeparator(), '.');
}

// The fast path must give the very bits from_chars gives, or fall back.
TEST(GisFloatText, FastPathAgreesWithFromCharsBitForBit) {
  // A fixed seed repeats the same texts on each run with the same library.
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<int> digitsCount(1, 17);
  std::uniform_int_distribution<int> pointAt(0, 17);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> coin(0, 3);
  size_t fast = 0;
  const size_t total = 3000000;
  std::string text;
  for (size_t n = 0; n < total; ++n) {
    text.clear();
    if (coin(rng) == 0) text.push_back('-');
    const int count = digitsCount(rng);
    const int point = pointAt(rng);
    for (int i = 0; i < count; ++i) {
      // No text starts with a point, and a point at or past the digit count is left out, so whole
      // numbers are covered too.
      if (i == point && i > 0) text.push_back('.');
      text.push_back(static_cast<char>('0' + digit(rng)));
    }
    if (coin(rng) == 0) {
      text.push_back(coin(rng) < 2 ? 'e' : 'E');
      // Values stay below 1e47 and, unless zero, at or above 1e-46, so from_chars never reports a
      // range error.
      text += std::to_string(exponent(rng));
    }
    double want = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), want);
    ASSERT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << text;
    double got = 0.0;
    if (ParseFloatFast(text, got)) {
      ++fast;
      // Bits are compared because == takes -0.0 and 0.0 as equal.
      ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << text;
    }
    ASSERT_EQ(std::bit_cast<uint64_t>(ParseFloatText(text)), std::bit_cast<uint64_t>(want)) << text;
  }
  // Most texts of up to 15 digits take the fast path; if none did, the test
  // would compare nothing.
  EXPECT_GT(fast, total / 2);
}

TEST(GisFloatText, FastPathRefusesWhatItCannotRoundExactly) {
  double v = 0.0;
  EXPECT_FALSE(ParseFloatFast("1234567890123456", v));  // 16 digits
  // 1e22 is the largest power of ten a double holds exactly.
  EXPECT_FALSE(ParseFloatFast("1e23", v));
  EXPECT_FALSE(ParseFloatFast("1e-23", v));
  EXPECT_FALSE(ParseFloatFast("1,5", v));
  EXPECT_TRUE(ParseFloatFast("0.000000000000000000001", v));  // leading zeros are free
  EXPECT_EQ(v, 1e-21);
  EXPECT_TRUE(ParseFloatFast("-0", v));
  EXPECT_TRUE(std::signbit(v));
}

}  // namespace
}  // namespace curvista
