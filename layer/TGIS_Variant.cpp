/*
 * Turns a dynamically typed value into a number, boolean, date or text, and holds the calendar
 * arithmetic behind the dates. A date is a count of days from 1899-12-30, its fraction being the
 * time of day. Each conversion switches on the stored kind, and a value that doesn't convert comes
 * back as nullopt, or as empty text from ToText. Text goes through strict parsers that must
 * consume the whole trimmed string, except in ToBoolean, which looks at the first character. Dates
 * go through the encode and decode pair, which accepts years 1 to 9999.
 */
#include "TGIS_Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "EGIS_Exception.h"
#include "GisFloatText.h"

namespace curvista {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day comes last.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first to get the floor; yoe then
  // stays within 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 gives the days before it: 0 for March, 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
  // 1899-12-30 gives 4 * 146097 + 109511 - 719468 = -25569.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil, through the same March-based eras.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before dividing by 365. On the era's last day, 146096, the
  // final term lowers 146000 to 145999, giving year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2 ? 1 : 0;
}

const int64_t kSerialEpoch = daysFromCivil(1899, 12, 30);

bool isLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1..12, since it indexes the table unchecked.
int daysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Cuts control characters as well as spaces. The unsigned cast keeps bytes from 0x80 up from
// comparing as negative and being trimmed. The result points into the caller's text.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Succeeds if the number fills the whole of s; a minus sign is accepted, so callers check the
// range.
bool readInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Accepts YYYYMMDD, or YYYY-MM-DD and YYYY/MM/DD with the same separator twice. GisEncodeDate then
// refuses impossible dates such as 20230229.
std::optional<double> dateFromText(std::string_view text) {
  const std::string_view s = trimBlanks(text);
  int y = 0;
  int m = 0;
  int d = 0;
  if (s.size() == 8 && readInt(s.substr(0, 4), y) && readInt(s.substr(4, 2), m) &&
      readInt(s.substr(6, 2), d)) {
    return GisEncodeDate(y, m, d);
  }
  if (s.size() == 10 && (s[4] == '-' || s[4] == '/') && s[7] == s[4] &&
      readInt(s.substr(0, 4), y) && readInt(s.substr(5, 2), m) && readInt(s.substr(8, 2), d)) {
    return GisEncodeDate(y, m, d);
  }
  return std::nullopt;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
std::optional<int64_t> roundToInt64(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double r = std::round(v);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(r);
}

}  // namespace

std::optional<double> GisEncodeDate(int year, int month, int day) {
  // The month is tested before daysInMonth uses it as an index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month)) {
    return std::nullopt;
  }
  return static_cast<double>(
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kSerialEpoch);
}

bool GisDecodeDate(double serial, int& year, int& month, int& day) {
  if (!std::isfinite(serial)) return false;
  // Floor, not truncation: -0.25 is a time on 1899-12-29, day -1.
  const double whole = std::floor(serial);
  // Years 1..9999 span about 3.65 million days either side of the epoch.
  if (whole < -700000.0 || whole > 3000000.0) return false;
  int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  civilFromDays(static_cast<int64_t>(whole) + kSerialEpoch, y, m, d);
  // The range test above is coarse and keeps the cast defined; this one is exact. 2958465 is
  // 9999-12-31, while 2958466 falls in year 10000. The outputs are untouched on failure.
  if (y < 1 || y > 9999) return false;
  year = static_cast<int>(y);
  month = static_cast<int>(m);
  day = static_cast<int>(d);
  return true;
}

TGIS_Variant TGIS_Variant::Null() {
  TGIS_Variant v;
  v.value_ = NullValue{};
  return v;
}

// The serial is stored unchecked; one that GisDecodeDate refuses becomes empty text in ToText.
TGIS_Variant TGIS_Variant::FromDateTime(double serialDays) {
  TGIS_Variant v;
  v.value_ = DateValue{serialDays};
  return v;
}

std::optional<double> TGIS_Variant::ToDouble() const {
  switch (Kind()) {
    case VariantKind::Int32:
      return static_cast<double>(Int32());
    case VariantKind::Int64:
      return static_cast<double>(Int64());
    case VariantKind::Double:
      return Double();
    case VariantKind::Boolean:
      return Boolean() ? 1.0 : 0.0;
    case VariantKind::DateTime:
      return DateTime();
    case VariantKind::String:
      try {
        return ParseFloatText(trimBlanks(String()));
      } catch (const EGIS_Exception&) {
        return std::nullopt;
      }
    case VariantKind::Unassigned:
    case VariantKind::Null:
      break;
  }
  return std::nullopt;
}

std::optional<int64_t> TGIS_Variant::ToInt64() const {
  switch (Kind()) {
    case VariantKind::Int32:
      return Int32();
    case VariantKind::Int64:
      return Int64();
    case VariantKind::Double:
      return roundToInt64(Double());
    case VariantKind::Boolean:
      return Boolean() ? 1 : 0;
    case VariantKind::DateTime:
      return roundToInt64(DateTime());
    case VariantKind::String: {
      std::string_view s = trimBlanks(String());
      // from_chars takes no plus sign. Text must be a whole number: "12.7" gives nullopt, although
      // the Double 12.7 rounds to 13.
      if (!s.empty() && s[0] == '+') s.remove_prefix(1);
      int64_t v = 0;
      if (s.empty()) return std::nullopt;
      const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
      return v;
    }
    case VariantKind::Unassigned:
    case VariantKind::Null:
      break;
  }
  return std::nullopt;
}

std::optional<bool> TGIS_Variant::ToBoolean() const {
  switch (Kind()) {
    case VariantKind::Boolean:
      return Boolean();
    case VariantKind::Int32:
      return Int32() != 0;
    case VariantKind::Int64:
      return Int64() != 0;
    case VariantKind::Double:
      // NaN compares unequal to 0.0 and would otherwise count as true.
      if (std::isnan(Double())) return std::nullopt;
      return Double() != 0.0;
    case VariantKind::String: {
      const std::string_view s = String();
      if (s.empty()) return std::nullopt;
      // The first character decides, in either case and without trimming: "10" is true, "no" is
      // false, " T" is nullopt.
      const char c = s[0] >= 'a' && s[0] <= 'z' ? static_cast<char>(s[0] - 'a' + 'A') : s[0];
      if (c == '0' || c == 'F' || c == 'N') return false;
      if (c == '1' || c == 'T' || c == 'Y') return true;
      return std::nullopt;
    }
    case VariantKind::DateTime:
    case VariantKind::Unassigned:
    case VariantKind::Null:
      break;
  }
  return std::nullopt;
}

std::optional<double> TGIS_Variant::ToDateTime() const {
  switch (Kind()) {
    case VariantKind::DateTime:
      return DateTime();
    case VariantKind::Double:
      if (!std::isfinite(Double())) return std::nullopt;
      return Double();
    // Integers are taken as day serials, but digits in text are not: "45000" matches neither date
    // form and gives nullopt.
    case VariantKind::Int32:
      return static_cast<double>(Int32());
    case VariantKind::Int64:
      return static_cast<double>(Int64());
    case VariantKind::String:
      return dateFromText(String());
    case VariantKind::Boolean:
    case VariantKind::Unassigned:
    case VariantKind::Null:
      break;
  }
  return std::nullopt;
}

std::string TGIS_Variant::ToText() const {
  switch (Kind()) {
    case VariantKind::String:
      return String();
    case VariantKind::Int32:
      return std::to_string(Int32());
    case VariantKind::Int64:
      return std::to_string(Int64());
    case VariantKind::Double: {
      char buf[40];
      // Without a precision, to_chars writes the shortest text that reads back as the same double,
      // which fits in 40 characters.
      const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, Double());
      return ec == std::errc() ? std::string(buf, ptr) : std::string();
    }
    case VariantKind::Boolean:
      return Boolean() ? "True" : "False";
    case VariantKind::DateTime: {
      int y = 0;
      int m = 0;
      int d = 0;
      // The time of day is dropped. A decoded year has at most four digits, so the text is 10
      // characters and fits buf.
      if (!GisDecodeDate(DateTime(), y, m, d)) return {};
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
      return buf;
    }
    case VariantKind::Unassigned:
    case VariantKind::Null:
      break;
  }
  return {};
}

}  // namespace curvista
