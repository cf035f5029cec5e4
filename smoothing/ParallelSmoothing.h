#pragma once
// The line and polygon procedures with the per-shape work spread over a pool
// of threads. The output is byte for byte that of linie / poligony: the
// calling thread reads the input shapes, adds the results in uid order and
// talks to the host; the workers touch neither layer nor host. A worker
// smooths a shape's parts as the procedures do and computes the coordinates
// that writing and reading the 15-digit geometry text would give back
// (CoordinateRoundTrip.h), building the shape the reader would build; a
// shape with any coordinate the text spells in scientific notation, or any
// other unusual content, goes through the text itself.

#include "TSmoothingHost.h"

namespace curvista {

// One thread per core the system reports (at least 1).
int DefaultSmoothingThreads();

// threads counts every thread doing work, the calling one included, which
// helps with the smoothing while it waits for the next shape in order.
// threads <= 1 runs linie / poligony themselves. Must be called on the
// thread that owns the layers and the host. Returns normally also after the
// vertex-limit stop; an exception of a layer operation or of a worker ends
// the job after the shapes before it were added, as in the sequential path.
void linieParallel(TSmoothingHost& host, int threads);
void poligonyParallel(TSmoothingHost& host, int threads);

}  // namespace curvista
