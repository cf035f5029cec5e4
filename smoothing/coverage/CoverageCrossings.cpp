#include "CoverageCrossings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "ChunkPool.h"
#include "CoordinateRoundTrip.h"
#include "CoverageSeparation.h"
#include "SegmentContact.h"

namespace curvista {

namespace {

// Whether segments a-b and c-d meet other than in an end of both; `at` gets
// a shared point.
bool meet(GeoPoint a, GeoPoint b, GeoPoint c, GeoPoint d, GeoPoint& at) {
  // Segments with an end in common (neighbours along a line, or two lines
  // leaving one node) meet elsewhere only when they run on along one line
  // the same way; settled here, as most pairs tested are such.
  const bool ac = a == c;
  if (ac || a == d || b == c || b == d) {
    const GeoPoint common = ac || a == d ? a : b;
    const GeoPoint first = ac || a == d ? b : a;
    const GeoPoint second = ac || b == c ? d : c;
    if (first == common || second == common) {
      return false;
    }
    // The plain product first: it settles most pairs, which run on away
    // from each other, without the exact test.
    const double along =
        (first.X - common.X) * (second.X - common.X) + (first.Y - common.Y) * (second.Y - common.Y);
    if (!(along > 0) || ExactOrientation(common, first, second) != 0) {
      return false;
    }
    at = common;
    return true;
  }
  const SegmentContact contact = FindSegmentContact(a, b, c, d);
  if (contact.Kind == ContactKind::None) {
    return false;
  }
  const GeoPoint p = contact.Point;
  if (contact.Kind == ContactKind::Collinear) {
    // A stretch in common, or only an end.
    const bool alongX = std::fabs(b.X - a.X) >= std::fabs(b.Y - a.Y);
    const auto key = [alongX](GeoPoint q) { return alongX ? q.X : q.Y; };
    const double lo = std::max(std::min(key(a), key(b)), std::min(key(c), key(d)));
    const double hi = std::min(std::max(key(a), key(b)), std::max(key(c), key(d)));
    if (lo < hi) {
      at = p;
      return true;
    }
  }
  if ((p == a || p == b) && (p == c || p == d)) {
    return false;
  }
  at = p;
  return true;
}

// Sorts by the first member. A boundary's segments come in stretches that
// run one way along the sweep (a ring goes out and comes back, a wiggly
// line turns a few times): each stretch is in order already, or in reverse,
// so the stretches are merged, which costs little more than reading them.
// Where they are many and short (a zigzag), a plain sort. (The second
// member breaks ties, so both give one order; the sweep would test the
// same pairs in any order of equal first members.)
void sortByLow(std::vector<std::pair<double, uint32_t>>& order,
               std::vector<std::pair<double, uint32_t>>& merged, std::vector<std::size_t>& runs) {
  const auto low = std::less<std::pair<double, uint32_t>>();
  const std::size_t n = order.size();
  runs.assign(1, 0);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    if (j < n && low(order[j], order[i])) {
      while (j < n && low(order[j], order[j - 1])) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(j));
    } else {
      while (j < n && !low(order[j], order[j - 1])) ++j;
    }
    runs.push_back(j);
    i = j;
    if (runs.size() > n / 8 + 2) {
      std::sort(order.begin(), order.end(), low);
      return;
    }
  }
  // Neighbouring stretches merged pairwise until one is left.
  merged.resize(n);
  while (runs.size() > 2) {
    std::size_t kept = 0;
    std::size_t r = 0;
    for (; r + 2 < runs.size(); r += 2) {
      const auto at = [&](std::size_t k) { return order.begin() + static_cast<std::ptrdiff_t>(k); };
      std::merge(at(runs[r]), at(runs[r + 1]), at(runs[r + 1]), at(runs[r + 2]),
                 merged.begin() + static_cast<std::ptrdiff_t>(runs[r]), low);
      runs[kept++] = runs[r];
    }
    if (r + 1 < runs.size()) {
      // An odd stretch at the end is carried over as it is.
      std::copy(order.begin() + static_cast<std::ptrdiff_t>(runs[r]), order.end(),
                merged.begin() + static_cast<std::ptrdiff_t>(runs[r]));
      runs[kept++] = runs[r];
    }
    runs[kept++] = n;
    runs.resize(kept);
    order.swap(merged);
  }
}

// Two segments that follow each other along one line meet only where the
// line folds back onto itself: when the plain product of their directions
// from the shared vertex is not positive (or the second ends where the
// first starts), meet() would say no, and they are settled here without
// the full test.
bool neighboursApart(std::span<const std::span<const GeoPoint>> lines, uint32_t lineS,
                     uint32_t indexS, uint32_t lineT, uint32_t indexT) {
  if (lineS != lineT || (indexT != indexS + 1 && indexS != indexT + 1)) {
    return false;
  }
  const std::span<const GeoPoint> line = lines[lineS];
  const uint32_t k = std::min(indexS, indexT);
  const GeoPoint a = line[k];
  const GeoPoint b = line[k + 1];
  const GeoPoint d = line[k + 2];
  if (a == d) {
    return true;
  }
  const double along = (a.X - b.X) * (d.X - b.X) + (a.Y - b.Y) * (d.Y - b.Y);
  return !(along > 0);
}

}  // namespace

bool SegmentsMeet(GeoPoint a, GeoPoint b, GeoPoint c, GeoPoint d, GeoPoint& at) {
  return meet(a, b, c, d, at);
}

template <class Test>
void CrossingFinder::gridPairs(std::span<const std::span<const GeoPoint>> lines, double xMin,
                               double xMax, double yMin, double yMax, double length, Test&& test) {
  // A grid of cells a few segments wide: boundaries are lines, so a cell
  // holds a few segments of each line through it. A pair is tested in one
  // cell only, the first both reach.
  const double extent = std::max(xMax - xMin, yMax - yMin);
  double cell = std::max(2 * length / static_cast<double>(segments_.size()), extent / 4096);
  if (!(cell > 0)) {
    cell = 1;
  }
  auto columns = static_cast<std::size_t>((xMax - xMin) / cell) + 1;
  auto rows = static_cast<std::size_t>((yMax - yMin) / cell) + 1;
  while (columns * rows > 4 * segments_.size() + 16) {
    cell *= 2;
    columns = static_cast<std::size_t>((xMax - xMin) / cell) + 1;
    rows = static_cast<std::size_t>((yMax - yMin) / cell) + 1;
  }
  const auto column = [&](double x) {
    return std::min(columns - 1, static_cast<std::size_t>((x - xMin) / cell));
  };
  const auto row = [&](double y) {
    return std::min(rows - 1, static_cast<std::size_t>((y - yMin) / cell));
  };
  spans_.resize(segments_.size());
  cellStart_.assign(columns * rows + 1, 0);
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const Segment& s = segments_[i];
    const GeoPoint a = lines[s.line][s.index];
    const GeoPoint b = lines[s.line][s.index + 1];
    CellSpan& span = spans_[i];
    span = {column(std::min(a.X, b.X)), column(std::max(a.X, b.X)), row(std::min(a.Y, b.Y)),
            row(std::max(a.Y, b.Y))};
    for (std::size_t r = span.r0; r <= span.r1; ++r) {
      for (std::size_t c = span.c0; c <= span.c1; ++c) {
        ++cellStart_[r * columns + c + 1];
      }
    }
  }
  for (std::size_t c = 1; c < cellStart_.size(); ++c) {
    cellStart_[c] += cellStart_[c - 1];
  }
  cellItems_.resize(cellStart_.back());
  fill_.assign(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const CellSpan& span = spans_[i];
    for (std::size_t r = span.r0; r <= span.r1; ++r) {
      for (std::size_t c = span.c0; c <= span.c1; ++c) {
        cellItems_[fill_[r * columns + c]++] = static_cast<uint32_t>(i);
      }
    }
  }
  for (std::size_t cellIndex = 0; cellIndex + 1 < cellStart_.size(); ++cellIndex) {
    const std::size_t c = cellIndex % columns;
    const std::size_t r = cellIndex / columns;
    for (uint32_t x = cellStart_[cellIndex]; x < cellStart_[cellIndex + 1]; ++x) {
      const uint32_t i = cellItems_[x];
      for (uint32_t y = x + 1; y < cellStart_[cellIndex + 1]; ++y) {
        const uint32_t j = cellItems_[y];
        // Only in the first cell both segments reach.
        if (std::max(spans_[i].c0, spans_[j].c0) == c &&
            std::max(spans_[i].r0, spans_[j].r0) == r) {
          test(i, j);
        }
      }
    }
  }
}

template <class Test>
bool CrossingFinder::sweep(std::span<const std::span<const GeoPoint>> lines, bool alongX,
                           Test&& test) {
  // Boundaries are lines, so along the longer side of their extent a
  // segment overlaps few others; where many do (a zigzag across it), the
  // grid is the better search and takes over.
  const std::size_t budget = 16 * segments_.size() + 1024;
  order_.clear();
  highs_.resize(segments_.size());
  for (uint32_t i = 0; i < segments_.size(); ++i) {
    const Segment& s = segments_[i];
    const GeoPoint a = lines[s.line][s.index];
    const GeoPoint b = lines[s.line][s.index + 1];
    const double u = alongX ? a.X : a.Y;
    const double v = alongX ? b.X : b.Y;
    order_.push_back({std::min(u, v), i});
    highs_[i] = std::max(u, v);
  }
  sortByLow(order_, merged_, runs_);
  std::size_t tested = 0;
  for (std::size_t p = 0; p < order_.size(); ++p) {
    const uint32_t i = order_[p].second;
    const double high = highs_[i];
    for (std::size_t q = p + 1; q < order_.size() && order_[q].first <= high; ++q) {
      if (++tested > budget) {
        return false;
      }
      const uint32_t j = order_[q].second;
      const Segment& s = segments_[i];
      const Segment& t = segments_[j];
      if (!neighboursApart(lines, s.line, s.index, t.line, t.index)) {
        test(i, j);
      }
    }
  }
  return true;
}

void CrossingFinder::Find(std::span<const std::span<const GeoPoint>> lines, bool closed,
                          std::vector<SegmentMeeting>& found) {
  double xMin = INFINITY;
  double xMax = -INFINITY;
  double yMin = INFINITY;
  double yMax = -INFINITY;
  double length = 0;
  bool finite = true;
  segments_.clear();
  for (uint32_t l = 0; l < lines.size(); ++l) {
    const auto& line = lines[l];
    for (uint32_t k = 0; k + 1 < line.size(); ++k) {
      const GeoPoint a = line[k];
      const GeoPoint b = line[k + 1];
      if (a == b) {
        continue;
      }
      xMin = std::min({xMin, a.X, b.X});
      xMax = std::max({xMax, a.X, b.X});
      yMin = std::min({yMin, a.Y, b.Y});
      yMax = std::max({yMax, a.Y, b.Y});
      length += std::fabs(b.X - a.X) + std::fabs(b.Y - a.Y);
      finite = finite && std::isfinite(a.X) && std::isfinite(a.Y) && std::isfinite(b.X) &&
               std::isfinite(b.Y);
      segments_.push_back({l, k});
    }
  }
  if (segments_.size() < 2 || !std::isfinite(xMax - xMin) || !std::isfinite(yMax - yMin)) {
    return;
  }
  const std::size_t begin = found.size();
  // Every pair of segments whose boxes meet is tested once, found by a sweep
  // or by a grid; both find the same pairs.
  const auto test = [&](uint32_t i, uint32_t j) {
    const Segment& s = segments_[i];
    const Segment& t = segments_[j];
    const GeoPoint a = lines[s.line][s.index];
    const GeoPoint b = lines[s.line][s.index + 1];
    const GeoPoint cc = lines[t.line][t.index];
    const GeoPoint d = lines[t.line][t.index + 1];
    if (std::max(a.X, b.X) < std::min(cc.X, d.X) || std::max(cc.X, d.X) < std::min(a.X, b.X) ||
        std::max(a.Y, b.Y) < std::min(cc.Y, d.Y) || std::max(cc.Y, d.Y) < std::min(a.Y, b.Y)) {
      return;
    }
    uint32_t la = s.line;
    uint32_t sa = s.index;
    uint32_t lb = t.line;
    uint32_t sb = t.index;
    if (la > lb || (la == lb && sa > sb)) {
      std::swap(la, lb);
      std::swap(sa, sb);
    }
    const GeoPoint pa = lines[la][sa];
    const GeoPoint pb = lines[la][sa + 1];
    const GeoPoint pc = lines[lb][sb];
    const GeoPoint pd = lines[lb][sb + 1];
    GeoPoint at;
    if (!meet(pa, pb, pc, pd, at)) {
      return;
    }
    if (la == lb) {
      // Neighbours along the line share a vertex; only folding back counts.
      const auto n = static_cast<uint32_t>(lines[la].size() - 1);
      const bool follow = sb == sa + 1 || (closed && sa == 0 && sb + 1 == n);
      if (follow && !(ExactOrientation(pa, pb, pc) == 0 && ExactOrientation(pa, pb, pd) == 0)) {
        return;
      }
    }
    found.push_back({la, sa, lb, sb, at});
  };
  if (!finite || !sweep(lines, xMax - xMin >= yMax - yMin, test)) {
    found.resize(begin);
    gridPairs(lines, xMin, xMax, yMin, yMax, length, test);
  }
  std::sort(found.begin() + static_cast<std::ptrdiff_t>(begin), found.end(),
            [](const SegmentMeeting& x, const SegmentMeeting& y) {
              if (x.LineA != y.LineA) return x.LineA < y.LineA;
              if (x.SegmentA != y.SegmentA) return x.SegmentA < y.SegmentA;
              if (x.LineB != y.LineB) return x.LineB < y.LineB;
              return x.SegmentB < y.SegmentB;
            });
}

int CutArcLoops(std::vector<GeoPoint>& arc, CrossingFinder& finder,
                std::vector<SegmentMeeting>& scratch) {
  constexpr int maxRounds = 64;
  int cut = 0;
  const auto find = [&] {
    scratch.clear();
    const std::span<const GeoPoint> line(arc);
    finder.Find(std::span<const std::span<const GeoPoint>>(&line, 1), false, scratch);
  };
  for (int round = 0; round < maxRounds; ++round) {
    find();
    // The tightest loop first: the overshoot at a corner spans few points.
    const SegmentMeeting* best = nullptr;
    for (const SegmentMeeting& m : scratch) {
      if (m.SegmentB > m.SegmentA + 1 &&
          (best == nullptr || m.SegmentB - m.SegmentA < best->SegmentB - best->SegmentA)) {
        best = &m;
      }
    }
    if (best == nullptr) {
      return cut;
    }
    GeoPoint at;
    if (!RoundTripCoordinate(best->At.X, at.X) || !RoundTripCoordinate(best->At.Y, at.Y)) {
      return cut;
    }
    const std::size_t i = best->SegmentA;
    const std::size_t j = best->SegmentB;
    // The loop is points i + 1 .. j.
    if (2 * (j - i) > arc.size()) {
      return cut;
    }
    std::vector<GeoPoint> repaired(arc.begin(), arc.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    if (!(repaired.back() == at)) repaired.push_back(at);
    auto rest = arc.begin() + static_cast<std::ptrdiff_t>(j) + 1;
    if (rest != arc.end() && *rest == at) ++rest;
    repaired.insert(repaired.end(), rest, arc.end());
    if (repaired.size() < 2 || repaired.size() >= arc.size()) {
      return cut;
    }
    arc.swap(repaired);
    ++cut;
  }
  find();
  return cut;
}

namespace {

struct Box {
  double xMin = INFINITY, yMin = INFINITY, xMax = -INFINITY, yMax = -INFINITY;
  void Add(GeoPoint p) {
    xMin = std::min(xMin, p.X);
    yMin = std::min(yMin, p.Y);
    xMax = std::max(xMax, p.X);
    yMax = std::max(yMax, p.Y);
  }
  bool Meets(const Box& o) const {
    return !(xMax < o.xMin || o.xMax < xMin || yMax < o.yMin || o.yMax < yMin);
  }
};

// Segments per block of an arc whose box (blocks) lets a search step over
// the whole block.
constexpr std::size_t blockSegments = 16;

// The boxes of the blocks of blockSegments segments of `points`.
void addBlockBoxes(std::span<const GeoPoint> points, std::vector<Box>& out) {
  for (std::size_t k = 0; k + 1 < points.size(); k += blockSegments) {
    Box block;
    const std::size_t last = std::min(k + blockSegments, points.size() - 1);
    for (std::size_t i = k; i <= last; ++i) block.Add(points[i]);
    out.push_back(block);
  }
}

// Appends every run of consecutive segments of `points` whose boxes meet
// `box`, tagged with `tag` and the index of its first segment: the only
// stretches that can meet a line within the box.
void appendRunsWithin(std::span<const GeoPoint> points, const Box& box, uint32_t tag,
                      std::vector<std::span<const GeoPoint>>& runs,
                      std::vector<std::pair<uint32_t, uint32_t>>& tags,
                      std::span<const Box> blocks = {}) {
  // A segment's box misses `box` when both ends lie beyond one of its sides;
  // each point's sides are found once. A NaN coordinate counts as beyond
  // both sides of its axis, as Box::Add leaves it out.
  const auto sides = [&box](GeoPoint p) {
    const unsigned x = p.X != p.X ? 3u : (p.X < box.xMin ? 1u : 0u) | (p.X > box.xMax ? 2u : 0u);
    const unsigned y = p.Y != p.Y ? 12u : (p.Y < box.yMin ? 4u : 0u) | (p.Y > box.yMax ? 8u : 0u);
    return x | y;
  };
  std::size_t k = 0;
  unsigned here = points.empty() ? 0u : sides(points[0]);
  while (k + 1 < points.size()) {
    // A block whose box misses `box` holds no segment that meets it.
    if (!blocks.empty() && k % blockSegments == 0 && !blocks[k / blockSegments].Meets(box)) {
      k = std::min(k + blockSegments, points.size() - 1);
      here = sides(points[k]);
      continue;
    }
    unsigned next = sides(points[k + 1]);
    if ((here & next) != 0) {
      ++k;
      here = next;
      continue;
    }
    const std::size_t first = k;
    do {
      ++k;
      here = next;
      next = k + 1 < points.size() ? sides(points[k + 1]) : 0u;
    } while (k + 1 < points.size() && (here & next) == 0);
    runs.emplace_back(points.data() + first, k - first + 1);
    tags.emplace_back(tag, static_cast<uint32_t>(first));
  }
}

}  // namespace

namespace {

// Strips across x the sweep takes apart, on the worker pool, each with
// about as many points; a fixed count, so that the marks do not depend on
// the number of threads.
constexpr std::size_t sweepStrips = 16;

// LineSeparation::Mark over the arcs of `order`, strip by strip: two
// segments that meet do so in a strip both of them reach, so each strip's
// sweep takes the stretches of the arcs that reach into it, and an arc is
// marked when one of its stretches is. False when a strip was not settled.
bool markInStrips(std::span<const std::span<const GeoPoint>> arcs, const std::vector<Box>& boxes,
                  const std::vector<std::vector<Box>>& blocks, const std::vector<uint32_t>& order,
                  int threads, std::vector<uint8_t>& mayMeet) {
  double x0 = INFINITY;
  double x1 = -INFINITY;
  for (const uint32_t a : order) {
    x0 = std::min(x0, boxes[a].xMin);
    x1 = std::max(x1, boxes[a].xMax);
  }
  if (threads <= 1 || !(x1 - x0 > 0) || !std::isfinite(x1 - x0)) {
    return LineSeparation().Mark(arcs, mayMeet);
  }
  // The strips' edges where they share the points about evenly: each
  // arc's points spread over the bins its box covers.
  constexpr std::size_t bins = 1024;
  std::vector<double> weight(bins, 0.0);
  const double binWidth = (x1 - x0) / bins;
  double total = 0;
  for (const uint32_t a : order) {
    const auto first =
        std::min(bins - 1, static_cast<std::size_t>((boxes[a].xMin - x0) / binWidth));
    const auto last = std::min(bins - 1, static_cast<std::size_t>((boxes[a].xMax - x0) / binWidth));
    const double share =
        static_cast<double>(arcs[a].size()) / static_cast<double>(last - first + 1);
    for (std::size_t b = first; b <= last; ++b) weight[b] += share;
    total += static_cast<double>(arcs[a].size());
  }
  std::vector<double> edges = {-INFINITY};
  double sum = 0;
  for (std::size_t b = 0; b < bins && edges.size() < sweepStrips; ++b) {
    sum += weight[b];
    if (sum >= total * static_cast<double>(edges.size()) / sweepStrips) {
      edges.push_back(x0 + binWidth * static_cast<double>(b + 1));
    }
  }
  edges.push_back(INFINITY);
  const std::size_t strips = edges.size() - 1;
  std::vector<std::vector<uint32_t>> marked(strips);
  std::atomic<bool> settled{true};
  RunChunks(threads, strips, 1, [&](std::size_t begin, std::size_t end, int) {
    LineSeparation separation;
    std::vector<std::span<const GeoPoint>> runs;
    std::vector<std::pair<uint32_t, uint32_t>> tags;
    std::vector<uint8_t> marks;
    for (std::size_t k = begin; k < end; ++k) {
      Box strip;
      strip.xMin = edges[k];
      strip.xMax = edges[k + 1];
      strip.yMin = -INFINITY;
      strip.yMax = INFINITY;
      runs.clear();
      tags.clear();
      for (const uint32_t a : order) {
        if (mayMeet[a] == 0 && boxes[a].Meets(strip)) {
          appendRunsWithin(arcs[a], strip, a, runs, tags, blocks[a]);
        }
      }
      marks.assign(runs.size(), 0);
      if (!separation.Mark(runs, marks)) {
        settled.store(false, std::memory_order_relaxed);
        continue;
      }
      for (std::size_t r = 0; r < runs.size(); ++r) {
        if (marks[r] != 0) marked[k].push_back(tags[r].first);
      }
    }
  });
  for (const auto& m : marked) {
    for (const uint32_t a : m) mayMeet[a] = 1;
  }
  return settled.load();
}

}  // namespace

// Most arcs meet no other, and where the arcs' boxes overlap many others'
// (long thin slivers side by side), a sweep over all their points settles
// that in n log n time (CoverageSeparation.h): only the pairs with an arc
// it leaves in doubt are searched then. The search of every pair runs
// first where it promises to cost less, and gives way to the sweep once it
// has spent what the sweep would cost: a box test for every arc it steps
// over in the order of xMin, and a comparison of the stretches (some
// hundred times dearer) for every pair whose boxes meet, against a step of
// the sweep (some fifty box tests) for every point. Both ways find the same
// crossings; which one is taken depends on the arcs alone.
void FindCrossingsBetweenArcs(std::span<const std::span<const GeoPoint>> arcs, int threads,
                              const std::vector<uint8_t>* changed, std::vector<ArcCrossing>& out) {
  const std::size_t count = arcs.size();
  std::vector<Box> boxes(count);
  // Every arc's box, and the boxes of its blocks of segments.
  std::vector<std::vector<Box>> blocks(count);
  RunChunks(threads, count, 256, [&](std::size_t begin, std::size_t end, int) {
    for (std::size_t a = begin; a < end; ++a) {
      for (const GeoPoint& p : arcs[a]) boxes[a].Add(p);
      addBlockBoxes(arcs[a], blocks[a]);
    }
  });
  std::vector<uint32_t> order;
  for (std::size_t a = 0; a < count; ++a) {
    if (!arcs[a].empty() && std::isfinite(boxes[a].xMin) && std::isfinite(boxes[a].xMax)) {
      order.push_back(static_cast<uint32_t>(a));
    }
  }
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    return boxes[x].xMin != boxes[y].xMin ? boxes[x].xMin < boxes[y].xMin : x < y;
  });
  std::vector<double> lows(order.size());
  double points = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    lows[i] = boxes[order[i]].xMin;
    points += static_cast<double>(arcs[order[i]].size());
  }
  constexpr double pairCost = 500;
  constexpr double pointCost = 50;
  const double sweepCost = pointCost * points;
  double steps = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto next = lows.begin() + static_cast<std::ptrdiff_t>(i) + 1;
    steps += static_cast<double>(std::upper_bound(next, lows.end(), boxes[order[i]].xMax) - next);
  }
  // Nested rings (contours) lie whole within each other's boxes, so a pair
  // compares the whole inner one: where the points the pairs compare would
  // cost more than the sweep, it goes first. An arc's points within the
  // other's box are taken as its share of its own box that the other's
  // covers.
  const auto share = [](double low, double high, double otherLow, double otherHigh) {
    const double width = high - low;
    const double overlap = std::min(high, otherHigh) - std::max(low, otherLow);
    return width > 0 ? std::clamp(overlap / width, 0.0, 1.0) : 1.0;
  };
  const auto within = [&](uint32_t a, uint32_t b) {
    const Box& p = boxes[a];
    const Box& q = boxes[b];
    return static_cast<double>(arcs[a].size()) * share(p.xMin, p.xMax, q.xMin, q.xMax) *
           share(p.yMin, p.yMax, q.yMin, q.yMax);
  };
  double pairPoints = 0;
  for (std::size_t i = 0; i < order.size() && steps <= sweepCost; ++i) {
    const uint32_t a = order[i];
    for (std::size_t j = i + 1; j < order.size() && lows[j] <= boxes[a].xMax; ++j) {
      const uint32_t b = order[j];
      if (boxes[a].Meets(boxes[b]) && (changed == nullptr || (*changed)[a] || (*changed)[b])) {
        pairPoints += within(a, b) + within(b, a);
      }
    }
  }

  // The arcs the pairs are searched from, by their place in the order, and
  // whether the others are settled (mayMeet marks those that are not).
  std::vector<std::size_t> from(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) from[i] = i;
  std::vector<uint8_t> mayMeet;
  bool separated = false;
  // The greatest xMax up to each place: the arcs before an arc's place whose
  // boxes may reach it start where that reaches its xMin.
  std::vector<double> reach(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    reach[i] = std::max(i > 0 ? reach[i - 1] : -INFINITY, boxes[order[i]].xMax);
  }
  constexpr std::size_t arcsPerChunk = 256;
  std::vector<std::vector<ArcCrossing>> found;
  // Searches the pairs from the arcs of `from`; false when it gave up past
  // the budget (what it found is then of no use).
  const auto search = [&](double budget) {
    std::atomic<double> spent{0};
    std::atomic<bool> over{false};
    found.assign((from.size() + arcsPerChunk - 1) / arcsPerChunk, {});
    RunChunks(threads, from.size(), arcsPerChunk, [&](std::size_t begin, std::size_t end, int) {
      CrossingFinder finder;
      std::vector<SegmentMeeting> meetings;
      std::vector<std::span<const GeoPoint>> lines;
      std::vector<std::pair<uint32_t, uint32_t>> lineArcs;  // arc, first segment
      std::vector<ArcCrossing>& mine = found[begin / arcsPerChunk];
      for (std::size_t f = begin; f < end && !over.load(std::memory_order_relaxed); ++f) {
        const std::size_t i = from[f];
        const uint32_t a = order[i];
        // Searched from every arc, each pair is taken once, from its first
        // arc; else also the arcs before, but for those searched from.
        std::size_t j = i + 1;
        if (separated) {
          j = static_cast<std::size_t>(
              std::lower_bound(reach.begin(), reach.begin() + static_cast<std::ptrdiff_t>(i),
                               boxes[a].xMin) -
              reach.begin());
        }
        double cost = 0;
        for (; j < order.size() && lows[j] <= boxes[a].xMax; ++j) {
          const uint32_t b = order[j];
          ++cost;
          if (j == i || (j < i && mayMeet[b] != 0)) continue;
          if (!boxes[a].Meets(boxes[b])) continue;
          if (changed != nullptr && !(*changed)[a] && !(*changed)[b]) continue;
          cost += pairCost;
          lines.clear();
          lineArcs.clear();
          appendRunsWithin(arcs[a], boxes[b], a, lines, lineArcs, blocks[a]);
          appendRunsWithin(arcs[b], boxes[a], b, lines, lineArcs, blocks[b]);
          // Nested rings (contours) lie whole within each other's boxes:
          // such a pair costs what its stretches hold, as a sweep would.
          for (const std::span<const GeoPoint>& run : lines) {
            cost += pointCost * static_cast<double>(run.size());
          }
          meetings.clear();
          finder.Find(lines, false, meetings);
          for (const SegmentMeeting& m : meetings) {
            ArcCrossing c{lineArcs[m.LineA].first, lineArcs[m.LineA].second + m.SegmentA,
                          lineArcs[m.LineB].first, lineArcs[m.LineB].second + m.SegmentB};
            if (c.ArcA == c.ArcB) continue;
            if (c.ArcA > c.ArcB) {
              std::swap(c.ArcA, c.ArcB);
              std::swap(c.SegmentA, c.SegmentB);
            }
            mine.push_back(c);
          }
        }
        if (spent.fetch_add(cost, std::memory_order_relaxed) + cost > budget) {
          over.store(true, std::memory_order_relaxed);
        }
      }
    });
    return !over.load();
  };
  if (steps > sweepCost || pointCost * pairPoints > sweepCost || !search(sweepCost)) {
    mayMeet.assign(count, 1);
    for (const uint32_t a : order) mayMeet[a] = 0;
    separated = markInStrips(arcs, boxes, blocks, order, threads, mayMeet);
    if (separated) {
      from.clear();
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (mayMeet[order[i]] != 0) from.push_back(i);
      }
    }
    search(INFINITY);
  }
  for (const auto& f : found) out.insert(out.end(), f.begin(), f.end());
}

bool LinesMeetEachOther(std::span<const GeoPoint> first, std::span<const GeoPoint> second,
                        CrossingFinder& finder, std::vector<SegmentMeeting>& meetings) {
  Box firstBox;
  Box secondBox;
  for (const GeoPoint& p : first) firstBox.Add(p);
  for (const GeoPoint& p : second) secondBox.Add(p);
  std::vector<std::span<const GeoPoint>> runs;
  std::vector<std::pair<uint32_t, uint32_t>> tags;  // which line, first segment
  appendRunsWithin(first, secondBox, 0, runs, tags);
  appendRunsWithin(second, firstBox, 1, runs, tags);
  meetings.clear();
  finder.Find(runs, false, meetings);
  return std::any_of(meetings.begin(), meetings.end(), [&](const SegmentMeeting& m) {
    return tags[m.LineA].first != tags[m.LineB].first;
  });
}

}  // namespace curvista
