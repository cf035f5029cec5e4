#pragma once
// Finds the shape of a layer under a point of the map, for the view's select
// mode. Reads the layer through its iteration, so the caller must not be in
// the middle of using a shape the layer served; keeps no state.

#include <cstdint>

#include "GisTypes.h"

namespace curvista {

class TGIS_LayerVector;

class MapHitTest {
 public:
  // The uid of the shape drawn on top at `at` (the last in uid order), or 0:
  // an area hit inside its rings (holes excluded) or on its outline, a line
  // or a marker within `tolerance` map units. Hidden, deleted and empty
  // shapes are never hit.
  static int32_t FindShapeAt(TGIS_LayerVector& layer, const GeoPoint& at, double tolerance);
};

}  // namespace curvista
