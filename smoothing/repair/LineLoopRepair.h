#pragma once
// Mends the parts of a smoothed line that smoothing made cross or touch
// themselves, and parts of one line that smoothing made meet: the loops a
// part runs are cut at the crossing point, keeping its end points, and a
// part whose loops cannot be cut is smoothed again with fewer passes, down
// to the input part itself, which was simple. Only the parts at fault
// change; the others keep every coordinate. Owns its working memory; one
// per thread.

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "GisTypes.h"
#include "RingContactFinder.h"

namespace curvista {

// Cuts the loops of one line part in place (stored coordinates in, stored
// crossing points put in), so that it neither crosses nor touches itself;
// a closed part (ends equal) stays closed. The end points are kept, so a
// loop is always the stretch between the two segments that meet; cuts that
// would drop more than maxDroppedShare of the part's length in all, or do
// not settle it, leave line as it was and return false.
bool CutLineLoops(std::vector<GeoPoint>& line, RingContactFinder& finder, double maxDroppedShare);

class LineLoopRepair {
 public:
  // Smooths part `part` of the source line again with `degree` passes (0:
  // the part as it is) into out, in stored coordinates; false when it
  // cannot (the vertex limit).
  using SmoothPart = std::function<bool(std::size_t part, int degree, std::vector<GeoPoint>& out)>;

  // Whether any of the parts crosses or touches itself or another part:
  // when not, Repair has nothing to do.
  bool AnyContact(std::span<const std::span<const GeoPoint>> parts);

  // source: the input line's parts; parts: the same parts smoothed with
  // `degree` passes, as the output holds them. Mends every part smoothing
  // made cross or touch itself where its input part did not, and every two
  // parts that meet where their input parts did not meet at all. Returns
  // how many parts changed; then mended holds every part, those not
  // changed with the very same coordinates, and PartDegrees gives, per
  // part, the passes its points come from (loops cut or not). A part whose
  // input was not simple is left as smoothed.
  std::size_t Repair(std::span<const std::span<const GeoPoint>> source,
                     std::span<const std::span<const GeoPoint>> parts, int degree,
                     const SmoothPart& smoothPart, std::vector<std::vector<GeoPoint>>& mended);

  const std::vector<int>& PartDegrees() const { return partDegrees_; }

 private:
  // Makes part simple: its loops cut, else smoothed with fewer passes.
  bool mendPart(std::size_t part, const SmoothPart& smoothPart, std::vector<GeoPoint>& points);
  bool isSimple(std::span<const GeoPoint> line);
  void view(const std::vector<std::vector<GeoPoint>>& parts);

  RingContactFinder finder_;
  std::vector<RingContact> contacts_;
  std::vector<std::span<const GeoPoint>> views_;
  std::vector<int> partDegrees_;
  std::vector<unsigned char> changed_;
  std::vector<std::vector<std::size_t>> inputMeets_;
  std::vector<GeoPoint> candidate_;
};

}  // namespace curvista
