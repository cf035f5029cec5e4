#pragma once
// Reading OGC Well-Known Text into shapes, and the tolerant number reader.

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string_view>

#include "GisFloatText.h"
#include "TGIS_Shape.h"

namespace curvista {

class TGIS_LayerVector;

// Parses POINT, MULTIPOINT, LINESTRING, MULTILINESTRING, POLYGON and
// MULTIPOLYGON text into a new shape built with the five construction
// arguments. Text after the geometry is ignored. Throws EGIS_Exception
// (0141 for an unknown keyword, 0070 for a bad number) or
// GisWktAbort for a list that does not open with "(" or ends early.
std::unique_ptr<TGIS_Shape> ParseWKT(std::string_view text, const TGIS_Shape* source,
                                     std::span<const uint8_t> buffer, bool borrowed, int32_t uid,
                                     TGIS_LayerVector* layer);

// The shape described by the text (uid -1, no layer), or null when the text
// cannot be read. The caller owns the result.
std::unique_ptr<TGIS_Shape> CreateShapeFromWKT(std::string_view text);

// Thrown for text that is abandoned without a message.
struct GisWktAbort : std::exception {
  const char* what() const noexcept override { return "WKT text abandoned"; }
};

}  // namespace curvista
