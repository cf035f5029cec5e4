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

#include <cstddef>

#include "SmoothingHost.h"

namespace curvista {

// What a coverage run found, for the summary.
struct CoverageReport {
  std::size_t Arcs = 0;
  std::size_t JunctionsInserted = 0;  // vertices put into a neighbour's edge
  std::size_t VerticesMerged = 0;     // taken as a neighbour's, off by rounding only
  // Pieces of boundaries that fold back on themselves, smoothed for one ring
  // alone.
  std::size_t UnmatchedPieces = 0;
  // Loops that smoothed boundaries made at sharp corners, cut on the
  // boundary itself, so that both neighbours got the same repaired points.
  std::size_t ArcLoopsCut = 0;
  // Boundaries smoothed again, with evened-out spacing or fewer passes,
  // because their first smoothing crossed another boundary or itself.
  std::size_t ArcsMended = 0;
  // Places (pairs of segments) where two different smoothed boundaries
  // cross or overlap, or one meets itself in a way no loop cut mends, and
  // smoothing them again does not mend either: where the input's own
  // boundaries cross already. Left as they are, since moving one
  // neighbour's copy would open a seam.
  std::size_t BoundaryCrossings = 0;
  // A part or ring was too large: the user was told, the shapes before it
  // are added.
  bool StoppedAtLimit = false;
};

// threads counts the calling thread too (at least 1); the output bytes are
// the same for every count. Returns normally also after the vertex-limit stop
// (after telling the user; stoppedAtLimit); exceptions of the layers pass
// through.
CoverageReport poligonyCoverage(SmoothingHost& host, int threads);

}  // namespace curvista
