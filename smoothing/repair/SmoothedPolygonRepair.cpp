#include "SmoothedPolygonRepair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "RingLoopCut.h"
#include "RingOrganization.h"
#include "SmoothedRing.h"

namespace curvista {

namespace {

// Loops at corners are a small part of their ring; cuts that would drop
// more than this share of its area in all are not loops, and the ring goes
// to GEOS.
constexpr double maxLoopShare = 0.05;

std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t r) {
  while (parent[r] != r) {
    parent[r] = parent[parent[r]];
    r = parent[r];
  }
  return r;
}

void unite(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
  a = findRoot(parent, a);
  b = findRoot(parent, b);
  // The smaller index leads, so that the order of the clusters is that of
  // their first rings.
  if (a < b) {
    parent[b] = a;
  } else {
    parent[a] = b;
  }
}

// Appends the box of every ring.
void boxOfRings(std::span<const std::span<const GeoPoint>> rings, std::vector<GeoExtent>& boxes) {
  for (const std::span<const GeoPoint> ring : rings) {
    GeoExtent box{ring[0].X, ring[0].Y, ring[0].X, ring[0].Y};
    for (const GeoPoint& p : ring) {
      box.XMin = std::min(box.XMin, p.X);
      box.XMax = std::max(box.XMax, p.X);
      box.YMin = std::min(box.YMin, p.Y);
      box.YMax = std::max(box.YMax, p.Y);
    }
    boxes.push_back(box);
  }
}

bool boxHolds(const GeoExtent& box, const GeoPoint& p) {
  return p.X >= box.XMin && p.X <= box.XMax && p.Y >= box.YMin && p.Y <= box.YMax;
}

}  // namespace

void SmoothedPolygonRepair::viewRings(const std::vector<std::vector<GeoPoint>>& rings) {
  views_.clear();
  for (const std::vector<GeoPoint>& ring : rings) {
    views_.emplace_back(ring);
  }
}

void SmoothedPolygonRepair::readInput(const TGIS_Shape& source, bool smoothedOnly) {
  inputRings_.clear();
  for (int32_t part = 0; part < source.GetNumParts(); ++part) {
    const int32_t size = source.GetPartSize(part);
    // Parts too short to smooth have no ring in the output.
    if (smoothedOnly && !IsSmoothedRing(source, part)) {
      continue;
    }
    std::vector<GeoPoint> ring;
    for (int32_t i = 0; i < size; ++i) {
      ring.push_back(source.GetPoint(part, i));
    }
    if (!ring.empty() && !(ring.back() == ring.front())) {
      ring.push_back(ring.front());
    }
    inputRings_.push_back(std::move(ring));
  }
  inputViews_.assign(inputRings_.begin(), inputRings_.end());
}

void SmoothedPolygonRepair::readProofInput(const TGIS_Shape& source) {
  proofPoints_.clear();
  proofRings_.clear();
  proofPoints_.reserve(static_cast<std::size_t>(std::max(source.GetNumPoints(), 0)));
  std::vector<std::size_t> ends;
  for (int32_t part = 0; part < source.GetNumParts(); ++part) {
    if (!IsSmoothedRing(source, part)) {
      continue;
    }
    const int32_t size = source.GetPartSize(part);
    for (int32_t i = 0; i < size; ++i) {
      proofPoints_.push_back(source.GetPoint(part, i));
    }
    ends.push_back(proofPoints_.size());
  }
  std::size_t start = 0;
  for (const std::size_t end : ends) {
    proofRings_.emplace_back(proofPoints_.data() + start, end - start);
    start = end;
  }
}

bool SmoothedPolygonRepair::inputIsInvalid(const TGIS_Shape& source) {
  readInput(source, false);
  // Contacts decide nothing alone: a hole may touch its outer ring in one
  // point and be valid.
  return finder_.Find(inputViews_, nullptr) && !geos_.IsValid(inputViews_);
}

PolygonRepairResult SmoothedPolygonRepair::unsettled(const TGIS_Shape& source,
                                                     std::vector<std::vector<GeoPoint>>& repaired) {
  PolygonRepairResult result;
  readInput(source, false);
  if (!geos_.IsValid(inputViews_)) {
    result.InputInvalid = true;
    return result;
  }
  // The input's rings as they are, those smoothing keeps: valid, where the
  // smoothed ones are not (a triangle a few units in the last place across,
  // which the stored coordinates fold flat).
  readInput(source, true);
  result.Unrepaired = true;
  result.RingsRepaired = static_cast<int>(inputRings_.size());
  repaired = inputRings_;
  return result;
}

void SmoothedPolygonRepair::findNestingChanges(const TGIS_Shape& source) {
  nestingChanges_.clear();
  holeLeftOutside_ = false;
  if (views_.size() < 2) {
    return;
  }
  readInput(source, true);
  if (inputViews_.size() != views_.size()) {
    return;
  }
  // Rings that neither cross nor touch lie one inside the other or apart,
  // and any vertex tells which; smoothing must not change it (a hole
  // swallowed by its neighbour, a hole left outside a shrunk outer ring).
  // A pair is passed over only when it lies apart both before and after:
  // a hole may end up far beyond its outer ring's new box.
  boxes_.clear();
  boxOfRings(views_, boxes_);
  boxOfRings(inputViews_, boxes_);
  const std::size_t count = views_.size();
  // Rings that meet are repaired together anyway, and where they touch a
  // vertex may lie on the other's boundary.
  meeting_.clear();
  for (const RingContact& c : contacts_) {
    if (c.RingA != c.RingB) {
      meeting_.push_back({c.RingA, c.RingB});
    }
  }
  std::sort(meeting_.begin(), meeting_.end());
  // The rings' first vertices in order of x, as smoothed and in the input:
  // the rings to place against an outer ring are those whose vertex lies in
  // its box, found without looking at every pair.
  auto smoothedFirst = [this](std::uint32_t r) { return views_[r][0]; };
  auto inputFirst = [this](std::uint32_t r) { return inputViews_[r][0]; };
  std::vector<std::uint32_t> smoothedByX;
  std::vector<std::uint32_t> inputByX;
  for (std::uint32_t r = 0; r < count; ++r) {
    // A NaN lies in no box.
    if (!std::isnan(smoothedFirst(r).X)) {
      smoothedByX.push_back(r);
    }
    if (!std::isnan(inputFirst(r).X)) {
      inputByX.push_back(r);
    }
  }
  auto sortByX = [](std::vector<std::uint32_t>& byX, const auto& first) {
    std::sort(byX.begin(), byX.end(), [&first](std::uint32_t a, std::uint32_t b) {
      return std::pair{first(a).X, a} < std::pair{first(b).X, b};
    });
  };
  sortByX(smoothedByX, smoothedFirst);
  sortByX(inputByX, inputFirst);
  // Per outer ring, all the rings to place against it at once: a ring with
  // thousands of islands or holes is not walked once for each.
  std::vector<std::uint32_t> inners;
  std::vector<std::uint32_t> taken(count, static_cast<std::uint32_t>(count));
  std::vector<GeoPoint> smoothedPoints;
  std::vector<GeoPoint> inputPoints;
  std::vector<PointSide> smoothedSides;
  std::vector<PointSide> inputSides;
  for (std::uint32_t outer = 0; outer < count; ++outer) {
    inners.clear();
    auto gather = [&](const std::vector<std::uint32_t>& byX, const auto& first,
                      const GeoExtent& box) {
      auto it = std::lower_bound(byX.begin(), byX.end(), box.XMin,
                                 [&first](std::uint32_t r, double x) { return first(r).X < x; });
      for (; it != byX.end() && first(*it).X <= box.XMax; ++it) {
        const std::uint32_t inner = *it;
        if (inner == outer || taken[inner] == outer || !boxHolds(box, first(inner)) ||
            std::binary_search(meeting_.begin(), meeting_.end(),
                               std::pair{std::min(inner, outer), std::max(inner, outer)})) {
          continue;
        }
        taken[inner] = outer;
        inners.push_back(inner);
      }
    };
    gather(smoothedByX, smoothedFirst, boxes_[outer]);
    gather(inputByX, inputFirst, boxes_[count + outer]);
    std::sort(inners.begin(), inners.end());
    smoothedPoints.clear();
    inputPoints.clear();
    for (const std::uint32_t inner : inners) {
      smoothedPoints.push_back(smoothedFirst(inner));
      inputPoints.push_back(inputFirst(inner));
    }
    if (inners.empty()) {
      continue;
    }
    SidesOfPoints(views_[outer], smoothedPoints, smoothedSides);
    SidesOfPoints(inputViews_[outer], inputPoints, inputSides);
    for (std::size_t k = 0; k < inners.size(); ++k) {
      const std::uint32_t inner = inners[k];
      // Where input rings touch (valid, in a point), the vertex on the
      // other ring's boundary says nothing; RingLiesInside passes it over.
      const bool wasInside = inputSides[k] == PointSide::Boundary
                                 ? RingLiesInside(inputViews_[inner], inputViews_[outer])
                                 : inputSides[k] == PointSide::Inside;
      const bool isInside = smoothedSides[k] == PointSide::Boundary
                                ? RingContainsPoint(views_[outer], smoothedPoints[k])
                                : smoothedSides[k] == PointSide::Inside;
      if (isInside != wasInside) {
        nestingChanges_.push_back({std::min(inner, outer), std::max(inner, outer)});
        holeLeftOutside_ =
            holeLeftOutside_ || (wasInside && RingDoubleArea(inputViews_[inner]) > 0.0 &&
                                 RingDoubleArea(inputViews_[outer]) < 0.0);
      }
    }
  }
}

bool SmoothedPolygonRepair::rebuildClusters(const TGIS_Shape& source,
                                            std::vector<std::vector<GeoPoint>>& rings,
                                            std::vector<bool>& changed) {
  const std::size_t ringCount = rings.size();
  viewRings(rings);
  std::vector<std::uint32_t> parent(ringCount);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<bool> involved(ringCount, false);
  for (const RingContact& c : contacts_) {
    unite(parent, c.RingA, c.RingB);
    involved[c.RingA] = true;
    involved[c.RingB] = true;
  }
  for (const auto& [a, b] : nestingChanges_) {
    unite(parent, a, b);
    involved[a] = true;
    involved[b] = true;
  }
  // Which hole belongs to which outer ring is read from the source,
  // where rings do not cross: a smoothed hole may lie half outside.
  readInput(source, true);
  const std::vector<RingPolygon> polygons =
      OrganizeRings(inputViews_.size() == ringCount ? inputViews_ : views_);
  std::vector<std::int64_t> shellOf(ringCount, -1);
  std::vector<bool> isShell(ringCount, false);
  for (const RingPolygon& polygon : polygons) {
    isShell[polygon.Shell] = true;
    for (const std::uint32_t h : polygon.Holes) {
      shellOf[h] = polygon.Shell;
    }
  }
  // A cluster with an outer ring also takes the outer rings of its
  // holes: a hole is cut out of its own outer ring.
  for (bool grew = true; grew;) {
    grew = false;
    std::vector<bool> hasShell(ringCount, false);
    for (std::uint32_t r = 0; r < ringCount; ++r) {
      if (involved[r] && isShell[r]) {
        hasShell[findRoot(parent, r)] = true;
      }
    }
    for (std::uint32_t r = 0; r < ringCount; ++r) {
      if (shellOf[r] < 0) {
        continue;
      }
      const auto s = static_cast<std::uint32_t>(shellOf[r]);
      if (involved[r] && hasShell[findRoot(parent, r)] &&
          (!involved[s] || findRoot(parent, s) != findRoot(parent, r))) {
        involved[s] = true;
        unite(parent, s, r);
        grew = true;
      }
    }
  }

  const double grid = StoredGridSize(views_);
  std::vector<std::vector<std::vector<GeoPoint>>> replacement(ringCount);
  for (std::uint32_t root = 0; root < ringCount; ++root) {
    if (!involved[root] || findRoot(parent, root) != root) {
      continue;
    }
    std::vector<RingPolygon> cluster;
    std::vector<std::uint32_t> holes;
    for (std::uint32_t r = 0; r < ringCount; ++r) {
      if (involved[r] && findRoot(parent, r) == root && isShell[r]) {
        cluster.push_back({r, {}});
      }
    }
    for (std::uint32_t r = 0; r < ringCount; ++r) {
      if (!involved[r] || findRoot(parent, r) != root || isShell[r]) {
        continue;
      }
      holes.push_back(r);
      for (RingPolygon& polygon : cluster) {
        if (static_cast<std::int64_t>(polygon.Shell) == shellOf[r]) {
          polygon.Holes.push_back(r);
        }
      }
    }
    const bool holesOnly = cluster.empty();
    if (holesOnly) {
      cluster.push_back({root, holes});
    }
    if (!geos_.Rebuild(views_, cluster, holesOnly, grid, replacement[root])) {
      return false;
    }
    for (std::vector<GeoPoint>& ring : replacement[root]) {
      RemoveRepeatedVertices(ring);
    }
  }
  // The rebuilt rings take the place of their cluster's first ring.
  std::vector<std::vector<GeoPoint>> merged;
  for (std::uint32_t r = 0; r < ringCount; ++r) {
    if (!involved[r]) {
      // Rebuilt outer rings run clockwise. An outer ring of the source
      // that runs the other way (a part of its own only beside no or
      // several clockwise rings) would then be read as their hole.
      if (isShell[r] && RingDoubleArea(rings[r]) > 0.0) {
        std::reverse(rings[r].begin(), rings[r].end());
        changed[r] = true;
      }
      merged.push_back(std::move(rings[r]));
      continue;
    }
    changed[r] = true;
    if (findRoot(parent, r) == r) {
      for (std::vector<GeoPoint>& ring : replacement[r]) {
        merged.push_back(std::move(ring));
      }
    }
  }
  rings.swap(merged);
  return true;
}

PolygonRepairResult SmoothedPolygonRepair::Repair(
    const TGIS_Shape& source, std::span<const std::span<const GeoPoint>> smoothed,
    std::vector<std::vector<GeoPoint>>& repaired) {
  PolygonRepairResult result;
  views_.assign(smoothed.begin(), smoothed.end());
  nestingChanges_.clear();
  holeLeftOutside_ = false;
  contacts_.clear();
  // Most polygons: nothing meets and no ring moved into or out of another,
  // which the proof tells from the points alone. One ring lies in no
  // other, so its input is not read.
  if (proveFirst_ && proof_.RingsProvedSimple(views_)) {
    proofRings_.clear();
    if (views_.size() > 1) {
      readProofInput(source);
    }
    if (proof_.RingsProvedApart(proofRings_, views_)) {
      return result;
    }
  }
  // All contacts at once: where there are none this costs what the first
  // one would, and where there are, the loops below start from them.
  if (!finder_.Find(views_, &contacts_)) {
    findNestingChanges(source);
    if (nestingChanges_.empty()) {
      return result;
    }
  }
  if (inputIsInvalid(source)) {
    result.InputInvalid = true;
    return result;
  }

  std::vector<std::vector<GeoPoint>> rings;
  for (const std::span<const GeoPoint> ring : smoothed) {
    rings.emplace_back(ring.begin(), ring.end());
  }
  const std::size_t ringCount = rings.size();
  std::vector<bool> changed(ringCount, false);

  // Loops first: most rings are settled here, each on its own, starting
  // from the contacts found above (a search of a long ring is not cheap).
  ringLoops_.clear();
  for (const RingContact& c : contacts_) {
    if (c.RingA == c.RingB) {
      ringLoops_.push_back(c);
    }
  }
  std::stable_sort(ringLoops_.begin(), ringLoops_.end(),
                   [](const RingContact& a, const RingContact& b) { return a.RingA < b.RingA; });
  for (std::size_t first = 0; first < ringLoops_.size();) {
    const std::uint32_t r = ringLoops_[first].RingA;
    std::size_t last = first;
    while (last < ringLoops_.size() && ringLoops_[last].RingA == r) {
      ++last;
    }
    const std::span<const RingContact> known(ringLoops_.data() + first, last - first);
    if (CutRingLoops(rings[r], finder_, maxLoopShare, known)) {
      changed[r] = true;
    }
    first = last;
  }

  const auto loopsCut = static_cast<int>(std::count(changed.begin(), changed.end(), true));
  // Unchanged rings keep their contacts; a lone ring that was cut has none
  // left but where the cut folded it flat (fewer than three segments of
  // any length, which the search reports).
  viewRings(rings);
  bool contactsLeft = !contacts_.empty();
  if (std::find(changed.begin(), changed.end(), true) != changed.end()) {
    contacts_.clear();
    contactsLeft = finder_.Find(views_, &contacts_);
  }
  // Loops may have hidden where a ring went: a hole swallowed by another
  // while its outer ring looped.
  findNestingChanges(source);
  if (contactsLeft || !nestingChanges_.empty()) {
    // What is left: rings that touch or cross each other, or loops not
    // cut. A hole touching its outer ring in a point is valid as it is. A
    // hole left outside its shrunk outer ring is not, even where it reads
    // as valid geometry (beside other outer rings, as a part of its own):
    // it would be filled where the input had none.
    if (holeLeftOutside_ || !geos_.IsValid(views_)) {
      result.HoleOutside = holeLeftOutside_;
      std::vector<bool> rebuilt(ringCount, false);
      if (!rebuildClusters(source, rings, rebuilt)) {
        return unsettled(source, repaired);
      }
      result.RingsRebuilt = static_cast<int>(std::count(rebuilt.begin(), rebuilt.end(), true));
      for (std::size_t r = 0; r < ringCount; ++r) changed[r] = changed[r] || rebuilt[r];
      viewRings(rings);
      if (!geos_.IsValid(views_)) {
        return unsettled(source, repaired);
      }
    }
  }

  result.RingsRepaired = static_cast<int>(std::count(changed.begin(), changed.end(), true));
  if (result.RingsRepaired == 0) {
    return {};
  }
  result.RingLoopsCut = loopsCut;
  repaired.swap(rings);
  return result;
}

}  // namespace curvista
