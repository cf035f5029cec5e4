#pragma once
// Z and M of a smoothed line part or ring, for layers that carry them. The
// part is smoothed once more with its measures carried by the kernel
// (SmoothKernel::StartRunWithMeasures), which gives every vertex of the
// run its Z and M by the weights that give its X and Y; the plain 2D
// smoothing is not touched. Owns nothing.

#include <span>
#include <vector>

#include "GisTypes.h"
#include "SmoothKernel.h"

namespace curvista {

// An M below -1e38 is "no data" in a shapefile, not a value.
bool IsNoDataMeasure(double m);

// Z and M for every vertex of `smoothed`, a run's points as the result
// stores them, `run` and `runMeasures` (one per point), with some of them
// left out (repeats of a first vertex, a loop cut away) and crossing points
// put in: a vertex found in the run, looked for from the last one found
// on, gets that vertex's; any other is interpolated along the result
// between the neighbours that were found. ring: a closing vertex not found
// repeats the first one's.
void MeasuresAlongResult(std::span<const GeoPoint> run, std::span<const GeoMeasure> runMeasures,
                         bool ring, std::span<const GeoPoint> smoothed,
                         std::vector<GeoMeasure>& out);

// `points` and `measures` are one input part (a ring closed, as stored);
// `smoothed` is that part as the result shape holds it. Puts into `out` one
// Z and M per vertex of `smoothed`: those of the run's vertex it was read
// back from, or, for a vertex the run does not hold (a ring mended at a
// crossing), interpolated along the result between its neighbours that it
// does hold; the closing vertex of a closed ring repeats the first one's.
// An M below -1e38 is "no data": every vertex whose weights touch one gets
// no data (the part's first no-data value), the others are smoothed from
// measured vertices only. On srTooManyVertices `out` is of no use.
SmoothResult SmoothPartMeasures(SmoothKernel& kernel, std::span<const GeoPoint> points,
                                std::span<const GeoMeasure> measures, bool ring, int degree,
                                std::span<const GeoPoint> smoothed, std::vector<GeoMeasure>& out);

}  // namespace curvista
