#pragma once
// What the window reads of a source through GDAL before and after a run:
// which of its layers can be smoothed, and a layer's shapes for the map
// view. Shapes come out one at a time, as the job reads them, so that the
// view and the job see the same geometry. Owns nothing beyond the call;
// every failure throws EGIS_Exception or std::runtime_error with a Polish
// message naming the source (GDAL's cause after it).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TGIS_Shape.h"

namespace curvista {

struct OgrViewLayer {
  std::string Name;
  int Kind = 0;  // a SmoothingKind as int
  bool Measured = false;
};

// The source's line and polygon layers, in its order; a layer of any
// geometry type takes its kind from its first line or polygon, and one
// without any is left out.
std::vector<OgrViewLayer> OgrListViewLayers(const std::string& source);

// Reads layer `layerName` of `source` (a source of one layer: that one): `begin` once with its kind
// and feature count, then `shape` for every feature that holds a line or polygon of that kind, with
// its place (from 1). Returns false when `stop` was raised before the end.
bool OgrReadViewLayer(const std::string& source, const std::string& layerName,
                      const std::function<void(int kind, int32_t features)>& begin,
                      const std::function<void(int32_t uid, const TGIS_Shape& shape)>& shape,
                      const std::atomic<bool>& stop);

}  // namespace curvista
