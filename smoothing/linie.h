#pragma once
// The line procedure: smooths every polyline of the host's input layer into
// its output layer, which it empties first.

#include "ShapeSmoother.h"
#include "SmoothKernel.h"
#include "SmoothingHost.h"

namespace curvista {

// Returns srTooManyVertices when it stops early at the vertex limit (after
// telling the user; the shapes before are added), else srOk; exceptions of
// the layers pass through. A degree other than 1 to 3 is refused before the
// output is touched. The text path is the reference every other way of
// smoothing must equal; the direct one gives the same bytes faster.
SmoothResult linie(SmoothingHost& host, ReadBackPath path = ReadBackPath::Text);

}  // namespace curvista
