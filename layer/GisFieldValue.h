#pragma once
// What a field keeps of a value given to it: the conversion by the field's
// type that SetField applies before the value joins a shape's own values.

#include "TGIS_FieldInfo.h"
#include "TGIS_Variant.h"

namespace curvista {

// The value field stores for value. Unassigned, null and empty text give
// Null. A String field takes the value as it is and widens to hold its text;
// a Number field without decimals keeps integers as integers (Int32 when
// they fit); a Number field with decimals and a Float field keep doubles;
// Boolean and Date fields keep their kind. Throws EGIS_Exception (0070 for
// numbers, 0071 booleans, 0072 dates) when the value does not convert.
TGIS_Variant GisFieldValue(TGIS_FieldInfo& field, const TGIS_Variant& value);

}  // namespace curvista
