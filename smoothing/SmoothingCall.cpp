#include "SmoothingCall.h"

#include "CoverageSmoothing.h"
#include "LineCoverage.h"
#include "ParallelSmoothing.h"
#include "SequentialSmoothing.h"

namespace curvista {

SmoothingResult RunSmoothing(const SmoothingCall& call, SmoothingKind kind) {
  if (call.Settings.Coverage)
    return kind == SmoothingKind::Lines ? SmoothLineCoverage(call) : SmoothPolygonCoverage(call);
  // One thread needs no pool: the calling thread reads, smooths and adds.
  if (call.Settings.Threads > 1) return SmoothPooled(call, kind);
  return SmoothInOrder(call, kind);
}

}  // namespace curvista
