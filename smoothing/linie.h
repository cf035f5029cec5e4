#pragma once
// The line procedure: smooths every polyline of the host's input layer into
// its output layer, which it empties first.

#include "TSmoothingHost.h"

namespace curvista {

// Returns normally also when it stops early at the vertex limit (after
// telling the user); exceptions of the layers pass through.
void linie(TSmoothingHost& host);

}  // namespace curvista
