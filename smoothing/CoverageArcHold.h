#pragma once
// The deviation bound (SmoothingSettings::MaxDeviation) on a coverage's
// shared boundaries: each arc is held to its input as a line or a ring is
// (StretchHold.h), once, so every neighbour along it gets the same held
// points and the coverage stays seamless. A ring or line rebuilt from its
// arcs lies within the bound of its input, since its input is made of the
// same arcs' input.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "CoverageArcSmoothing.h"
#include "CoverageTopology.h"
#include "PolygonRepairResult.h"
#include "SmoothKernel.h"
#include "SmoothingResult.h"

namespace curvista {

// Holds every arc of `arcs` (smoothed with `degree` passes) to `bound`,
// on `threads` threads with one kernel each; splitsLast(a) says whether
// arc a's last segment was split (a boundary that goes on past its end
// node). Fills arcs.Held and arcs.Bound; a held arc's points replace its
// smoothed ones (arcs.MovedPoints).
void HoldArcsToBound(const CoverageTopology& topology, int degree, double bound, int threads,
                     std::vector<std::unique_ptr<SmoothKernel>>& kernels,
                     const std::function<bool(std::size_t)>& splitsLast, SmoothedArcs& arcs);

// Adds to `repair` what the bound held along ring or line r of the
// topology: its arcs' held stretches, and the largest of their bounds.
void AddArcHolds(const CoverageTopology& topology, const SmoothedArcs& arcs, std::size_t r,
                 PolygonRepairResult& repair);

// The stretches held over all arcs, each shared stretch once, into the
// run's result.
void AddHeldArcs(const SmoothedArcs& arcs, SmoothingResult& result);

}  // namespace curvista
