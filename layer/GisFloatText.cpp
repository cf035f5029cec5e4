#include "GisFloatText.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "EGIS_Exception.h"

namespace curvista {

namespace {

// Which separator to try first. Per thread, so that one thread reading
// comma-separated numbers does not slow down another reading points.
thread_local char tPreferredSeparator = '.';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the whole text against: [+-] digits [sep digits] [(e|E) [+-] digits],
// with at least one mantissa digit. Infinities, NaN, hex and thousands
// separators are refused.
bool matchesNumber(std::string_view text, char sep) {
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && isDigit(text[i])) {
    ++i;
    ++digits;
  }
  if (i < n && text[i] == sep) {
    ++i;
    while (i < n && isDigit(text[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && isDigit(text[i])) {
      ++i;
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  return i == n;
}

constexpr std::array<double, 23> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// `text` already matches the grammar with '.' and has no leading '+'.
bool convertNormalised(std::string_view text, double& out) {
  if (ParseFloatFast(text, out)) return true;
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc() || ptr != end) return false;
  out = value;
  return true;
}

bool convertWith(std::string_view text, char sep, double& out) {
  if (!matchesNumber(text, sep)) return false;
  // std::from_chars takes neither a '+' nor a ',' so both are rewritten.
  const bool plus = !text.empty() && text[0] == '+';
  if (sep == '.' && !plus) return convertNormalised(text, out);
  std::array<char, 64> small{};
  std::string large;
  char* buf = small.data();
  if (text.size() > small.size()) {
    large.resize(text.size());
    buf = large.data();
  }
  size_t len = 0;
  for (size_t i = plus ? 1 : 0; i < text.size(); ++i) {
    buf[len++] = text[i] == sep ? '.' : text[i];
  }
  return convertNormalised(std::string_view(buf, len), out);
}

}  // namespace

bool ParseFloatFast(std::string_view text, double& out) {
  size_t i = 0;
  const size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t mantissa = 0;
  int significant = 0;
  int exponent = 0;
  size_t digits = 0;
  while (i < n && isDigit(text[i])) {
    if (mantissa != 0 || text[i] != '0') {
      if (++significant > 15) return false;
      mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    ++i;
    ++digits;
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && isDigit(text[i])) {
      if (mantissa != 0 || text[i] != '0') {
        if (++significant > 15) return false;
        mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
      }
      --exponent;
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      expNegative = text[i] == '-';
      ++i;
    }
    int written = 0;
    size_t expDigits = 0;
    while (i < n && isDigit(text[i])) {
      // Beyond four digits the value is far outside the fast range anyway.
      if (++expDigits > 4) return false;
      written = written * 10 + (text[i] - '0');
      ++i;
    }
    if (expDigits == 0) return false;
    exponent += expNegative ? -written : written;
  }
  if (i != n) return false;
  double value = static_cast<double>(mantissa);
  if (mantissa != 0) {
    if (exponent < -22 || exponent > 22) return false;
    // Both operands are exact (mantissa < 2^53, 10^k for k <= 22), so the
    // single operation rounds correctly, as from_chars would.
    if (exponent >= 0) {
      value *= kPowersOfTen[static_cast<size_t>(exponent)];
    } else {
      value /= kPowersOfTen[static_cast<size_t>(-exponent)];
    }
  }
  out = negative ? -value : value;
  return true;
}

char ParseFloatPreferredSeparator() { return tPreferredSeparator; }

void SetParseFloatPreferredSeparator(char separator) {
  tPreferredSeparator = separator == ',' ? ',' : '.';
}

double ParseFloatText(std::string_view text) {
  const char first = tPreferredSeparator;
  const char second = first == '.' ? ',' : '.';
  double value = 0.0;
  if (convertWith(text, first, value)) return value;
  if (convertWith(text, second, value)) {
    tPreferredSeparator = second;
    return value;
  }
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGFLOAT, text);
}

}  // namespace curvista
