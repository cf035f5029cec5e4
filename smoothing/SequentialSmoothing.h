#pragma once
// The procedures' loop over the input on the calling thread, and what the
// host hears after each input shape, which the pooled procedures repeat in
// the same order.

#include "PrepareSmoothingOutput.h"
#include "ShapeSmoother.h"
#include "TSmoothKernel.h"
#include "TSmoothingHost.h"

namespace curvista {

// Refuses a bad degree before anything is changed, prepares the output and
// adds the smoothed shape of every input shape in uid order. Stops after
// telling the user when a part or ring is too large (srTooManyVertices; the
// shapes before it are added); exceptions of the layers pass through.
TSmoothResult SmoothInOrder(TSmoothingHost& host, SmoothingKind kind, ReadBackPath path);

// After each input shape, a gap in the uids included: a line job lets the
// host breathe and then advances the gauge, a polygon job the other way
// round.
void ShapeFinished(TSmoothingHost& host, SmoothingKind kind);

// Tells the user that a part or ring is too large; the job then ends.
void StopAtVertexLimit(TSmoothingHost& host);

}  // namespace curvista
