#pragma once
// An attribute value. Unassigned (no value given) and Null (an explicitly
// empty value) are distinct from each other and from every typed value.
// Text is kept as 8-bit bytes in the code page of the layer's text in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace curvista {

enum class VariantKind : uint8_t {
  Unassigned,
  Null,
  String,
  Int32,
  Int64,
  Double,
  Boolean,
  DateTime
};

// Date-time values are serial days since 1899-12-30 (the fraction is the time
// of day). These convert between serials and the proleptic Gregorian calendar.
// GisEncodeDate returns nullopt for a day that does not exist.
std::optional<double> GisEncodeDate(int year, int month, int day);
// Breaks the whole-day part of a serial into y/m/d (time of day ignored).
// Returns false for a serial outside years 1..9999 or a NaN.
bool GisDecodeDate(double serial, int& year, int& month, int& day);

class TGIS_Variant {
 public:
  TGIS_Variant() = default;  // unassigned
  explicit TGIS_Variant(std::string text) : value_(std::move(text)) {}
  explicit TGIS_Variant(std::string_view text) : value_(std::string(text)) {}
  explicit TGIS_Variant(const char* text) : value_(std::string(text)) {}
  explicit TGIS_Variant(int32_t v) : value_(v) {}
  explicit TGIS_Variant(int64_t v) : value_(v) {}
  explicit TGIS_Variant(double v) : value_(v) {}
  explicit TGIS_Variant(bool v) : value_(v) {}

  static TGIS_Variant Null();
  static TGIS_Variant FromDateTime(double serialDays);

  VariantKind Kind() const { return static_cast<VariantKind>(value_.index()); }
  bool IsUnassigned() const { return Kind() == VariantKind::Unassigned; }
  bool IsNull() const { return Kind() == VariantKind::Null; }
  bool IsString() const { return Kind() == VariantKind::String; }
  bool IsInteger() const { return Kind() == VariantKind::Int32 || Kind() == VariantKind::Int64; }

  // Raw access; valid only for the matching Kind (std::bad_variant_access otherwise).
  const std::string& String() const { return std::get<std::string>(value_); }
  int32_t Int32() const { return std::get<int32_t>(value_); }
  int64_t Int64() const { return std::get<int64_t>(value_); }
  double Double() const { return std::get<double>(value_); }
  bool Boolean() const { return std::get<bool>(value_); }
  double DateTime() const { return std::get<DateValue>(value_).serial; }

  // Conversions used by the attribute writer and SetField. Each returns
  // nullopt when the value cannot be converted; unassigned and null never
  // convert. Text converts with the tolerant float reader (numbers), by its
  // first character (booleans) or as yyyymmdd / yyyy-mm-dd (dates).
  std::optional<double> ToDouble() const;
  // Integers as they are; floats and dates rounded half away from zero when
  // the result fits; text as a whole decimal number.
  std::optional<int64_t> ToInt64() const;
  std::optional<bool> ToBoolean() const;
  std::optional<double> ToDateTime() const;
  // Text form: strings as they are, integers in decimal, floats in the
  // shortest form that reads back exactly, booleans "True"/"False", dates
  // yyyy-mm-dd; unassigned and null give "".
  std::string ToText() const;

  friend bool operator==(const TGIS_Variant&, const TGIS_Variant&) = default;

 private:
  struct NullValue {
    friend bool operator==(const NullValue&, const NullValue&) = default;
  };
  struct DateValue {
    double serial = 0.0;
    friend bool operator==(const DateValue&, const DateValue&) = default;
  };
  // Order matches VariantKind.
  std::variant<std::monostate, NullValue, std::string, int32_t, int64_t, double, bool, DateValue>
      value_;
};

// A shape's own attribute values; entry i belongs to the layer field i.
using TGIS_VariantList = std::vector<TGIS_Variant>;

}  // namespace curvista
