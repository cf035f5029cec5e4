#pragma once
// Rendering parameters of a layer or a shape: plain values, copied by value.
// The map view reads them; nothing in the layer model interprets them.

#include <cstdint>

namespace curvista {

// Colours are 0x00BBGGRR: red in the lowest byte.
using TGIS_Color = uint32_t;

enum class TGIS_MarkerStyle : uint8_t {
  Box = 0,
  Circle = 1,
  Cross = 2,
  DiagCross = 3,
  TriangleUp = 4,
  TriangleDown = 5,
  TriangleLeft = 6,
  TriangleRight = 7,
};

enum class TGIS_BrushStyle : uint8_t {
  Solid = 0,
  Transparent = 1,
};

struct TGIS_ParamsMarker {
  TGIS_MarkerStyle Style = TGIS_MarkerStyle::Box;
  TGIS_Color Color = 0x000000;
  int32_t Size = 100;
};

struct TGIS_ParamsLine {
  TGIS_Color Color = 0x000000;
  int32_t Width = 1;
};

struct TGIS_ParamsArea {
  TGIS_Color Color = 0xFFFFFF;
  TGIS_BrushStyle Pattern = TGIS_BrushStyle::Solid;
  TGIS_Color OutlineColor = 0x000000;
  int32_t OutlineWidth = 1;
};

struct TGIS_Params {
  TGIS_ParamsMarker Marker;
  TGIS_ParamsLine Line;
  TGIS_ParamsArea Area;
};

}  // namespace curvista
