#pragma once
// Makes a smoothed polygon valid geometry again where smoothing broke it:
// finds where its rings cross or touch themselves or each other, cuts the
// loops a ring makes at sharp corners, and hands rings that cross each
// other (a hole and its outer ring, two holes) to GEOS. Only the rings at
// fault change; the others keep every coordinate. Owns its working memory
// and a GEOS context; one per thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "GeosPolygonRepair.h"
#include "GisTypes.h"
#include "RingContactFinder.h"
#include "TGIS_Shape.h"

namespace curvista {

struct PolygonRepairResult {
  int RingsRepaired = 0;      // rings of the smoothed shape that were changed
  bool InputInvalid = false;  // the input was not valid geometry: left as smoothed
  bool Unrepaired = false;    // broken by smoothing and not settled: left as smoothed
};

class SmoothedPolygonRepair {
 public:
  // points: the smoothed rings one after the other, each closed, as the
  // shape reader keeps them (stored coordinates); partEnds: one past each
  // ring's last vertex. source: the polygon they were smoothed from. When
  // rings are repaired, points and partEnds are rewritten, every ring not
  // repaired with the very same coordinates in the same place.
  PolygonRepairResult Repair(const TGIS_Shape& source, std::vector<GeoPoint>& points,
                             std::vector<std::size_t>& partEnds);

 private:
  // The source's rings, closed; smoothedOnly leaves out the parts that
  // smoothing leaves out.
  void readInput(const TGIS_Shape& source, bool smoothedOnly);
  bool inputIsInvalid(const TGIS_Shape& source);
  // Pairs of rings of which one lay inside the other in the source and no
  // longer does, or the other way round.
  void findNestingChanges(const TGIS_Shape& source);
  void viewRings(const std::vector<std::vector<GeoPoint>>& rings);

  RingContactFinder finder_;
  GeosPolygonRepair geos_;
  std::vector<std::span<const GeoPoint>> views_;
  std::vector<RingContact> contacts_;
  std::vector<std::vector<GeoPoint>> inputRings_;
  std::vector<std::span<const GeoPoint>> inputViews_;
  std::vector<GeoExtent> boxes_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> nestingChanges_;
};

}  // namespace curvista
