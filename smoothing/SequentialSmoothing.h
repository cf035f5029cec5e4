#pragma once
// The procedures' loop over the input on the calling thread, and what the
// host hears after each input shape, which the pooled procedures repeat in
// the same order.

#include "PrepareSmoothingOutput.h"
#include "ShapeSmoother.h"
#include "SmoothKernel.h"
#include "SmoothingHost.h"

namespace curvista {

// Refuses a bad degree before anything is changed, prepares the output and
// adds the smoothed shape of every input shape in uid order. Stops after
// telling the user when a part or ring is too large (srTooManyVertices; the
// shapes before it are added); exceptions of the layers pass through.
SmoothResult SmoothInOrder(SmoothingHost& host, SmoothingKind kind, ReadBackPath path);

// After each input shape, a gap in the uids included: a line job lets the
// host breathe and then advances the gauge, a polygon job the other way
// round.
void ShapeFinished(SmoothingHost& host, SmoothingKind kind);

// Tells the user that a part or ring is too large; the job then ends.
void StopAtVertexLimit(SmoothingHost& host);

}  // namespace curvista
