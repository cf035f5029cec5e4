#pragma once
// Evens out the spacing of a boundary's vertices before it is smoothed
// again, for the boundaries whose first smoothing crossed another boundary
// or itself. Plain function over points; the caller owns both vectors.
//
// Why: the kernel moves a near-straight vertex toward the midpoint of its
// two neighbours' midpoints and hands that displacement on, scaled, to the
// vertices the next passes insert beside it. Beside a very short segment the
// displacement is many times that segment's length, so the inserted
// vertices are pushed back past the short segment's far end: past a node
// into the neighbour, or back over the boundary itself. With no segment
// more than a few times as long as the one next to it, every displacement
// stays within the segments it came from.

#include <span>
#include <vector>

#include "GisTypes.h"

namespace curvista {

// No segment of a graded line is longer than this many times a segment
// next to it, unless the input's was already or it is an end segment.
inline constexpr double MaxGradedSpacingRatio = 3.0;

// Appends to `out` the points of `line` with points put into every segment
// that is more than MaxGradedSpacingRatio times as long as a segment next to
// it: from the short neighbour's side, at steps of twice, four times, ...
// its length, so that the spacing grows by at most a factor of two. An open
// line's last segment is graded from its end too, starting at the length of
// the segment before it (the kernel moves the vertex before the end toward
// the end itself). The
// inserted points lie on the segment; the line's own points all stay, in
// order. closed: `line` is a cycle (no closing repeat), its last segment
// runs back to its first point, and `out` is a cycle too.
void GradeArcSpacing(std::span<const GeoPoint> line, bool closed, std::vector<GeoPoint>& out);
// The same with the points' Z and M, one per point: a point put into a
// segment gets them interpolated as its X and Y are.
void GradeArcSpacing(std::span<const GeoPoint> line, std::span<const GeoMeasure> measures,
                     bool closed, std::vector<GeoPoint>& out, std::vector<GeoMeasure>& outMeasures);

}  // namespace curvista
