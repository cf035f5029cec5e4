#pragma once
// What the repair of one smoothed polygon, or of one smoothed line, did,
// and the rings its smoothing left out, as the procedures report it to
// their host.

namespace curvista {

struct PolygonRepairResult {
  int RingsRepaired = 0;      // rings of the smoothed shape that were changed
  int LinesRepaired = 0;      // parts of a smoothed line that were changed (LineLoopRepair.h)
  bool InputInvalid = false;  // the input was not valid geometry: left as smoothed
  bool Unrepaired = false;    // broken by smoothing and not settled: kept as in the input
  // Rings of the input left out because they bound nothing (DroppedRingCount).
  int RingsDropped = 0;
  // With a deviation bound (SmoothingSettings::MaxDeviation), for lines and
  // polygons alike: the stretches given fewer passes to keep it
  // (StretchHold.h), and whether the shape still lies further than the
  // bound from its input (only where mending the input's own geometry moved
  // it further).
  int StretchesHeld = 0;
  bool BoundUnmet = false;
  // A proven upper bound of the shape's Hausdorff distance to its input, in
  // layer units; -1 without a bound.
  double Deviation = -1.0;
  // How the rings were mended, for a report per feature: rings whose loops
  // were cut on their own, rings replaced by their rebuild with their
  // neighbours, and whether a hole had come to lie outside its outer ring
  // (the rebuild leaves it out). Part of RingsRepaired, not added to it.
  int RingLoopsCut = 0;
  int RingsRebuilt = 0;
  bool HoleOutside = false;
  // Coverage runs: shared stretches of this shape smoothed again, with
  // fewer passes or evened-out spacing, because their first smoothing
  // crossed another one or itself.
  int ArcsSteppedBack = 0;

  bool Any() const {
    return RingsRepaired > 0 || LinesRepaired > 0 || InputInvalid || Unrepaired ||
           RingsDropped > 0 || StretchesHeld > 0 || BoundUnmet;
  }
};

}  // namespace curvista
