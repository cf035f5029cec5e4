#include "LineLoopRepair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>

#include "StoredCoordinate.h"

namespace curvista {

namespace {

// Rounds of cuts before giving up: each round cuts every loop it can
// without two cuts sharing a segment, and a cut leaves a new contact only
// where a crossing point was rounded to its stored value.
constexpr int maxRounds = 32;
// A loop that smoothing makes at a bend is a small share of its line; a
// crossing that would cut off more (two stretches of a hairpin pushed into
// each other) is mended by smoothing the part with fewer passes instead.
constexpr double maxLoopShare = 0.05;

struct LineCut {
  std::uint32_t First;  // the segments that meet, First < Last
  std::uint32_t Last;
  GeoPoint Point;  // stored coordinates
  double Dropped;  // length of the loop cut away
};

double distance(const GeoPoint& a, const GeoPoint& b) {
  return std::hypot(b.X - a.X, b.Y - a.Y);
}

void removeRepeatedVertices(std::vector<GeoPoint>& line) {
  line.erase(std::unique(line.begin(), line.end()), line.end());
}

}  // namespace

bool CutLineLoops(std::vector<GeoPoint>& line, RingContactFinder& finder, double maxDroppedShare) {
  std::vector<GeoPoint> work = line;
  removeRepeatedVertices(work);
  std::vector<double> prefix(1, 0.0);
  for (std::size_t k = 1; k < work.size(); ++k) {
    prefix.push_back(prefix.back() + distance(work[k - 1], work[k]));
  }
  const double budget = maxDroppedShare * prefix.back();
  double dropped = 0.0;
  std::vector<RingContact> contacts;
  std::vector<LineCut> cuts;
  std::vector<GeoPoint> next;
  for (int round = 0;; ++round) {
    contacts.clear();
    const std::span<const GeoPoint> view(work);
    if (!finder.FindInLines({&view, 1}, &contacts)) {
      if (round == 0) return true;  // nothing to cut: line stays as it is
      break;
    }
    if (round == maxRounds || work.size() < 3) return false;
    prefix.assign(1, 0.0);
    for (std::size_t k = 1; k < work.size(); ++k) {
      prefix.push_back(prefix.back() + distance(work[k - 1], work[k]));
    }
    cuts.clear();
    for (const RingContact& c : contacts) {
      // A closed part of too few segments, or a crossing point that
      // overflowed (coordinates near the largest doubles): nothing to cut at.
      if (c.SegmentA == c.SegmentB) return false;
      if (!std::isfinite(c.Contact.Point.X) || !std::isfinite(c.Contact.Point.Y)) return false;
      const GeoPoint point = StoredPoint(c.Contact.Point);
      // The end points stay, so the loop is the stretch between the two
      // segments, whichever way round is shorter.
      const double loop = distance(point, work[c.SegmentA + 1]) +
                          (prefix[c.SegmentB] - prefix[c.SegmentA + 1]) +
                          distance(work[c.SegmentB], point);
      cuts.push_back({c.SegmentA, c.SegmentB, point, loop});
    }
    std::sort(cuts.begin(), cuts.end(), [](const LineCut& a, const LineCut& b) {
      return std::tie(a.Dropped, a.First, a.Last) < std::tie(b.Dropped, b.First, b.Last);
    });
    // The smallest loops first, none sharing a segment with a cut already
    // taken; the others wait for the next round. Taken stretches do not
    // overlap, so of those ordered by their first segment only the last one
    // starting at or before a cut's end can meet it.
    std::map<std::uint32_t, const LineCut*> taken;
    for (const LineCut& cut : cuts) {
      const auto after = taken.upper_bound(cut.Last);
      if (after == taken.begin() || std::prev(after)->second->Last < cut.First) {
        taken.emplace(cut.First, &cut);
        dropped += cut.Dropped;
      }
    }
    if (dropped > budget) return false;
    next.clear();
    std::size_t from = 0;
    for (const auto& [first, cut] : taken) {
      next.insert(next.end(), work.begin() + static_cast<std::ptrdiff_t>(from),
                  work.begin() + static_cast<std::ptrdiff_t>(cut->First) + 1);
      next.push_back(cut->Point);
      from = cut->Last + 1;
    }
    next.insert(next.end(), work.begin() + static_cast<std::ptrdiff_t>(from), work.end());
    removeRepeatedVertices(next);
    if (next.size() < 2) return false;
    work.swap(next);
  }
  line.swap(work);
  return true;
}

void LineLoopRepair::view(const std::vector<std::vector<GeoPoint>>& parts) {
  views_.assign(parts.begin(), parts.end());
}

bool LineLoopRepair::isSimple(std::span<const GeoPoint> line) {
  return !finder_.FindInLines({&line, 1}, nullptr);
}

bool LineLoopRepair::mendPart(std::size_t part, const SmoothPart& smoothPart,
                              std::vector<GeoPoint>& points) {
  for (;;) {
    if (isSimple(points)) return true;
    candidate_ = points;
    if (CutLineLoops(candidate_, finder_, maxLoopShare)) {
      points.swap(candidate_);
      return true;
    }
    // With no pass left the points are the input part's own.
    if (partDegrees_[part] == 0) return false;
    --partDegrees_[part];
    if (!smoothPart(part, partDegrees_[part], candidate_)) return false;
    points.swap(candidate_);
  }
}

bool LineLoopRepair::AnyContact(std::span<const std::span<const GeoPoint>> parts) {
  return finder_.FindInLines(parts, nullptr);
}

std::size_t LineLoopRepair::Repair(std::span<const std::span<const GeoPoint>> source,
                                   std::span<const std::span<const GeoPoint>> smoothed, int degree,
                                   const SmoothPart& smoothPart,
                                   std::vector<std::vector<GeoPoint>>& parts) {
  const std::size_t n = std::min(smoothed.size(), source.size());
  partDegrees_.assign(smoothed.size(), degree);
  changed_.assign(smoothed.size(), 0);
  // A line of one part that was not simple is left as smoothed: asked
  // first, it spares the search for every contact of its smoothed points.
  if (n == 1 && !isSimple(source[0])) return 0;
  contacts_.clear();
  if (!finder_.FindInLines(smoothed.first(n), &contacts_)) return 0;
  parts.resize(smoothed.size());
  for (std::size_t i = 0; i < smoothed.size(); ++i) {
    parts[i].assign(smoothed[i].begin(), smoothed[i].end());
  }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> meeting;
  std::vector<std::size_t> selfFaults;
  for (const RingContact& c : contacts_) {
    if (c.RingA != c.RingB) {
      meeting.emplace_back(c.RingA, c.RingB);
    } else {
      selfFaults.push_back(c.RingA);
    }
  }
  std::sort(selfFaults.begin(), selfFaults.end());
  selfFaults.erase(std::unique(selfFaults.begin(), selfFaults.end()), selfFaults.end());
  for (const std::size_t part : selfFaults) {
    if (!isSimple(source[part])) continue;  // not smoothing's doing
    std::vector<GeoPoint> points = parts[part];
    mendPart(part, smoothPart, points);
    if (points != parts[part]) {
      parts[part] = std::move(points);
      changed_[part] = 1;
    }
  }

  if (!meeting.empty()) {
    // Parts of the input that meet anywhere may meet anywhere after.
    inputMeets_.assign(n, {});
    contacts_.clear();
    finder_.FindInLines(source.first(n), &contacts_);
    for (const RingContact& c : contacts_) {
      if (c.RingA == c.RingB) continue;
      inputMeets_[c.RingA].push_back(c.RingB);
      inputMeets_[c.RingB].push_back(c.RingA);
    }
    // Each round steps both parts of every pair that newly meets back by
    // one pass; with none left they are their input parts, which do not
    // meet.
    for (int round = 0; round <= degree; ++round) {
      // The first search's pairs hold while no part has changed.
      if (round > 0 || std::find(changed_.begin(), changed_.end(), 1) != changed_.end()) {
        view(parts);
        contacts_.clear();
        finder_.FindInLines(std::span(views_).first(n), &contacts_);
        meeting.clear();
        for (const RingContact& c : contacts_) {
          if (c.RingA != c.RingB) meeting.emplace_back(c.RingA, c.RingB);
        }
      }
      std::vector<std::size_t> stepBack;
      for (const auto& [a, b] : meeting) {
        const std::vector<std::size_t>& met = inputMeets_[a];
        if (std::find(met.begin(), met.end(), b) != met.end()) continue;
        stepBack.push_back(a);
        stepBack.push_back(b);
      }
      std::sort(stepBack.begin(), stepBack.end());
      stepBack.erase(std::unique(stepBack.begin(), stepBack.end()), stepBack.end());
      bool stepped = false;
      for (const std::size_t part : stepBack) {
        if (partDegrees_[part] == 0) continue;
        --partDegrees_[part];
        std::vector<GeoPoint> points;
        if (!smoothPart(part, partDegrees_[part], points)) continue;
        if (isSimple(source[part])) mendPart(part, smoothPart, points);
        parts[part] = std::move(points);
        changed_[part] = 1;
        stepped = true;
      }
      if (!stepped) break;
    }
  }
  const auto changed = static_cast<std::size_t>(std::count(changed_.begin(), changed_.end(), 1));
  if (changed == 0) parts.clear();
  return changed;
}

}  // namespace curvista
