#pragma once
// The polygon procedure for coverages: neighbours keep their shared
// boundaries. Every shared boundary is smoothed once, as a line between the
// nodes where it starts and stops being shared, and both neighbours get the
// very same points; a boundary without any node (an island, a hole filled by
// another polygon) is smoothed once all round. A boundary that comes out
// crossing another one or itself, where the input's do not, is smoothed
// again from evenly spaced points, then with fewer passes, down to its input
// points, and both neighbours get that. Reads the whole input first,
// empties the output and adds the shapes in uid order, like poligony.

#include "SmoothingCall.h"
#include "SmoothingResult.h"

namespace curvista {

// poligony with settings.Coverage. The settings' thread count counts the
// calling thread too (at least 1); the output bytes are the same for every
// count. Returns normally also after the vertex-limit stop (after telling
// the user; srTooManyVertices); exceptions of the layers pass through.
SmoothingResult SmoothPolygonCoverage(const SmoothingCall& call);

}  // namespace curvista
