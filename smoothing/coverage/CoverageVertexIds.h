#pragma once
// The distinct vertices of a coverage's rings, found on the worker pool.
// Plain function; the caller owns both output vectors.

#include <cstdint>
#include <span>
#include <vector>

#include "GisTypes.h"

namespace curvista {

// Numbers the distinct points in the order of their first occurrence:
// vertices[ids[i]] == points[i], each vertex holding the coordinates of
// its first occurrence. Points are the same when they compare equal (-0 and
// +0 do; a NaN is like nothing, not even itself). The result is the same
// for every thread count. points.size() must be below 2^32 - 1.
void FindDistinctVertices(std::span<const GeoPoint> points, int threads,
                          std::vector<GeoPoint>& vertices, std::vector<uint32_t>& ids);

}  // namespace curvista
