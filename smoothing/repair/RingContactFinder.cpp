#include "RingContactFinder.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace curvista {

namespace {

// A chain's vertices in the order of growing x, and its segments by that
// position.
struct ChainWalk {
  const GeoPoint* first;
  std::uint32_t count;
  bool ascending;

  const GeoPoint& vertex(std::uint32_t position) const {
    return ascending ? first[position] : first[count - position];
  }
  std::uint32_t segment(std::uint32_t chainFirst, std::uint32_t position) const {
    return ascending ? chainFirst + position : chainFirst + count - 1 - position;
  }
  // The first position whose segment reaches x.
  std::uint32_t firstReaching(double x) const {
    std::uint32_t low = 0;
    std::uint32_t high = count;
    while (low < high) {
      const std::uint32_t mid = low + (high - low) / 2;
      if (vertex(mid + 1).X < x) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }
};

}  // namespace

bool RingContactFinder::Find(std::span<const std::span<const GeoPoint>> rings,
                             std::vector<RingContact>* contacts) {
  ringOpen_.assign(rings.size(), 0);
  pointLinesFine_ = false;
  return find(rings, contacts);
}

bool RingContactFinder::FindInLines(std::span<const std::span<const GeoPoint>> lines,
                                    std::vector<RingContact>* contacts) {
  ringOpen_.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ringOpen_[i] = !lines[i].empty() && !(lines[i].front() == lines[i].back()) ? 1 : 0;
  }
  pointLinesFine_ = true;
  return find(lines, contacts);
}

bool RingContactFinder::find(std::span<const std::span<const GeoPoint>> rings,
                             std::vector<RingContact>* contacts) {
  rings_ = rings;
  contacts_ = contacts;
  found_ = false;
  chains_.clear();
  ringHasRepeats_.assign(rings.size(), 0);
  ringChains_.assign(rings.size(), 0);
  for (std::uint32_t r = 0; r < rings.size(); ++r) {
    buildChains(rings[r], r);
    if (found_ && contacts_ == nullptr) {
      return true;
    }
  }
  std::sort(chains_.begin(), chains_.end(), [](const Chain& a, const Chain& b) {
    return std::tie(a.XMin, a.Ring, a.First) < std::tie(b.XMin, b.Ring, b.First);
  });
  // The sweep in x alone is quick where few chains share an x range; where
  // many do (a wiggly boundary running north-south) it turns quadratic, and
  // a grid over both axes takes over.
  const bool foundBefore = found_;
  const std::size_t contactsBefore = contacts_ != nullptr ? contacts_->size() : 0;
  std::size_t budget = 16 * chains_.size() + 4096;
  for (std::size_t i = 0; i < chains_.size(); ++i) {
    const Chain& a = chains_[i];
    for (std::size_t j = i + 1; j < chains_.size() && chains_[j].XMin <= a.XMax; ++j) {
      if (budget-- == 0) {
        found_ = foundBefore;
        if (contacts_ != nullptr) {
          contacts_->resize(contactsBefore);
        }
        return sweepTree();
      }
      const Chain& b = chains_[j];
      if (b.YMin <= a.YMax && a.YMin <= b.YMax && !testChains(a, b)) {
        return true;
      }
    }
  }
  return found_;
}

bool RingContactFinder::sweepTree() {
  // A packed tree of the chains' boxes (sort-tile-recursive): leaves of up
  // to nodeSize chains in tiles of x, then y; every level above alike.
  constexpr std::size_t nodeSize = 16;
  struct Node {
    double XMin, XMax, YMin, YMax;
    std::uint32_t First;  // children: nodes of the level below, or chains
    std::uint32_t Count;
  };
  auto boxOf = [](const auto& items, std::uint32_t first, std::uint32_t count, Node& node) {
    node.XMin = items[first].XMin;
    node.XMax = items[first].XMax;
    node.YMin = items[first].YMin;
    node.YMax = items[first].YMax;
    for (std::uint32_t k = first + 1; k < first + count; ++k) {
      node.XMin = std::min(node.XMin, items[k].XMin);
      node.XMax = std::max(node.XMax, items[k].XMax);
      node.YMin = std::min(node.YMin, items[k].YMin);
      node.YMax = std::max(node.YMax, items[k].YMax);
    }
  };
  // Tiles the items in place and returns the nodes over them.
  auto pack = [&](auto& items) {
    const std::size_t n = items.size();
    const std::size_t leaves = (n + nodeSize - 1) / nodeSize;
    const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
    const std::size_t perSlice = slices * nodeSize;
    auto centreX = [](const auto& a) { return a.XMin + a.XMax; };
    auto centreY = [](const auto& a) { return a.YMin + a.YMax; };
    std::sort(items.begin(), items.end(),
              [&](const auto& a, const auto& b) { return centreX(a) < centreX(b); });
    for (std::size_t start = 0; start < n; start += perSlice) {
      const auto end = static_cast<std::ptrdiff_t>(std::min(n, start + perSlice));
      std::sort(items.begin() + static_cast<std::ptrdiff_t>(start), items.begin() + end,
                [&](const auto& a, const auto& b) { return centreY(a) < centreY(b); });
    }
    std::vector<Node> nodes;
    for (std::size_t start = 0; start < n; start += nodeSize) {
      Node node{};
      node.First = static_cast<std::uint32_t>(start);
      node.Count = static_cast<std::uint32_t>(std::min(nodeSize, n - start));
      boxOf(items, node.First, node.Count, node);
      nodes.push_back(node);
    }
    return nodes;
  };
  // Chains are tiled in place; their order in the sweep does not matter.
  std::vector<std::vector<Node>> levels;
  levels.push_back(pack(chains_));
  while (levels.back().size() > 1) {
    std::vector<Node> upper = pack(levels.back());
    levels.push_back(std::move(upper));
  }
  auto overlap = [](const auto& a, const auto& b) {
    return a.XMin <= b.XMax && b.XMin <= a.XMax && a.YMin <= b.YMax && b.YMin <= a.YMax;
  };
  std::vector<std::pair<std::size_t, std::uint32_t>> stack;  // level, node
  for (std::uint32_t i = 0; i < chains_.size(); ++i) {
    const Chain& a = chains_[i];
    stack.clear();
    stack.push_back({levels.size() - 1, 0});
    while (!stack.empty()) {
      const auto [level, index] = stack.back();
      stack.pop_back();
      const Node& node = levels[level][index];
      if (!overlap(node, a)) {
        continue;
      }
      for (std::uint32_t k = node.First; k < node.First + node.Count; ++k) {
        if (level > 0) {
          stack.push_back({level - 1, k});
        } else if (k > i && overlap(chains_[k], a) && !testChains(a, chains_[k])) {
          return true;
        }
      }
    }
  }
  return found_;
}

void RingContactFinder::buildChains(std::span<const GeoPoint> ring, std::uint32_t ringIndex) {
  const std::size_t segments = ring.empty() ? 0 : ring.size() - 1;
  const std::size_t firstChain = chains_.size();
  std::size_t longSegments = 0;
  std::size_t k = 0;
  while (k < segments) {
    const GeoPoint& p = ring[k];
    const GeoPoint& q = ring[k + 1];
    if (p == q) {
      ringHasRepeats_[ringIndex] = 1;
      ++k;
      continue;
    }
    Chain chain{};
    chain.Ring = ringIndex;
    chain.First = static_cast<std::uint32_t>(k);
    chain.Index = static_cast<std::uint32_t>(chains_.size() - firstChain);
    chain.Ascending = q.X >= p.X;
    // The y range without the last vertex and without the first: where a
    // chain ends on the next one's start, they meet there alone when one
    // lies wholly below that vertex and the other wholly above it.
    double headMin = p.Y;
    double headMax = p.Y;
    double tailMin = q.Y;
    double tailMax = q.Y;
    // The run goes on while x keeps growing (or falling) strictly; a
    // vertical segment is a chain of its own, x does not order it.
    std::size_t e = k + 1;
    if (q.X != p.X) {
      const bool growing = q.X > p.X;
      while (e < segments && (growing ? ring[e + 1].X > ring[e].X : ring[e + 1].X < ring[e].X)) {
        headMin = std::min(headMin, ring[e].Y);
        headMax = std::max(headMax, ring[e].Y);
        tailMin = std::min(tailMin, ring[e + 1].Y);
        tailMax = std::max(tailMax, ring[e + 1].Y);
        ++e;
      }
    }
    chain.Count = static_cast<std::uint32_t>(e - k);
    chain.XMin = std::min(p.X, ring[e].X);
    chain.XMax = std::max(p.X, ring[e].X);
    chain.YMin = std::min(headMin, tailMin);
    chain.YMax = std::max(headMax, tailMax);
    chain.HeadYMin = headMin;
    chain.HeadYMax = headMax;
    chain.TailYMin = tailMin;
    chain.TailYMax = tailMax;
    longSegments += e - k;
    chains_.push_back(chain);
    k = e;
  }
  ringChains_[ringIndex] = static_cast<std::uint32_t>(chains_.size() - firstChain);
  // A line all of one point is simple, a ring of it is not.
  if (longSegments < 3 && ringOpen_[ringIndex] == 0 && (longSegments > 0 || !pointLinesFine_)) {
    const GeoPoint at = ring.empty() ? GeoPoint{} : ring[0];
    record(ringIndex, 0, ringIndex, 0, {ContactKind::Collinear, at});
  }
}

bool RingContactFinder::chainsSeparate(const Chain& a, const Chain& b) const {
  if (a.XMin == a.XMax || b.XMin == b.XMax) {
    return false;  // a vertical segment: tested pair by pair
  }
  // Chains that follow each other along the ring meet in their common end
  // vertex (or in a run of copies of it); any other contact shows in the
  // signs.
  const std::uint32_t chainsOfRing = ringChains_[a.Ring];
  // The last chain of an open line is not followed by its first.
  const bool wraps = ringOpen_[a.Ring] == 0;
  const bool neighbours =
      a.Ring == b.Ring && (a.Index + 1 == b.Index || b.Index + 1 == a.Index ||
                           (wraps && ((a.Index == 0 && b.Index + 1 == chainsOfRing) ||
                                      (b.Index == 0 && a.Index + 1 == chainsOfRing))));
  if (neighbours) {
    // The one that ends where the other starts, and that vertex.
    const bool aFirst =
        a.Index + 1 == b.Index || (wraps && b.Index == 0 && a.Index + 1 == chainsOfRing);
    const Chain& before = aFirst ? a : b;
    const Chain& after = aFirst ? b : a;
    const double y = rings_[after.Ring][after.First].Y;
    if ((before.HeadYMax < y && after.TailYMin > y) ||
        (before.HeadYMin > y && after.TailYMax < y)) {
      return true;
    }
  }
  const double low = std::max(a.XMin, b.XMin);
  const double high = std::min(a.XMax, b.XMax);
  const ChainWalk walkA{rings_[a.Ring].data() + a.First, a.Count, a.Ascending};
  const ChainWalk walkB{rings_[b.Ring].data() + b.First, b.Count, b.Ascending};
  std::uint32_t pa = walkA.firstReaching(low);
  std::uint32_t pb = walkB.firstReaching(low);
  if (pa >= a.Count || pb >= b.Count) {
    return false;
  }
  // Over the common x range both chains are functions of x: they do not
  // meet where the sign of A(x) - B(x) stays the same at every vertex of
  // either (between vertices both are straight).
  int side = 0;
  auto agrees = [&side, neighbours, &a, &b, &walkA, &walkB](int s, const GeoPoint& at) {
    if (s == 0) {
      // Only the common vertex of neighbours may lie on the other chain.
      return neighbours && (at == walkA.vertex(0) || at == walkA.vertex(a.Count)) &&
             (at == walkB.vertex(0) || at == walkB.vertex(b.Count));
    }
    if (side == 0) {
      side = s;
    }
    return s == side;
  };
  // For from.X < to.X: whether p lies above the line from-to; clear of the
  // segment's y range it needs no orientation.
  auto above = [](const GeoPoint& p, const GeoPoint& from, const GeoPoint& to) {
    if (p.Y > from.Y && p.Y > to.Y) {
      return 1;
    }
    if (p.Y < from.Y && p.Y < to.Y) {
      return -1;
    }
    return ExactOrientation(from, to, p);
  };
  {
    const GeoPoint& a0 = walkA.vertex(pa);
    const GeoPoint& b0 = walkB.vertex(pb);
    int s;
    if (a0.X == b0.X) {
      s = a0.Y > b0.Y ? 1 : (a0.Y < b0.Y ? -1 : 0);
    } else if (a0.X > b0.X) {
      s = above(a0, b0, walkB.vertex(pb + 1));
    } else {
      s = -above(b0, a0, walkA.vertex(pa + 1));
    }
    if (!agrees(s, a0.X > b0.X ? a0 : b0)) {
      return false;
    }
  }
  while (pa < a.Count && pb < b.Count) {
    const GeoPoint& a1 = walkA.vertex(pa + 1);
    const GeoPoint& b1 = walkB.vertex(pb + 1);
    int s;
    if (a1.X < b1.X) {
      s = above(a1, walkB.vertex(pb), b1);
      if (!agrees(s, a1)) {
        return false;
      }
      if (a1.X >= high) {
        break;
      }
      ++pa;
    } else if (b1.X < a1.X) {
      s = -above(b1, walkA.vertex(pa), a1);
      if (!agrees(s, b1)) {
        return false;
      }
      if (b1.X >= high) {
        break;
      }
      ++pb;
    } else {
      s = a1.Y > b1.Y ? 1 : (a1.Y < b1.Y ? -1 : 0);
      if (!agrees(s, a1)) {
        return false;
      }
      if (a1.X >= high) {
        break;
      }
      ++pa;
      ++pb;
    }
  }
  return true;
}

bool RingContactFinder::testChains(const Chain& a, const Chain& b) {
  // Chains whose x ranges only touch meet, if at all, in the end vertices
  // at that x; for neighbours along the ring that is their common vertex.
  if (chainsSeparate(a, b)) {
    return true;
  }
  const double low = std::max(a.XMin, b.XMin);
  const double high = std::min(a.XMax, b.XMax);
  const ChainWalk walkA{rings_[a.Ring].data() + a.First, a.Count, a.Ascending};
  const ChainWalk walkB{rings_[b.Ring].data() + b.First, b.Count, b.Ascending};
  std::uint32_t pa = walkA.firstReaching(low);
  std::uint32_t pb = walkB.firstReaching(low);
  while (pa < a.Count && pb < b.Count) {
    const GeoPoint& a0 = walkA.vertex(pa);
    const GeoPoint& a1 = walkA.vertex(pa + 1);
    const GeoPoint& b0 = walkB.vertex(pb);
    const GeoPoint& b1 = walkB.vertex(pb + 1);
    if (a0.X > high || b0.X > high) {
      break;
    }
    if (a0.X <= b1.X && b0.X <= a1.X &&
        !testSegments(a.Ring, walkA.segment(a.First, pa), b.Ring, walkB.segment(b.First, pb))) {
      return false;
    }
    // Both chains run strictly in x (a vertical chain is one segment), so
    // where both segments end at one x they meet there only in those end
    // points, which this pair has just tested.
    if (a1.X < b1.X) {
      ++pa;
    } else if (b1.X < a1.X) {
      ++pb;
    } else {
      ++pa;
      ++pb;
    }
  }
  return true;
}

std::uint32_t RingContactFinder::nextLong(std::uint32_t ring, std::uint32_t segment) const {
  const std::span<const GeoPoint> points = rings_[ring];
  const auto segments = static_cast<std::uint32_t>(points.size() - 1);
  if (ringOpen_[ring] != 0) {
    // No segment follows the last one of an open line: none is `segments`.
    std::uint32_t next = segment + 1;
    while (next < segments && points[next] == points[next + 1]) ++next;
    return next;
  }
  std::uint32_t next = (segment + 1) % segments;
  if (ringHasRepeats_[ring] != 0) {
    while (next != segment && points[next] == points[next + 1]) {
      next = (next + 1) % segments;
    }
  }
  return next;
}

bool RingContactFinder::testSegments(std::uint32_t ringA, std::uint32_t segmentA,
                                     std::uint32_t ringB, std::uint32_t segmentB) {
  if (std::tie(ringB, segmentB) < std::tie(ringA, segmentA)) {
    std::swap(ringA, ringB);
    std::swap(segmentA, segmentB);
  }
  const std::span<const GeoPoint> pointsA = rings_[ringA];
  const std::span<const GeoPoint> pointsB = rings_[ringB];
  if (ringA == ringB) {
    std::uint32_t before = segmentA;
    std::uint32_t after = segmentB;
    bool follows = nextLong(ringA, segmentA) == segmentB;
    if (!follows && nextLong(ringA, segmentB) == segmentA) {
      std::swap(before, after);
      follows = true;
    }
    if (follows) {
      // Segments that follow each other meet in their common vertex; they
      // share more only when the second folds back along the first.
      const GeoPoint& a = pointsA[before];
      const GeoPoint& b = pointsA[before + 1];
      const GeoPoint& c = pointsA[after + 1];
      if (!SegmentsFoldBack(a, b, c)) {
        return true;
      }
      // The overlap ends at whichever of a and c is nearer to b.
      const bool cNearer = std::min(a.X, b.X) <= c.X && c.X <= std::max(a.X, b.X) &&
                           std::min(a.Y, b.Y) <= c.Y && c.Y <= std::max(a.Y, b.Y);
      return record(ringA, segmentA, ringB, segmentB, {ContactKind::Collinear, cNearer ? c : a});
    }
  }
  const SegmentContact contact = FindSegmentContact(pointsA[segmentA], pointsA[segmentA + 1],
                                                    pointsB[segmentB], pointsB[segmentB + 1]);
  if (contact.Kind == ContactKind::None) {
    return true;
  }
  return record(ringA, segmentA, ringB, segmentB, contact);
}

bool RingContactFinder::record(std::uint32_t ringA, std::uint32_t segmentA, std::uint32_t ringB,
                               std::uint32_t segmentB, const SegmentContact& contact) {
  found_ = true;
  if (contacts_ == nullptr) {
    return false;
  }
  contacts_->push_back({ringA, segmentA, ringB, segmentB, contact});
  return true;
}

}  // namespace curvista
