/*
 * Turns variants into the fixed-width text of a column and back. Encoders write into the caller's
 * span, whose size is the column width, and settle missing content first so that it stays blank.
 * Decoding chooses its rule by field type: blank or asterisk-led numbers and dates become Null,
 * while other unreadable Number text becomes zero. A parse failure is caught for Number columns
 * with decimals but passes to the caller for Float ones.
 */
#include "GisDbfValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "GisFloatText.h"

namespace curvista {

namespace {

bool hasNoContent(const TGIS_Variant& v) {
  return v.IsNull() || v.IsUnassigned();
}

void fillBlanks(std::span<char> out) {
  std::fill(out.begin(), out.end(), ' ');
}

// Blanks the whole column first, then copies to its end: "12.50" in a width of 8 gets three blanks
// before it. Text longer than the column keeps its leading characters.
void rightAlign(std::string_view text, std::span<char> out) {
  fillBlanks(out);
  const size_t n = std::min(text.size(), out.size());
  std::memcpy(out.data() + (out.size() - n), text.data(), n);
}

std::string_view trimmed(std::span<const uint8_t> raw) {
  std::string_view s(reinterpret_cast<const char*>(raw.data()), raw.size());
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// A whole decimal number with an optional sign; false on anything else or
// on overflow of T.
template <typename T>
bool parseWhole(std::string_view s, T& out) {
  // from_chars accepts a leading "-" but not a "+", so the plus is dropped here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The end test refuses trailing characters: "12a" parses as 12 but stops early and gives false.
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

void GisEncodeDbfString(const TGIS_Variant& value, std::span<char> out) {
  fillBlanks(out);
  if (hasNoContent(value)) return;
  const std::string text = value.IsString() ? value.String() : value.ToText();
  std::memcpy(out.data(), text.data(), std::min(text.size(), out.size()));
}

void GisEncodeDbfNumber(const TGIS_Variant& value, int32_t decimals, std::span<char> out) {
  const size_t width = out.size();
  if (hasNoContent(value)) {
    fillBlanks(out);
    return;
  }
  // Fixed-point text of a double can run to several hundred digits.
  char text[400];
  size_t length = 0;
  bool negative = false;
  if (value.IsInteger()) {
    // Int32 is widened so one conversion serves both kinds. An int64_t needs at most 20
    // characters, so the buffer cannot run out.
    const int64_t v = value.Kind() == VariantKind::Int32 ? value.Int32() : value.Int64();
    length = static_cast<size_t>(std::to_chars(text, text + sizeof text, v).ptr - text);
    negative = v < 0;
  } else {
    const std::optional<double> v = value.ToDouble();
    if (!v || !std::isfinite(*v)) {
      // An infinity or NaN leaves the column blank, while a value with no number at all gives "0".
      rightAlign(v ? std::string_view() : std::string_view("0"), out);
      return;
    }
    // Negative decimals count as none. The conversion fails only when the text outgrows the
    // buffer, and the column then gets "0".
    const auto r = std::to_chars(text, text + sizeof text, *v, std::chars_format::fixed,
                                 std::max(decimals, 0));
    if (r.ec != std::errc()) {
      rightAlign("0", out);
      return;
    }
    length = static_cast<size_t>(r.ptr - text);
    negative = std::round(*v) < 0;
  }
  if (length <= width) {
    rightAlign(std::string_view(text, length), out);
    return;
  }
  std::fill(out.begin(), out.end(), '9');
  if (negative && width > 0) out[0] = '-';
  // With width 8 and 2 decimals dotAt is 6, so out[5] becomes the point and the pattern reads
  // "99999.99". A negative value reads "-9999.99". With no room for the point, the nines stand
  // alone.
  const int64_t dotAt = static_cast<int64_t>(width) - decimals;  // 1-based column of "."
  if (decimals > 0 && dotAt > 0) out[static_cast<size_t>(dotAt - 1)] = '.';
}

void GisEncodeDbfFloat(const TGIS_Variant& value, std::span<char> out) {
  fillBlanks(out);
  if (hasNoContent(value)) return;
  const double v = value.ToDouble().value_or(0.0);
  if (!std::isfinite(v)) return;
  char text[64];
  // Precision 14 gives one digit before the point and 14 after it, so a positive mantissa is
  // exactly 16 characters long.
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 14);
  const std::string_view s(text, static_cast<size_t>(r.ptr - text));
  const size_t e = s.find('e');
  const std::string_view mantissa = s.substr(0, e);
  const char sign = s[e + 1];
  std::string_view digits = s.substr(e + 2);
  // The exponent is padded to three digits so that the text comparison below orders like numbers:
  // "03" becomes "003", which is not above "099", and "03" is written. For 1e-120 the digits are
  // "120", so 99 is written after the minus sign.
  char exponent[3] = {'0', '0', '0'};
  if (digits.size() > 3) digits = digits.substr(digits.size() - 3);
  std::memcpy(exponent + (3 - digits.size()), digits.data(), digits.size());
  const bool tooLarge = std::string_view(exponent, 3) > "099";
  // The 15-digit form keeps its first 16 characters and a two-digit exponent,
  // so a negative value keeps one mantissa digit fewer.
  char result[20];
  std::memset(result, ' ', sizeof result);
  const size_t keep = std::min<size_t>(16, mantissa.size());
  std::memcpy(result, mantissa.data(), keep);
  result[16] = 'E';
  result[17] = sign;
  result[18] = tooLarge ? '9' : exponent[1];
  result[19] = tooLarge ? '9' : exponent[2];
  // A column narrower than 20 gets only the leading characters, and a wider one keeps its blanks
  // on the right.
  std::memcpy(out.data(), result, std::min(out.size(), sizeof result));
}

void GisEncodeDbfBoolean(const TGIS_Variant& value, std::span<char> out) {
  fillBlanks(out);
  if (hasNoContent(value) || out.empty()) return;
  const std::optional<bool> b = value.ToBoolean();
  if (b) out[0] = *b ? 'Y' : 'N';
}

void GisEncodeDbfDate(const TGIS_Variant& value, std::span<char> out) {
  if (hasNoContent(value)) {
    fillBlanks(out);
    return;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  const std::optional<double> serial = value.ToDateTime();
  if (!serial || !GisDecodeDate(*serial, year, month, day)) {
    rightAlign("19000101", out);
    return;
  }
  char text[8];
  const int parts[3] = {year, month, day};
  const int widths[3] = {4, 2, 2};
  char* p = text;
  for (int i = 0; i < 3; ++i) {
    int v = parts[i];
    // Digits are filled from the right with leading zeros, so month 3 becomes "03". Each part then
    // moves p on by its width.
    for (int d = widths[i] - 1; d >= 0; --d) {
      p[d] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    p += widths[i];
  }
  rightAlign(std::string_view(text, 8), out);
}

TGIS_Variant GisDecodeDbfValue(FieldType type, std::span<const uint8_t> raw, int32_t width,
                               int32_t decimals) {
  switch (type) {
    case FieldType::String: {
      // Only the end is trimmed, as leading blanks belong to the text. An all-blank column gives
      // empty text, not Null.
      std::string_view s(reinterpret_cast<const char*>(raw.data()), raw.size());
      while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
      return TGIS_Variant(s);
    }
    case FieldType::Number: {
      const std::string_view s = trimmed(raw);
      if (s.empty() || s.front() == '*') return TGIS_Variant::Null();
      if (decimals > 0) {
        try {
          return TGIS_Variant(ParseFloatText(s));
        } catch (...) {
          // The fallback is an Int32 zero, although readable values in such a column are doubles.
          return TGIS_Variant(int32_t{0});
        }
      }
      // Nine digits at most make 999999999, which fits int32_t, while ten could overflow it. The
      // choice follows the column width, not the value, so a column gives one integer kind
      // throughout.
      if (width <= 9) {
        int32_t v = 0;
        return TGIS_Variant(parseWhole(s, v) ? v : int32_t{0});
      }
      int64_t v = 0;
      return TGIS_Variant(parseWhole(s, v) ? v : int64_t{0});
    }
    case FieldType::Float: {
      const std::string_view s = trimmed(raw);
      if (s.empty() || s.front() == '*') return TGIS_Variant::Null();
      return TGIS_Variant(ParseFloatText(s));
    }
    case FieldType::Boolean: {
      if (raw.empty()) return TGIS_Variant::Null();
      switch (raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
        case '1':
          return TGIS_Variant(true);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
        case '0':
          return TGIS_Variant(false);
        default:
          return TGIS_Variant::Null();
      }
    }
    case FieldType::Date: {
      const std::string_view s = trimmed(raw);
      if (s.empty() || s.front() == '*' || s.size() < 8) return TGIS_Variant::Null();
      int year = 0;
      int month = 0;
      int day = 0;
      // Fixed positions: "20240315" gives 2024, 3 and 15. Characters after the eighth are ignored.
      const bool ok = parseWhole(s.substr(0, 4), year) && parseWhole(s.substr(4, 2), month) &&
                      parseWhole(s.substr(6, 2), day);
      if (!ok) return TGIS_Variant::Null();
      const std::optional<double> serial = GisEncodeDate(year, month, day);
      return serial ? TGIS_Variant::FromDateTime(*serial) : TGIS_Variant::Null();
    }
  }
  return {};
}

}  // namespace curvista
