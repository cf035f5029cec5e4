#pragma once
// A sound upper bound of how far a segment lies from a set of segments: of
// the largest distance from any point of the segment, not only from its
// ends, to the nearest point of the set. It is what the deviation bound
// (SmoothingSettings::MaxDeviation) checks: the distance measured at the
// vertices alone can miss a segment that bows away between two vertices
// lying on the input.

#include <algorithm>
#include <cmath>

#include "GisSegmentDistance.h"
#include "GisTypes.h"

namespace curvista {

// The segment of a set nearest to a point, and its distance.
struct NearestSegment {
  double Distance = INFINITY;
  GeoPoint A{};
  GeoPoint B{};
};

inline double SegmentDistance(const GeoPoint& p, const NearestSegment& s) {
  return std::sqrt(GisSegmentDistance2(p, s.A, s.B));
}

// An upper bound of the distance from every point of [p, q] to the set,
// given each end's nearest segment (np, nq); nearest(x) finds it for any
// point x. Two bounds, the smaller taken:
// - the distance to one segment is convex along [p, q], so the larger of
//   p's and q's distances to the same segment bounds the whole of [p, q];
// - the distance to the set changes no faster than the point moves, so it
//   is at most (dp + dq + |pq|) / 2 anywhere on [p, q].
// Where the bound is above limit while both ends lie within it, the
// segment is halved and each half bounded alone, so a bound at or below
// limit is proven rather than estimated; a result above limit means a
// point further than limit, or halving down to depth found no proof.
template <typename Nearest>
double SegmentBound(const GeoPoint& p, const NearestSegment& np, const GeoPoint& q,
                    const NearestSegment& nq, Nearest& nearest, double limit, int depth = 12) {
  const double convex = std::min(std::max(np.Distance, SegmentDistance(q, np)),
                                 std::max(SegmentDistance(p, nq), nq.Distance));
  const double dx = q.X - p.X, dy = q.Y - p.Y;
  const double tent = (np.Distance + nq.Distance + std::sqrt(dx * dx + dy * dy)) / 2;
  const double bound = std::min(convex, tent);
  if (bound <= limit || std::max(np.Distance, nq.Distance) > limit || depth <= 0) return bound;
  const GeoPoint m{(p.X + q.X) / 2, (p.Y + q.Y) / 2};
  if (m == p || m == q) return bound;  // nothing left to halve
  const NearestSegment nm = nearest(m);
  const double halves = std::max(SegmentBound(p, np, m, nm, nearest, limit, depth - 1),
                                 SegmentBound(m, nm, q, nq, nearest, limit, depth - 1));
  return std::min(bound, halves);
}

// The allowance for the coordinates' rounding: a stored coordinate keeps
// 15 significant digits (half a unit of the 15th is 5e-15 of the value,
// in X and in Y), so a point that should lie on the input may lie off it
// by up to about 7e-15 of its largest coordinate; twice that, for the
// arithmetic that placed it.
inline double RoundingAllowance(double largestCoordinate) {
  return 1.5e-14 * std::fabs(largestCoordinate);
}

}  // namespace curvista
