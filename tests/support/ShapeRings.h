#pragma once
// A shape's parts as plain point lists, for tests and fuzz targets that
// compare geometry or hand it to an oracle.

#include <cstdint>
#include <vector>

#include "GisTypes.h"
#include "TGIS_Shape.h"

namespace curvista::testing {

using PointRings = std::vector<std::vector<GeoPoint>>;

// Every part of the shape, in order, with every point as stored.
inline PointRings ShapeRings(const TGIS_Shape& shape) {
  PointRings rings;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    rings.emplace_back();
    for (int32_t i = 0; i < shape.GetPartSize(part); ++i) {
      rings.back().push_back(shape.GetPoint(part, i));
    }
  }
  return rings;
}

}  // namespace curvista::testing
