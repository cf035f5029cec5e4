#pragma once
// What the repair of one smoothed polygon, or of one smoothed line, did, as
// the procedures report it to their host.

namespace curvista {

struct PolygonRepairResult {
  int RingsRepaired = 0;      // rings of the smoothed shape that were changed
  int LinesRepaired = 0;      // parts of a smoothed line that were changed (LineLoopRepair.h)
  bool InputInvalid = false;  // the input was not valid geometry: left as smoothed
  bool Unrepaired = false;    // broken by smoothing and not settled: left as smoothed

  bool Any() const { return RingsRepaired > 0 || LinesRepaired > 0 || InputInvalid || Unrepaired; }
};

}  // namespace curvista
