#include "GisFloatText.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "EGIS_Exception.h"

namespace curvista {

namespace {

// Which separator to try first. Per thread, so that one thread reading
// comma-separated numbers does not slow down another reading points.
thread_local char tPreferredSeparator = '.';

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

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

namespace {

uint64_t load8(const char* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// True when all eight bytes are ASCII digits.
bool eightDigits(uint64_t v) {
  return (((v + 0x4646464646464646ULL) | (v - 0x3030303030303030ULL)) & 0x8080808080808080ULL) == 0;
}

// The value of eight ASCII digits, first byte most significant, in three
// multiplications instead of eight dependent steps.
uint32_t eightDigitsValue(uint64_t v) {
  v = (v & 0x0F0F0F0F0F0F0F0FULL) * 2561 >> 8;
  v = (v & 0x00FF00FF00FF00FFULL) * 6553601 >> 16;
  return static_cast<uint32_t>((v & 0x0000FFFF0000FFFFULL) * 42949672960001ULL >> 32);
}

// Reads a run of digits into mantissa; returns how many were read. Stops
// early (returning more than 19) once the mantissa could overflow.
size_t readDigits(const char*& p, const char* end, uint64_t& mantissa) {
  size_t count = 0;
  while (end - p >= 8 && count <= 11) {
    const uint64_t v = load8(p);
    if (!eightDigits(v)) break;
    mantissa = mantissa * 100000000ULL + eightDigitsValue(v);
    p += 8;
    count += 8;
  }
  while (p < end && isDigit(*p)) {
    if (count > 19) return count;
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
    ++count;
  }
  return count;
}

}  // namespace

bool ParseFloatFast(std::string_view text, double& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Leading zeros are not significant digits.
  const char* const intStart = p;
  while (p < end && *p == '0') ++p;
  bool anyDigit = p != intStart;
  uint64_t mantissa = 0;
  const size_t intDigits = readDigits(p, end, mantissa);
  anyDigit = anyDigit || intDigits > 0;
  size_t significant = intDigits;
  int exponent = 0;
  if (p < end && *p == '.') {
    ++p;
    if (significant == 0) {
      const char* const zeros = p;
      while (p < end && *p == '0') ++p;
      exponent -= static_cast<int>(p - zeros);
      anyDigit = anyDigit || p != zeros;
    }
    const size_t fracDigits = readDigits(p, end, mantissa);
    if (fracDigits > 19) return false;
    exponent -= static_cast<int>(fracDigits);
    significant += fracDigits;
    anyDigit = anyDigit || fracDigits > 0;
  }
  if (!anyDigit || significant > 15) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool expNegative = false;
    if (p < end && (*p == '+' || *p == '-')) {
      expNegative = *p == '-';
      ++p;
    }
    int written = 0;
    size_t expDigits = 0;
    while (p < end && isDigit(*p)) {
      // Beyond four digits the value is far outside the fast range anyway.
      if (++expDigits > 4) return false;
      written = written * 10 + (*p - '0');
      ++p;
    }
    if (expDigits == 0) return false;
    exponent += expNegative ? -written : written;
  }
  if (p != end) return false;
  double value = static_cast<double>(mantissa);
  if (mantissa != 0) {
    if (exponent < -22 || exponent > 22) return false;
    // Both operands are exact (mantissa < 10^15 < 2^53, 10^k for k <= 22),
    // so the single operation rounds correctly, as from_chars would.
    if (exponent >= 0) {
      value *= kPowersOfTen[static_cast<size_t>(exponent)];
    } else {
      value /= kPowersOfTen[static_cast<size_t>(-exponent)];
    }
  }
  out = negative ? -value : value;
  return true;
}

char ParseFloatPreferredSeparator() {
  return tPreferredSeparator;
}

void SetParseFloatPreferredSeparator(char separator) {
  tPreferredSeparator = separator == ',' ? ',' : '.';
}

double ParseFloatText(std::string_view text) {
  const char first = tPreferredSeparator;
  double value = 0.0;
  // Geometry text: one pass settles the common case.
  if (first == '.' && ParseFloatFast(text, value)) return value;
  const char second = first == '.' ? ',' : '.';
  if (convertWith(text, first, value)) return value;
  if (convertWith(text, second, value)) {
    tPreferredSeparator = second;
    return value;
  }
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGFLOAT, text);
}

}  // namespace curvista
