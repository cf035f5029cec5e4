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
#include "PolygonRepairResult.h"
#include "RingContactFinder.h"
#include "SmoothedContactProof.h"
#include "TGIS_Shape.h"

namespace curvista {

class SmoothedPolygonRepair {
 public:
  // rings: the smoothed rings of one polygon, each closed, as the shape
  // reader keeps them (stored coordinates); source: the polygon they were
  // smoothed from. When rings are repaired (RingsRepaired > 0), repaired
  // gets every ring of the result, those not repaired with the very same
  // coordinates, in the same order; otherwise it is left alone. A polygon
  // the repair cannot settle (Unrepaired) gets the input's rings instead.
  PolygonRepairResult Repair(const TGIS_Shape& source,
                             std::span<const std::span<const GeoPoint>> rings,
                             std::vector<std::vector<GeoPoint>>& repaired);

  // On (the default): a cheap proof (SmoothedContactProof.h) settles most
  // polygons before any search. Off: every polygon is searched. The
  // result is the same either way; tests compare the two.
  void ProveFirst(bool on) { proveFirst_ = on; }

 private:
  // The source's rings, closed; smoothedOnly leaves out the parts that
  // smoothing leaves out.
  void readInput(const TGIS_Shape& source, bool smoothedOnly);
  // The rings smoothing keeps, as they are (not closed where they are
  // open), in proofPoints_ and proofRings_: what findNestingChanges reads,
  // without copying ring by ring.
  void readProofInput(const TGIS_Shape& source);
  bool inputIsInvalid(const TGIS_Shape& source);
  // The result for a polygon the repair could not settle: invalid input
  // where GEOS finds the input itself invalid (rings apart or nested
  // wrongly without touching, which the check before the repair, gated by
  // contacts, does not see), left as smoothed; else unrepaired, and
  // `repaired` gets the input's rings as they are, valid.
  PolygonRepairResult unsettled(const TGIS_Shape& source,
                                std::vector<std::vector<GeoPoint>>& repaired);
  // Pairs of rings of which one lay inside the other in the source and no
  // longer does, or the other way round, but for pairs that meet
  // (contacts_); rings are taken to be the source's in the same order.
  void findNestingChanges(const TGIS_Shape& source);
  void viewRings(const std::vector<std::vector<GeoPoint>>& rings);
  // Replaces the clusters of rings that meet (contacts_) or changed sides
  // (nestingChanges_) by their rebuild through GEOS, and marks the rings
  // replaced; false when GEOS fails.
  bool rebuildClusters(const TGIS_Shape& source, std::vector<std::vector<GeoPoint>>& rings,
                       std::vector<bool>& changed);

  RingContactFinder finder_;
  SmoothedContactProof proof_;
  std::vector<GeoPoint> proofPoints_;
  std::vector<std::span<const GeoPoint>> proofRings_;
  bool proveFirst_ = true;
  GeosPolygonRepair geos_;
  std::vector<std::span<const GeoPoint>> views_;
  std::vector<RingContact> contacts_;
  std::vector<RingContact> ringLoops_;
  std::vector<std::vector<GeoPoint>> inputRings_;
  std::vector<std::span<const GeoPoint>> inputViews_;
  std::vector<GeoExtent> boxes_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> nestingChanges_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> meeting_;
  // A hole of the input lies outside an outer ring it lay in.
  bool holeLeftOutside_ = false;
};

}  // namespace curvista
