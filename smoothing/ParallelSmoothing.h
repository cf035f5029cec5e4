#pragma once
// The line and polygon procedures with the per-shape work spread over a pool
// of threads. The output is byte for byte that of the sequential loop: the
// calling thread reads the input shapes, adds the results in uid order and
// talks to the host; the workers touch neither layer nor host and run the
// same per-shape step (ShapeSmoother.h) as the sequential procedures.

#include "PrepareSmoothingOutput.h"
#include "SmoothingCall.h"
#include "SmoothingResult.h"

namespace curvista {

// One thread per core the system reports (at least 1).
int DefaultSmoothingThreads();

// call.Settings.Threads counts every thread doing work, the calling one
// included, which helps with the smoothing while it waits for the next
// shape in order. Must be called on the thread that owns the layers and the
// host. A degree other than 1 to 3 is refused before the output is touched.
// Returns srTooManyVertices after the vertex-limit stop (the user told, the
// shapes before added); an exception of a layer operation or of a worker
// ends the job after the shapes before it were added, as in the sequential
// path.
SmoothingResult SmoothPooled(const SmoothingCall& call, SmoothingKind kind);

}  // namespace curvista
