#pragma once
// The coordinate a value becomes once it is written with 15 significant
// digits and read back: what a point added to a smoothed shape must already
// be, so that what is checked is what the file holds.

#include "GisTypes.h"

namespace curvista {

// The double that reading FormatCoordinate(v)'s text gives. Stored values
// are fixed points of it.
double StoredCoordinate(double v);

inline GeoPoint StoredPoint(const GeoPoint& p) {
  return {StoredCoordinate(p.X), StoredCoordinate(p.Y)};
}

}  // namespace curvista
