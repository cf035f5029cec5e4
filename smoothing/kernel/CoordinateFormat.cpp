#include "CoordinateFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FixedNotation.h"

namespace curvista {

namespace {

constexpr int significantDigits = 15;

using fixednotation::beyond15;
using fixednotation::exactPow10;
using fixednotation::lowest15;

// Lays out the significant digits d[0..count) (no trailing zeros, count >= 1)
// of a value with decimal exponent exp10, the way the general format does.
char* layOut(const char* d, int count, int exp10, char* out) {
  if (exp10 >= -4 && exp10 < significantDigits) {
    if (exp10 >= 0) {
      const int integerDigits = exp10 + 1;
      if (count <= integerDigits) {
        std::memcpy(out, d, static_cast<std::size_t>(count));
        out += count;
        for (int i = count; i < integerDigits; ++i) {
          *out++ = '0';
        }
        return out;
      }
      std::memcpy(out, d, static_cast<std::size_t>(integerDigits));
      out += integerDigits;
      *out++ = '.';
      std::memcpy(out, d + integerDigits, static_cast<std::size_t>(count - integerDigits));
      return out + (count - integerDigits);
    }
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > exp10; --i) {
      *out++ = '0';
    }
    std::memcpy(out, d, static_cast<std::size_t>(count));
    return out + count;
  }
  *out++ = d[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, d + 1, static_cast<std::size_t>(count - 1));
    out += count - 1;
  }
  *out++ = 'E';
  unsigned magnitude;
  if (exp10 < 0) {
    *out++ = '-';
    magnitude = static_cast<unsigned>(-exp10);
  } else {
    magnitude = static_cast<unsigned>(exp10);
  }
  return std::to_chars(out, out + 4, magnitude).ptr;
}

int withoutTrailingZeros(const char* d, int count) {
  while (count > 1 && d[count - 1] == '0') {
    --count;
  }
  return count;
}

char* writeSpecial(double v, char* out) {
  if (std::isnan(v)) {
    std::memcpy(out, "NAN", 3);
    return out + 3;
  }
  if (v < 0) {
    *out++ = '-';
  }
  std::memcpy(out, "INF", 3);
  return out + 3;
}

__extension__ typedef unsigned __int128 Uint128;

// The eight decimal digits of value (< 10^8) as one byte each, most
// significant digit in the lowest byte (the order they are written in),
// computed in lanes of one register: halves of four digits, quarters of two,
// bytes of one.
inline std::uint64_t eightDigits(std::uint32_t value) {
  std::uint64_t x = (value / 10000) | (static_cast<std::uint64_t>(value % 10000) << 32);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = hundreds | ((x - hundreds * 100) << 16);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  return tens | ((x - tens * 10) << 8);
}

inline void store64(char* out, std::uint64_t value) {
  std::memcpy(out, &value, 8);
}

inline void store128(char* out, Uint128 value) {
  store64(out, static_cast<std::uint64_t>(value));
  store64(out + 8, static_cast<std::uint64_t>(value >> 64));
}

// The fixed-notation text of digits (10^14 <= digits < 10^15, the 15
// significant digits) with decimal exponent exp10 (-4 .. 14). The digits stay
// in registers and go out in whole 8-byte stores, shifted into place, so
// nothing is written twice and read back; the stores may reach
// MaxCoordinateChars past out.
char* layOutFixed(std::uint64_t digits, int exp10, char* out) {
  const std::uint64_t high =
      eightDigits(static_cast<std::uint32_t>(digits / 100'000'000));  // "0" and 7 digits
  const std::uint64_t low = eightDigits(static_cast<std::uint32_t>(digits % 100'000'000));
  // Trailing zero digits are the zero bytes at the top of the last digits.
  int trailingZeros;
  if (low != 0) {
    trailingZeros = __builtin_clzll(low) / 8;
  } else {
    trailingZeros = 8 + __builtin_clzll(high) / 8;
  }
  const int count = significantDigits - trailingZeros;
  constexpr std::uint64_t ascii = 0x3030303030303030ULL;
  // The 15 digit characters, first in the lowest byte; byte 15 is scratch.
  const Uint128 text = ((static_cast<Uint128>(low | ascii) << 64) | (high | ascii)) >> 8;
  if (exp10 >= 0) {
    const int integerDigits = exp10 + 1;
    store128(out, text);
    if (count <= integerDigits) {
      return out + integerDigits;
    }
    out[integerDigits] = '.';
    store128(out + integerDigits + 1, text >> (8 * integerDigits));
    return out + count + 1;
  }
  store64(out, 0x3030303030302E30ULL);  // "0.000000"
  const int leadingZeros = -exp10 - 1;
  store128(out + 2 + leadingZeros, text);
  return out + 2 + leadingZeros + count;
}

}  // namespace

char* FormatCoordinateGeneral(double v, char* out) {
  if (v == 0.0) {
    // Negative zero, too: a coordinate is never "-0" in the text.
    *out = '0';
    return out + 1;
  }
  if (!std::isfinite(v)) {
    return writeSpecial(v, out);
  }
  // Scientific with 14 fraction digits rounds exactly like the general format
  // with 15 significant digits; only the layout differs.
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v,
                                    std::chars_format::scientific, significantDigits - 1);
  const char* p = buffer;
  if (*p == '-') {
    *out++ = '-';
    ++p;
  }
  char d[significantDigits];
  d[0] = *p++;
  ++p;  // the "."
  std::memcpy(d + 1, p, significantDigits - 1);
  p += significantDigits - 1;
  ++p;  // the "e"
  int exp10 = 0;
  std::from_chars(*p == '+' ? p + 1 : p, result.ptr, exp10);
  return layOut(d, withoutTrailingZeros(d, significantDigits), exp10, out);
}

char* FormatCoordinate(double v, char* out) {
  const double magnitude = std::fabs(v);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) {
    return FormatCoordinateGeneral(v, out);
  }
  // Decimal exponent from the binary one; the true one is this or the next.
  int exp10 = fixednotation::DecimalExponent(magnitude);
  // magnitude * 10^(14 - exp10) lies near [10^14, 10^15). The scale is exact
  // and the two-product's error term is exact, so together they give the
  // exact product, and its correctly rounded integer can be decided exactly.
  const double scale = exactPow10[14 - exp10];
  const double product = magnitude * scale;
  const double error = std::fma(magnitude, scale, -product);
  auto rounded = static_cast<std::int64_t>(product);
  const double fractionLessHalf = (product - static_cast<double>(rounded)) - 0.5;
  // Up when the exact fraction is above one half; an exact tie rounds to
  // even, as printf does.
  rounded += static_cast<std::int64_t>(fractionLessHalf > -error) |
             (static_cast<std::int64_t>(fractionLessHalf == -error) & (rounded & 1));
  if (rounded < lowest15 || rounded > beyond15) {
    // The exponent guess was off near an inexact decade limit.
    return FormatCoordinateGeneral(v, out);
  }
  if (rounded == beyond15) {
    // Rounding carried into the next decade: the value is 10^(exp10 + 1).
    ++exp10;
    rounded = lowest15;
    if (exp10 == significantDigits) {
      return FormatCoordinateGeneral(v, out);  // 1E15: scientific after all
    }
  }
  if (v < 0) {
    *out++ = '-';
  }
  return layOutFixed(static_cast<std::uint64_t>(rounded), exp10, out);
}

std::string FormatCoordinateString(double v) {
  char buffer[MaxCoordinateChars];
  return std::string(buffer, FormatCoordinate(v, buffer));
}

}  // namespace curvista
