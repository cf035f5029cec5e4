#pragma once
// What the tests hold the event pump to: the host hears from the smoothing
// at least once per this many vertices it handles, so that a window stays
// alive however large a shape is. The kernel looks once per vertex, or once
// per block of 256 vertices at a pending flag; the bound leaves room for
// either.

namespace curvista::testing {

inline constexpr long PumpEveryVertices = 256;

// The fewest calls of the host's ProcessMessages that smoothing runs of
// `vertices` vertices in all (every pass's input counted) may make.
inline long MinimumPumps(long vertices) {
  return vertices / PumpEveryVertices;
}

}  // namespace curvista::testing
