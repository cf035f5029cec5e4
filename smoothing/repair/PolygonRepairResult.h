#pragma once
// What the repair of one smoothed polygon did, as the procedures report it
// to their host.

namespace curvista {

struct PolygonRepairResult {
  int RingsRepaired = 0;      // rings of the smoothed shape that were changed
  bool InputInvalid = false;  // the input was not valid geometry: left as smoothed
  bool Unrepaired = false;    // broken by smoothing and not settled: left as smoothed

  bool Any() const { return RingsRepaired > 0 || InputInvalid || Unrepaired; }
};

}  // namespace curvista
