#pragma once
// The event the procedures raise once per input uid, in uid order, a gap in
// the uids included: what the caller's own per-shape work (figures, kept
// attributes, the streamed write of the record) hangs on.

#include <cstdint>
#include <functional>

#include "PolygonRepairResult.h"
#include "TGIS_Shape.h"

namespace curvista {

// result: the shape just added to the output for input shape inputUid
// (owned by the output layer), or null when the uid gave none (a gap, a
// Null shape, a line without points, a polygon without a ring to smooth).
// repair: what mending the smoothed polygon did (nothing for lines and
// coverages). Raised right after the shape is added, before the gauge
// advances for it.
using ShapeFinished = std::function<void(int32_t inputUid, const TGIS_Shape* result,
                                         const PolygonRepairResult& repair)>;

}  // namespace curvista
