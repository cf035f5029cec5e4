#pragma once
// One attribute field definition; owned by its layer's field list.

#include <cstdint>
#include <string>

#include "GisTypes.h"

namespace curvista {

struct TGIS_FieldInfo {
  bool Deleted = false;
  // The column exists in the layer's stored attribute table; shapes without
  // an own value read it from there.
  bool InFile = false;
  ::curvista::FieldType FieldType = ::curvista::FieldType::String;
  // Name, width and decimals as read from storage; stored values are looked
  // up by LoadedName even after a rename.
  std::string LoadedName;
  int32_t LoadedWidth = 0;
  int32_t LoadedDecimals = 0;
  std::string Name;
  int32_t Width = 0;
  int32_t Decimals = 0;
  // Width of a binary-encoded value; 0 for text-encoded columns.
  int32_t BinaryWidth = 0;
  // Column name written to the attribute file (at most its format's length).
  std::string StoredName;
  bool ReadOnly = false;
  // Skipped by ImportStructure and CopyFields, never modifiable.
  bool Excluded = false;
};

}  // namespace curvista
