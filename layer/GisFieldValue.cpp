/*
 * Converts a value to what a field of a given type keeps. Empty input is settled first as Null, so
 * the conversions by type see only real content, and whatever fails to convert throws with the
 * value's text in the message. Numbers pass through a double unless they are already integers
 * bound for a whole-number column.
 */
#include "GisFieldValue.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "EGIS_Exception.h"
#include "GisFloatText.h"

namespace curvista {

namespace {

TGIS_Variant numberValue(const TGIS_FieldInfo& field, const TGIS_Variant& value) {
  // A Number column without decimals keeps a given integer exactly.
  if (field.FieldType == FieldType::Number && value.IsInteger() && field.Decimals <= 0) {
    return value;
  }
  std::optional<double> number;
  if (value.IsString()) {
    // The parser's own exception is swallowed so that bad text ends in the same wrong-number error
    // as any other failed conversion.
    try {
      number = ParseFloatText(value.String());
    } catch (const EGIS_Exception&) {
      number.reset();
    }
  } else {
    number = value.ToDouble();
  }
  if (!number) throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGFLOAT, value.ToText());
  if (field.FieldType == FieldType::Float || field.Decimals > 0) return TGIS_Variant(*number);
  const auto whole = TGIS_Variant(*number).ToInt64();
  if (!whole) throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGFLOAT, value.ToText());
  // The smaller kind is used when it fits: the text "42" is kept as Int32, "3000000000" as Int64.
  if (*whole >= std::numeric_limits<int32_t>::min() &&
      *whole <= std::numeric_limits<int32_t>::max()) {
    return TGIS_Variant(static_cast<int32_t>(*whole));
  }
  return TGIS_Variant(*whole);
}

}  // namespace

TGIS_Variant GisFieldValue(TGIS_FieldInfo& field, const TGIS_Variant& value) {
  if (value.IsUnassigned() || value.IsNull() || (value.IsString() && value.String().empty())) {
    return TGIS_Variant::Null();
  }
  switch (field.FieldType) {
    case FieldType::String: {
      const size_t length = value.ToText().size();
      // Changes the caller's field: Width grows to the byte length of the text and never shrinks
      // here. A negative width counts as 0, and the new one is capped at the int32_t maximum.
      if (length > static_cast<size_t>(std::max(field.Width, 0))) {
        field.Width = static_cast<int32_t>(
            std::min<size_t>(length, static_cast<size_t>(std::numeric_limits<int32_t>::max())));
      }
      return value;
    }
    case FieldType::Number:
    case FieldType::Float:
      return numberValue(field, value);
    case FieldType::Boolean: {
      const auto flag = value.ToBoolean();
      if (!flag) throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGBOOLEAN, value.ToText());
      return TGIS_Variant(*flag);
    }
    case FieldType::Date: {
      const auto date = value.ToDateTime();
      if (!date) throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGDATE, value.ToText());
      return TGIS_Variant::FromDateTime(*date);
    }
  }
  // Reached only by a field type without a case above, since each case returns or throws.
  return TGIS_Variant::Null();
}

}  // namespace curvista
