#pragma once
// The procedures' loop over the input on the calling thread, and what
// follows each input shape, which the pooled procedures and the coverages
// repeat in the same order.

#include <cstdint>

#include "PolygonRepairResult.h"
#include "PrepareSmoothingOutput.h"
#include "SmoothingCall.h"
#include "SmoothingResult.h"
#include "TGIS_Shape.h"

namespace curvista {

// Refuses a bad degree before anything is changed, prepares the output and
// adds the smoothed shape of every input shape in uid order. Stops after
// telling the user when a part or ring is too large (srTooManyVertices; the
// shapes before it are added); exceptions of the layers pass through.
SmoothingResult SmoothInOrder(const SmoothingCall& call, SmoothingKind kind);

// After each input uid, a gap included: the caller's event hears of it
// (result: the shape just added, or null), then a line job lets the host
// breathe and advances the gauge, a polygon job the other way round.
void FinishShape(const SmoothingCall& call, SmoothingKind kind, int32_t inputUid,
                 const TGIS_Shape* result, const PolygonRepairResult& repair);

// Tells the user that a part or ring is too large; the job then ends.
void StopAtVertexLimit(SmoothingHost& host);

}  // namespace curvista
