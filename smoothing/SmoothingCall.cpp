#include "SmoothingCall.h"

#include <algorithm>

#include "CoverageSmoothing.h"
#include "Deviation.h"
#include "LineCoverage.h"
#include "ParallelSmoothing.h"
#include "SequentialSmoothing.h"

namespace curvista {

namespace {

SmoothingResult runProcedure(const SmoothingCall& call, SmoothingKind kind) {
  if (call.Settings.Coverage)
    return kind == SmoothingKind::Lines ? SmoothLineCoverage(call) : SmoothPolygonCoverage(call);
  // One thread needs no pool: the calling thread reads, smooths and adds.
  if (call.Settings.Threads > 1) return SmoothPooled(call, kind);
  return SmoothInOrder(call, kind);
}

// The procedure, with each result measured against its input when the
// settings ask for it.
SmoothingResult runMeasured(const SmoothingCall& call, SmoothingKind kind) {
  if (!call.Settings.MeasureDeviation) return runProcedure(call, kind);
  if (call.Settings.Threads > 1 && !call.Settings.Coverage) {
    // The pool has read ahead by the time a shape finishes; it measures in
    // its workers, against the copy of the input each of them smooths.
    DeviationTally tally;
    const SmoothingCall measuring{call.Input, call.Output,   call.Settings,
                                  call.Host,  call.Finished, &tally};
    SmoothingResult result = runProcedure(measuring, kind);
    result.MaxDeviation = tally.Largest;
    return result;
  }
  // The other procedures raise the event on the calling thread, in uid
  // order, while the input shape can still be read: the one place to
  // measure each result against its input.
  double largest = 0.0;
  bool unmeasured = false;
  const ShapeFinished measured = [&call, &largest, &unmeasured](int32_t uid,
                                                                const TGIS_Shape* result,
                                                                const PolygonRepairResult& repair) {
    if (result != nullptr) {
      // A source that cannot give the shape again would leave it out of the
      // figure: then there is none.
      if (const TGIS_Shape* input = call.Input.GetShape(uid))
        largest = std::max(largest, ShapeDeviation(*input, *result));
      else
        unmeasured = true;
    }
    if (call.Finished) call.Finished(uid, result, repair);
  };
  const SmoothingCall measuring{call.Input, call.Output, call.Settings, call.Host, measured};
  SmoothingResult result = runProcedure(measuring, kind);
  result.MaxDeviation = unmeasured ? -1.0 : largest;
  return result;
}

}  // namespace

SmoothingResult RunSmoothing(const SmoothingCall& call, SmoothingKind kind) {
  if (!(call.Settings.MaxDeviation > 0.0)) return runMeasured(call, kind);
  // Every procedure raises the event on the calling thread, with what the
  // bound held in each shape.
  SmoothingResult tally;
  const ShapeFinished counted = [&call, &tally](int32_t uid, const TGIS_Shape* result,
                                                const PolygonRepairResult& repair) {
    tally.StretchesHeld += static_cast<std::size_t>(std::max(repair.StretchesHeld, 0));
    if (repair.BoundUnmet) ++tally.ShapesOverBound;
    tally.MaxDeviation = std::max(tally.MaxDeviation, repair.Deviation);
    if (call.Finished) call.Finished(uid, result, repair);
  };
  const SmoothingCall counting{call.Input, call.Output, call.Settings,
                               call.Host,  counted,     call.Deviation};
  SmoothingResult result = runMeasured(counting, kind);
  // A coverage counts each shared stretch once, not once per neighbour.
  if (!call.Settings.Coverage) result.StretchesHeld = tally.StretchesHeld;
  result.ShapesOverBound = tally.ShapesOverBound;
  if (!call.Settings.MeasureDeviation) result.MaxDeviation = tally.MaxDeviation;
  return result;
}

}  // namespace curvista
