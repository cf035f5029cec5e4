#pragma once
// Encoding and decoding of one dBASE column value, kept apart from the table
// so each rule can be checked alone. Encoders fill exactly `out.size()`
// bytes (the column width) and never allocate.

#include <cstdint>
#include <span>

#include "GisTypes.h"
#include "TGIS_Variant.h"

namespace curvista {

// Values without content (null, and unassigned: a shape that has no value
// and no stored record) are written as the column's empty value, blanks,
// in every column type, so no value is invented for them.

// C: text left-aligned, cut at the width, padded with blanks.
void GisEncodeDbfString(const TGIS_Variant& value, std::span<char> out);
// N: integers as they are, anything else as a float in fixed point with
// `decimals` decimals, right-aligned; too long a text becomes the overflow
// pattern of nines (with "-" first for a negative value and "." where the
// decimals start). A value that cannot be converted is written "0".
void GisEncodeDbfNumber(const TGIS_Variant& value, int32_t decimals, std::span<char> out);
// F (width 20): scientific with 15 significant digits and a two-digit
// exponent, e.g. 1.23450000000000E+03; exponents beyond 99 are written 99.
void GisEncodeDbfFloat(const TGIS_Variant& value, std::span<char> out);
// L: "Y" or "N"; blank when the value is not a boolean.
void GisEncodeDbfBoolean(const TGIS_Variant& value, std::span<char> out);
// D: yyyymmdd right-aligned; "19000101" when the value is no valid date.
void GisEncodeDbfDate(const TGIS_Variant& value, std::span<char> out);

// Decodes the raw bytes of one column. Throws only for an F value that is
// no number (the table reports that as a missing field).
TGIS_Variant GisDecodeDbfValue(FieldType type, std::span<const uint8_t> raw, int32_t width,
                               int32_t decimals);

}  // namespace curvista
