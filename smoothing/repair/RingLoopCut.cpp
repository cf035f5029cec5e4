#include "RingLoopCut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <span>
#include <tuple>

#include "RingOrganization.h"
#include "StoredCoordinate.h"

namespace curvista {

namespace {

// Rounds of cuts before giving up: each round cuts every loop it can
// without two cuts touching the same stretch, and a cut can leave a new
// contact only where a crossing point was rounded to its stored value.
constexpr int maxRounds = 32;
// A lobe outside the rest of its ring, running its way, of more than this
// share of its area is a part pinched off, not a corner loop.
constexpr double pinchedShare = 0.001;

struct Cut {
  std::uint32_t First;  // the crossing's segments, First < Last
  std::uint32_t Last;
  GeoPoint Point;      // stored coordinates
  double DroppedArea;  // twice the area of the dropped lobe, unsigned
  bool DropsInner;     // the lobe First + 1 .. Last is dropped, else the rest
};

double cross(const GeoPoint& a, const GeoPoint& b) {
  return a.X * b.Y - a.Y * b.X;
}

// Whether the lobe a cut at point between segments first and last drops
// lies inside the lobe it keeps, judged by the dropped lobe's middle vertex.
bool lobeInsideRest(const std::vector<GeoPoint>& ring, std::uint32_t first, std::uint32_t last,
                    const GeoPoint& point, bool dropsInner, std::vector<GeoPoint>& kept) {
  const std::size_t segments = ring.size() - 1;
  kept.clear();
  std::size_t probe;
  if (dropsInner) {
    kept.insert(kept.end(), ring.begin(), ring.begin() + first + 1);
    kept.push_back(point);
    kept.insert(kept.end(), ring.begin() + last + 1, ring.end());
    probe = (first + 1 + last) / 2;
  } else {
    kept.push_back(point);
    kept.insert(kept.end(), ring.begin() + first + 1, ring.begin() + last + 1);
    kept.push_back(point);
    probe = (last + 1 + (segments + first)) / 2 % segments;
  }
  return RingContainsPoint(kept, ring[probe]);
}

}  // namespace

void RemoveRepeatedVertices(std::vector<GeoPoint>& ring) {
  if (ring.empty()) {
    return;
  }
  const GeoPoint first = ring[0];
  std::size_t kept = 1;
  for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
    if (!(ring[i] == first) && !(ring[i] == ring[kept - 1])) {
      ring[kept++] = ring[i];
    }
  }
  ring.resize(kept);
  ring.push_back(first);
}

bool CutRingLoops(std::vector<GeoPoint>& ring, RingContactFinder& finder, double maxDroppedShare,
                  std::span<const RingContact> known) {
  std::vector<GeoPoint> work = ring;
  RemoveRepeatedVertices(work);
  // The known contacts count segments of the ring as given.
  if (work.size() != ring.size()) {
    known = {};
  }
  const double wholeArea = RingDoubleArea(work);
  const bool clockwise = wholeArea < 0.0;
  const double budget = maxDroppedShare * std::fabs(wholeArea);
  double dropped = 0.0;
  std::vector<RingContact> contacts;
  std::vector<double> prefix;
  std::vector<Cut> cuts;
  std::vector<GeoPoint> next;
  std::vector<GeoPoint> kept;
  for (int round = 0;; ++round) {
    contacts.clear();
    const std::span<const GeoPoint> view(work);
    if (round == 0 && !known.empty()) {
      contacts.assign(known.begin(), known.end());
    } else if (!finder.Find({&view, 1}, &contacts)) {
      break;
    }
    if (round == maxRounds || work.size() < 5) {
      return false;
    }
    // Areas relative to the first vertex, from prefix sums of the edges.
    const std::size_t segments = work.size() - 1;
    const GeoPoint origin = work[0];
    auto local = [&origin](const GeoPoint& p) { return GeoPoint{p.X - origin.X, p.Y - origin.Y}; };
    prefix.assign(segments + 1, 0.0);
    for (std::size_t k = 0; k < segments; ++k) {
      prefix[k + 1] = prefix[k] + cross(local(work[k]), local(work[k + 1]));
    }
    const double total = prefix[segments];
    cuts.clear();
    for (const RingContact& c : contacts) {
      if (c.SegmentA == c.SegmentB) {
        return false;  // a ring of too few vertices
      }
      // A crossing point that overflowed (coordinates near the largest
      // doubles) cannot be cut at; the ring is left to the rest of the repair.
      if (!std::isfinite(c.Contact.Point.X) || !std::isfinite(c.Contact.Point.Y)) {
        return false;
      }
      const GeoPoint point = StoredPoint(c.Contact.Point);
      const GeoPoint x = local(point);
      const double inner = cross(x, local(work[c.SegmentA + 1])) +
                           (prefix[c.SegmentB] - prefix[c.SegmentA + 1]) +
                           cross(local(work[c.SegmentB]), x);
      const double outer = total - inner;
      const bool dropsInner = std::fabs(inner) <= std::fabs(outer);
      const double droppedSigned = dropsInner ? inner : outer;
      // A lobe running the ring's way is area of the polygon: dropping a
      // curl inside the rest loses nothing, but a sizeable lobe outside it
      // is a part pinched off across a neck, and it is left to GEOS, which
      // keeps it. A corner loop is a sliver and goes either way.
      if ((droppedSigned < 0.0) == clockwise &&
          std::fabs(droppedSigned) > pinchedShare * std::fabs(wholeArea) &&
          !lobeInsideRest(work, c.SegmentA, c.SegmentB, point, dropsInner, kept)) {
        continue;
      }
      cuts.push_back({c.SegmentA, c.SegmentB, point, std::fabs(droppedSigned), dropsInner});
    }
    if (cuts.empty()) {
      return false;
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
      return std::tie(a.DroppedArea, a.First, a.Last) < std::tie(b.DroppedArea, b.First, b.Last);
    });
    next.clear();
    if (!cuts[0].DropsInner) {
      // The ring's start lies in the dropped lobe: the kept lobe alone.
      const Cut& cut = cuts[0];
      dropped += cut.DroppedArea;
      next.push_back(cut.Point);
      next.insert(next.end(), work.begin() + cut.First + 1, work.begin() + cut.Last + 1);
      next.push_back(cut.Point);
    } else {
      // Cuts of the smallest lobes first, none sharing a segment with one
      // already taken; the others wait for the next round. Taken stretches
      // do not overlap, so of those ordered by their first segment only the
      // last one starting at or before a cut's end can meet it (a ring that
      // loops at every tooth has cuts by the hundred thousand).
      std::map<std::uint32_t, const Cut*> taken;
      for (const Cut& cut : cuts) {
        if (!cut.DropsInner) {
          continue;
        }
        const auto after = taken.upper_bound(cut.Last);
        if (after == taken.begin() || std::prev(after)->second->Last < cut.First) {
          taken.emplace(cut.First, &cut);
          dropped += cut.DroppedArea;
        }
      }
      std::size_t from = 0;
      for (const auto& [first, cut] : taken) {
        next.insert(next.end(), work.begin() + static_cast<std::ptrdiff_t>(from),
                    work.begin() + cut->First + 1);
        next.push_back(cut->Point);
        from = cut->Last + 1;
      }
      next.insert(next.end(), work.begin() + static_cast<std::ptrdiff_t>(from), work.end());
    }
    if (dropped > budget) {
      return false;
    }
    RemoveRepeatedVertices(next);
    if (next.size() < 4) {
      return false;
    }
    work.swap(next);
  }
  if ((RingDoubleArea(work) < 0.0) != clockwise) {
    std::reverse(work.begin(), work.end());
  }
  ring.swap(work);
  return true;
}

}  // namespace curvista
