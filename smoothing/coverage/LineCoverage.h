#pragma once
// The line procedure for networks: lines keep their junctions. The nodes
// are the ends of every line, the vertices where lines meet or part, and the
// points where a line ends on another one's segment (put into that one as
// a vertex). Every node stays where it is, the stretch between two nodes is
// smoothed once and every line along it gets the very same points, each in
// its own direction; a closed line without any node on it (a contour) is
// smoothed all round. A stretch that comes out crossing or touching another
// one or itself, where the input's do not, is smoothed again a step further
// back, down to its input points. Reads the whole input first, empties the
// output and adds the shapes in uid order, like linie.

#include "SmoothingCall.h"
#include "SmoothingResult.h"

namespace curvista {

// linie with settings.Coverage. The settings' thread count counts the
// calling thread too (at least 1); the output bytes are the same for every
// count. In the result, Arcs are the stretches between nodes and
// BoundaryCrossings the places where the output's lines still cross or
// touch because the input's lines do there already. Returns normally also
// after the vertex-limit stop (srTooManyVertices); exceptions of the
// layers pass through.
SmoothingResult SmoothLineCoverage(const SmoothingCall& call);

}  // namespace curvista
