#include "CoverageSeparation.h"

#include <algorithm>
#include <cmath>

#include "CoverageCrossings.h"
#include "SegmentContact.h"

namespace curvista {

namespace {

// Sweeps that may find meetings before the rest is settled: each finds at
// least one where there are any, most all but those hidden behind another.
constexpr int maxSweeps = 8;

bool lexLess(const GeoPoint& p, const GeoPoint& q) {
  return p.X < q.X || (p.X == q.X && p.Y < q.Y);
}

// The exact orientation is exact for coordinates well inside the doubles:
// products of differences must neither overflow nor underflow.
bool sweepable(double v) {
  const double a = std::fabs(v);
  return a < 1e100 && (a > 1e-100 || v == 0);
}

}  // namespace

bool LineSeparation::segmentsMeet(const Chain& s, uint32_t i, const Chain& t, uint32_t j) const {
  // In the lines' own direction: two segments that retrace each other meet
  // only when they run the same way (SegmentsMeet).
  const auto ends = [this](const Chain& c, uint32_t k, GeoPoint& from, GeoPoint& to) {
    from = point(c, c.ascending ? k : k + 1);
    to = point(c, c.ascending ? k + 1 : k);
  };
  GeoPoint a, b, c, d, at;
  ends(s, i, a, b);
  ends(t, j, c, d);
  return SegmentsMeet(a, b, c, d, at);
}

uint32_t LineSeparation::segmentAt(const Chain& c, GeoPoint p) const {
  // The last point not beyond p; the chain ends beyond it.
  uint32_t low = 0;
  uint32_t high = c.count - 1;
  while (low < high) {
    const uint32_t mid = low + (high - low + 1) / 2;
    if (lexLess(p, point(c, mid))) {
      high = mid - 1;
    } else {
      low = mid;
    }
  }
  return low;
}

int LineSeparation::sideOf(uint32_t a, uint32_t b) const {
  const Chain& s = chains_[a];
  const Chain& t = chains_[b];
  const GeoPoint p = point(s, 0);
  const uint32_t k = segmentAt(t, p);
  const GeoPoint from = point(t, k);
  const GeoPoint to = point(t, k + 1);
  int side = ExactOrientation(from, to, p);
  if (side == 0) {
    // a starts on b: a meeting, unless that is a point of b and a leaves
    // b's line there (where it runs on along b, they overlap, or retrace
    // each other, taken as meeting as below). After a meeting the order is
    // of no further use.
    side = ExactOrientation(from, to, point(s, 1));
    if (!(p == from) || side == 0) meetings_.emplace_back(a, b);
  }
  return side;
}

bool LineSeparation::Below::operator()(uint32_t a, uint32_t b) const {
  if (a == b) return false;
  const GeoPoint pa = owner->point(owner->chains_[a], 0);
  const GeoPoint pb = owner->point(owner->chains_[b], 0);
  int side;  // > 0: a above b
  if (pa == pb) {
    // Both start here: the one that turns clockwise from the other is below.
    side = ExactOrientation(pb, owner->point(owner->chains_[b], 1),
                            owner->point(owner->chains_[a], 1));
    // Along one line from one point: a meeting, also where the two retrace
    // each other (which SegmentsMeet does not count, but which would hide a
    // third copy that runs the same way as one of them).
    if (side == 0) owner->meetings_.emplace_back(a, b);
  } else if (lexLess(pb, pa)) {
    side = owner->sideOf(a, b);
  } else {
    side = -owner->sideOf(b, a);
  }
  if (side == 0) return a < b;
  return side < 0;
}

void LineSeparation::test(uint32_t a, uint32_t b) {
  const Chain& s = chains_[a];
  const Chain& t = chains_[b];
  // The stretch of the sweep both are within; segments whose stretches
  // overlap there are compared, the one that ends first stepped on.
  const GeoPoint from = lexLess(point(s, 0), point(t, 0)) ? point(t, 0) : point(s, 0);
  const GeoPoint to =
      lexLess(point(s, s.count), point(t, t.count)) ? point(s, s.count) : point(t, t.count);
  if (lexLess(to, from)) return;
  uint32_t i = segmentAt(s, from);
  uint32_t j = segmentAt(t, from);
  while (i < s.count && j < t.count) {
    const GeoPoint s0 = point(s, i);
    const GeoPoint s1 = point(s, i + 1);
    const GeoPoint t0 = point(t, j);
    const GeoPoint t1 = point(t, j + 1);
    if (lexLess(to, s0) || lexLess(to, t0)) return;
    // Segments apart in y have no point in common: most pairs of chains
    // side by side (nested contours) are settled so, without the exact
    // tests.
    const bool apart =
        std::max(s0.Y, s1.Y) < std::min(t0.Y, t1.Y) || std::max(t0.Y, t1.Y) < std::min(s0.Y, s1.Y);
    // Segments that share a point of both chains inside each meet there
    // only as SegmentsMeet sees it, but the chains may cross over there
    // without an event of the sweep: taken as a meeting, as the order no
    // longer holds past it.
    const auto inside = [this](const Chain& c, GeoPoint v) {
      return !(v == point(c, 0)) && !(v == point(c, c.count));
    };
    const auto shared = [&] {
      return ((s0 == t0 || s0 == t1) && inside(s, s0) && inside(t, s0)) ||
             ((s1 == t0 || s1 == t1) && inside(s, s1) && inside(t, s1));
    };
    if (!apart && (shared() || segmentsMeet(s, i, t, j))) {
      meetings_.emplace_back(a, b);
      return;
    }
    if (lexLess(s1, t1)) {
      ++i;
    } else if (lexLess(t1, s1)) {
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
}

void LineSeparation::sweep(const std::vector<uint8_t>& marked) {
  chains_.clear();
  for (uint32_t l = 0; l < lines_.size(); ++l) {
    if (marked[l] != 0) continue;
    const std::span<const GeoPoint> line = lines_[l];
    std::size_t k = 0;
    while (k + 1 < line.size()) {
      // A repeated point is a segment of no length: it counts as nothing,
      // as in the crossing search, and ends the chain.
      if (line[k] == line[k + 1]) {
        ++k;
        continue;
      }
      const bool ascending = lexLess(line[k], line[k + 1]);
      std::size_t e = k + 1;
      while (e + 1 < line.size() && !(line[e] == line[e + 1]) &&
             lexLess(line[e], line[e + 1]) == ascending) {
        ++e;
      }
      chains_.push_back({l, static_cast<uint32_t>(k), static_cast<uint32_t>(e - k), ascending});
      k = e;
    }
  }
  events_.clear();
  events_.reserve(2 * chains_.size());
  for (uint32_t i = 0; i < chains_.size(); ++i) {
    const GeoPoint left = point(chains_[i], 0);
    const GeoPoint right = point(chains_[i], chains_[i].count);
    events_.push_back({left.X, left.Y, i, true});
    events_.push_back({right.X, right.Y, i, false});
  }
  std::sort(events_.begin(), events_.end(), [](const Event& e, const Event& f) {
    if (e.x != f.x) return e.x < f.x;
    if (e.y != f.y) return e.y < f.y;
    if (e.insert != f.insert) return !e.insert;
    return e.chain < f.chain;
  });
  std::set<uint32_t, Below> active(Below{this});
  where_.resize(chains_.size());
  for (const Event& e : events_) {
    if (e.insert) {
      const auto it = active.insert(e.chain).first;
      where_[e.chain] = it;
      if (it != active.begin()) test(*std::prev(it), e.chain);
      if (const auto next = std::next(it); next != active.end()) test(e.chain, *next);
    } else {
      const auto it = where_[e.chain];
      if (it != active.begin()) {
        if (const auto next = std::next(it); next != active.end()) test(*std::prev(it), *next);
      }
      active.erase(it);
    }
  }
}

bool LineSeparation::Mark(std::span<const std::span<const GeoPoint>> lines,
                          std::vector<uint8_t>& marked) {
  lines_ = lines;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (const GeoPoint& p : lines[l]) {
      if (!sweepable(p.X) || !sweepable(p.Y)) {
        marked[l] = 1;
        break;
      }
    }
  }
  for (int round = 0; round < maxSweeps; ++round) {
    meetings_.clear();
    sweep(marked);
    if (meetings_.empty()) return true;
    for (const auto& [a, b] : meetings_) {
      marked[chains_[a].line] = 1;
      marked[chains_[b].line] = 1;
    }
  }
  return false;
}

}  // namespace curvista
