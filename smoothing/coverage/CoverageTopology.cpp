#include "CoverageTopology.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "ChunkPool.h"
#include "ChunkPrefixSum.h"
#include "CoverageVertexGrid.h"
#include "CoverageVertexIds.h"
#include "ScratchVector.h"

namespace curvista {

namespace {

constexpr uint32_t noId = std::numeric_limits<uint32_t>::max();

constexpr std::size_t ringsPerChunk = 256;
constexpr std::size_t verticesPerChunk = std::size_t{1} << 14;

// Whether ring r is an open line (by CoverageRings::OpenFlags, empty when
// none is).
bool isOpen(const std::vector<uint8_t>& open, std::size_t r) {
  return !open.empty() && open[r] != 0;
}

// The edges of ring r of n vertices: an open line has none from its last
// vertex back to its first.
uint32_t edgeCount(const std::vector<uint8_t>& open, std::size_t r, uint32_t n) {
  return isOpen(open, r) ? n - 1 : n;
}

// The rings' mean edge length, for the grid's cells.
double meanEdgeLength(const std::vector<GeoPoint>& vertices,
                      const std::vector<uint32_t>& ringVertices,
                      const std::vector<uint32_t>& ringStarts, const std::vector<uint8_t>& open,
                      int threads) {
  const std::size_t rings = ringStarts.size() - 1;
  const std::size_t chunks = (rings + ringsPerChunk - 1) / ringsPerChunk;
  std::vector<std::pair<double, std::size_t>> parts(chunks, {0.0, 0});
  RunChunks(threads, rings, ringsPerChunk, [&](std::size_t begin, std::size_t end, int) {
    auto& [length, edges] = parts[begin / ringsPerChunk];
    for (std::size_t r = begin; r < end; ++r) {
      const uint32_t s = ringStarts[r];
      const uint32_t n = ringStarts[r + 1] - s;
      const uint32_t ringEdges = edgeCount(open, r, n);
      for (uint32_t j = 0; j < ringEdges; ++j) {
        const GeoPoint a = vertices[ringVertices[s + j]];
        const GeoPoint b = vertices[ringVertices[s + (j + 1 == n ? 0 : j + 1)]];
        const double l = std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y));
        if (std::isfinite(l)) {
          length += l;
          ++edges;
        }
      }
    }
  });
  double length = 0;
  std::size_t edges = 0;
  for (const auto& [l, e] : parts) {
    length += l;
    edges += e;
  }
  return edges > 0 ? length / static_cast<double>(edges) : 0;
}

// Vertices that differ only in the rounding of their coordinates (within a
// unit in the last place of the largest coordinate, as when two tools
// computed the same corner) are taken as one: the lowest-numbered of them.
// A ring that would lose a vertex to its neighbour keeps it once. Marks the
// vertices merged away in `merged`; returns how many.
std::size_t mergeNearVertices(const CoverageVertexGrid& grid, const std::vector<GeoPoint>& vertices,
                              std::vector<uint32_t>& ringVertices,
                              std::vector<uint32_t>& ringStarts, const std::vector<uint8_t>& open,
                              std::vector<uint8_t>& merged, int threads) {
  merged.assign(vertices.size(), 0);
  if (!grid.Usable()) {
    return 0;
  }
  // The pairs (v, u) of a vertex and a lower-numbered one near it, in the
  // order of v; found in parallel, as they are few.
  const std::size_t n = vertices.size();
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> chunkPairs((n + verticesPerChunk - 1) /
                                                                     verticesPerChunk);
  RunChunks(threads, n, verticesPerChunk, [&](std::size_t begin, std::size_t end, int) {
    auto& pairs = chunkPairs[begin / verticesPerChunk];
    for (std::size_t v = begin; v < end; ++v) {
      const GeoPoint p = vertices[v];
      const double unit =
          std::numeric_limits<double>::epsilon() * std::max(std::fabs(p.X), std::fabs(p.Y));
      grid.VisitNear(p, 2 * unit, [&](uint32_t u) {
        if (u < v) {
          pairs.emplace_back(static_cast<uint32_t>(v), u);
        }
      });
    }
  });
  // Each vertex goes where the lowest of its near ones went.
  std::vector<uint32_t> to;
  std::size_t count = 0;
  for (const auto& pairs : chunkPairs) {
    for (const auto& [v, u] : pairs) {
      if (to.empty()) {
        to.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
          to[i] = static_cast<uint32_t>(i);
        }
      }
      if (to[u] < to[v]) {
        count += to[v] == v ? 1u : 0u;
        to[v] = to[u];
        merged[v] = 1;
      }
    }
  }
  if (count == 0) {
    return 0;
  }
  std::vector<uint32_t> newVertices;
  newVertices.reserve(ringVertices.size());
  std::vector<uint32_t> newStarts{0};
  for (std::size_t r = 0; r + 1 < ringStarts.size(); ++r) {
    const std::size_t first = newVertices.size();
    for (uint32_t k = ringStarts[r]; k < ringStarts[r + 1]; ++k) {
      const uint32_t id = to[ringVertices[k]];
      if (newVertices.size() == first || newVertices.back() != id) {
        newVertices.push_back(id);
      }
    }
    const bool openLine = isOpen(open, r);
    while (!openLine && newVertices.size() - first > 1 &&
           newVertices.back() == newVertices[first]) {
      newVertices.pop_back();
    }
    if (newVertices.size() - first < (openLine ? 2u : 3u)) {
      // Too small once merged: the ring keeps its own vertices.
      newVertices.resize(first);
      for (uint32_t k = ringStarts[r]; k < ringStarts[r + 1]; ++k) {
        newVertices.push_back(ringVertices[k]);
        merged[ringVertices[k]] = 0;
      }
    }
    newStarts.push_back(static_cast<uint32_t>(newVertices.size()));
  }
  ringVertices.swap(newVertices);
  ringStarts.swap(newStarts);
  return count;
}

bool sameMeasure(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// Each vertex's Z and M from its first occurrence: where two rings or
// lines pass the same point with other values, neither is closer to the
// truth, and taking one keeps the shared boundary one line in Z and M as
// in X and Y. Returns the vertices whose occurrences disagree.
std::size_t firstMeasures(std::span<const GeoMeasure> measures, const std::vector<uint32_t>& ids,
                          std::size_t vertexCount, std::vector<GeoMeasure>& out) {
  out.resize(vertexCount);
  std::vector<uint8_t> state(vertexCount, 0);  // 1 seen, 2 seen with other values
  std::size_t disagreeing = 0;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const uint32_t v = ids[k];
    if (state[v] == 0) {
      out[v] = measures[k];
      state[v] = 1;
    } else if (state[v] == 1 &&
               !(sameMeasure(out[v].Z, measures[k].Z) && sameMeasure(out[v].M, measures[k].M))) {
      state[v] = 2;
      ++disagreeing;
    }
  }
  return disagreeing;
}

// ---- Edges around every vertex ---------------------------------------------

// One ring's use of an edge, seen from one of its two vertices.
struct EdgeUse {
  uint32_t other;  // the edge's other vertex
  uint32_t ring;
  uint32_t arc;  // the arc the edge belongs to, kept on the first use at the lower vertex
};

class Adjacency {
 public:
  Adjacency(std::size_t vertexCount, const std::vector<uint32_t>& ringVertices,
            const std::vector<uint32_t>& ringStarts, const std::vector<uint8_t>& open,
            const std::vector<uint32_t>& closedLines, int threads) {
    // Counted and filled with atomic steps; each vertex's uses are sorted
    // afterwards, and uses that sort alike are alike, so the result does
    // not depend on the order the threads came in.
    // The arrays are first touched on the pool, not zeroed by this thread.
    start_.resize(vertexCount + 1);
    RunChunks(threads, vertexCount + 1, verticesPerChunk,
              [&](std::size_t begin, std::size_t end, int) {
                std::fill(start_.begin() + static_cast<std::ptrdiff_t>(begin),
                          start_.begin() + static_cast<std::ptrdiff_t>(end), 0u);
              });
    const std::size_t rings = ringStarts.size() - 1;
    const bool shared = threads > 1;
    RunChunks(threads, rings, ringsPerChunk, [&](std::size_t begin, std::size_t end, int) {
      for (uint32_t k = ringStarts[begin]; k < ringStarts[end]; ++k) {
        AddToCount(start_[ringVertices[k]], 2, shared);
      }
      // Less the edge an open line's ends lack, each end one use.
      for (std::size_t r = begin; r < end && !open.empty(); ++r) {
        if (open[r] != 0) {
          AddToCount(start_[ringVertices[ringStarts[r]]], ~0u, shared);
          AddToCount(start_[ringVertices[ringStarts[r + 1] - 1]], ~0u, shared);
        }
      }
    });
    start_[vertexCount] = static_cast<uint32_t>(
        ExclusivePrefixSum(std::span<uint32_t>(start_.data(), vertexCount), threads));
    uses_.resize(start_.back());
    // Each vertex's start moves on to its end as its uses are filled in,
    // which is where the next vertex starts: shifted by one afterwards.
    RunChunks(threads, rings, ringsPerChunk, [&](std::size_t begin, std::size_t end, int) {
      for (std::size_t r = begin; r < end; ++r) {
        const uint32_t s = ringStarts[r];
        const uint32_t n = ringStarts[r + 1] - s;
        const auto ring = static_cast<uint32_t>(r);
        const uint32_t edges = edgeCount(open, r, n);
        for (uint32_t j = 0; j < edges; ++j) {
          const uint32_t u = ringVertices[s + j];
          const uint32_t v = ringVertices[s + (j + 1 == n ? 0 : j + 1)];
          uses_[AddToCount(start_[u], 1, shared)] = {v, ring, noId};
          uses_[AddToCount(start_[v], 1, shared)] = {u, ring, noId};
        }
      }
    });
    std::copy_backward(start_.begin(), start_.end() - 1, start_.end());
    start_[0] = 0;
    node_.resize(vertexCount);
    RunChunks(threads, vertexCount, 4096, [&](std::size_t begin, std::size_t end, int) {
      for (std::size_t v = begin; v < end; ++v) {
        EdgeUse* first = uses_.data() + start_[v];
        EdgeUse* last = uses_.data() + start_[v + 1];
        const auto before = [](const EdgeUse& x, const EdgeUse& y) {
          return x.other != y.other ? x.other < y.other : x.ring < y.ring;
        };
        // Most vertices have two or three rings' uses: a few steps of an
        // insertion sort.
        if (last - first <= 16) {
          for (EdgeUse* i = first + 1; i < last; ++i) {
            const EdgeUse use = *i;
            EdgeUse* j = i;
            for (; j > first && before(use, *(j - 1)); --j) {
              *j = *(j - 1);
            }
            *j = use;
          }
        } else {
          std::sort(first, last, before);
        }
        node_[v] = isNode(first, last) ? 1 : 0;
      }
    });
    // An open line ends in a node, whatever else passes there.
    for (std::size_t r = 0; r < rings && !open.empty(); ++r) {
      if (open[r] != 0) {
        node_[ringVertices[ringStarts[r]]] = 1;
        node_[ringVertices[ringStarts[r + 1] - 1]] = 1;
      }
    }
    // So does a closed line, at its first vertex, where another line uses
    // that vertex: were it not a node, a stretch the two share would be
    // smoothed through it and take the junction away from both.
    for (const uint32_t r : closedLines) {
      const uint32_t v = ringVertices[ringStarts[r]];
      for (uint32_t i = start_[v]; i < start_[v + 1] && node_[v] == 0; ++i) {
        node_[v] = uses_[i].ring != r ? 1 : 0;
      }
    }
  }

  // Calls edge(high) once for every edge from v to a higher-numbered vertex.
  template <class Edge>
  void VisitEdgesUp(uint32_t v, Edge&& edge) const {
    uint32_t last = noId;
    for (uint32_t i = start_[v]; i < start_[v + 1]; ++i) {
      const uint32_t other = uses_[i].other;
      if (other > v && other != last) {
        edge(other);
        last = other;
      }
    }
  }

  bool IsNode(uint32_t v) const { return node_[v] != 0; }

  // How many times ring r passes through v.
  uint32_t Visits(uint32_t v, uint32_t ring) const {
    uint32_t uses = 0;
    for (uint32_t i = start_[v]; i < start_[v + 1]; ++i) {
      uses += uses_[i].ring == ring ? 1u : 0u;
    }
    return uses / 2;
  }

  // The arc kept for the edge u-v (noId: none yet).
  uint32_t& ArcOf(uint32_t u, uint32_t v) {
    const uint32_t low = std::min(u, v);
    const uint32_t high = std::max(u, v);
    for (uint32_t i = start_[low]; i < start_[low + 1]; ++i) {
      if (uses_[i].other == high) {
        return uses_[i].arc;
      }
    }
    // Every edge of a ring is listed at both of its vertices.
    throw std::logic_error("coverage: edge missing from its vertex");
  }

 private:
  // A node: not exactly two edges, or two edges not used by the same rings.
  static bool isNode(const EdgeUse* first, const EdgeUse* last) {
    const EdgeUse* second = first;
    while (second != last && second->other == first->other) {
      ++second;
    }
    if (second == last) {
      return true;  // one edge only: the ring turns back here
    }
    const EdgeUse* third = second;
    while (third != last && third->other == second->other) {
      ++third;
    }
    if (third != last) {
      return true;
    }
    if (second - first != last - second) {
      return true;
    }
    for (const EdgeUse *a = first, *b = second; a != second; ++a, ++b) {
      if (a->ring != b->ring) {
        return true;
      }
    }
    return false;
  }

  ScratchVector<uint32_t> start_;
  ScratchVector<EdgeUse> uses_;
  ScratchVector<uint8_t> node_;
};

// ---- Junctions: vertices lying inside another ring's edge -----------------

// The vertices found inside one edge, in order along it from its lower
// vertex.
struct EdgeJunctions {
  uint32_t low;
  uint32_t high;
  uint32_t first;  // into the found vertices
  uint32_t count;
};

// Puts into every ring edge the vertices found inside it, in order along it.
// Every edge is searched once, whichever rings use it, and both rings of a
// shared edge get its vertices from the same end, so they stay twins.
// Returns the insertions made (one per vertex and ring edge); 0 leaves the
// rings as they are.
std::size_t insertJunctions(const CoverageVertexGrid& grid, const std::vector<GeoPoint>& vertices,
                            const Adjacency& adjacency, std::vector<uint32_t>& ringVertices,
                            std::vector<uint32_t>& ringStarts, const std::vector<uint8_t>& open,
                            const std::vector<uint8_t>& merged, int threads) {
  if (!grid.Usable()) {
    return 0;
  }
  struct Found {
    std::vector<EdgeJunctions> edges;
    std::vector<uint32_t> vertices;
  };
  const std::size_t n = vertices.size();
  std::vector<Found> chunkFound((n + verticesPerChunk - 1) / verticesPerChunk);
  RunChunks(threads, n, verticesPerChunk, [&](std::size_t begin, std::size_t end, int) {
    Found& out = chunkFound[begin / verticesPerChunk];
    std::vector<std::pair<double, uint32_t>> along;
    for (std::size_t v = begin; v < end; ++v) {
      const auto low = static_cast<uint32_t>(v);
      const GeoPoint pl = vertices[low];
      adjacency.VisitEdgesUp(low, [&](uint32_t high) {
        const GeoPoint ph = vertices[high];
        along.clear();
        grid.VisitOnSegment(
            low, high, [&](uint32_t u) { return merged[u] != 0; },
            [&](uint32_t u) {
              const GeoPoint p = vertices[u];
              along.emplace_back((p.X - pl.X) * (ph.X - pl.X) + (p.Y - pl.Y) * (ph.Y - pl.Y), u);
            });
        if (along.empty()) {
          return;
        }
        std::sort(along.begin(), along.end(), [](const auto& x, const auto& y) {
          return x.first != y.first ? x.first < y.first : x.second < y.second;
        });
        along.erase(std::unique(along.begin(), along.end(),
                                [](const auto& x, const auto& y) { return x.second == y.second; }),
                    along.end());
        out.edges.push_back({low, high, static_cast<uint32_t>(out.vertices.size()),
                             static_cast<uint32_t>(along.size())});
        for (const auto& a : along) {
          out.vertices.push_back(a.second);
        }
      });
    }
  });
  // In the order of (low, high), the vertices of all edges in one array.
  std::vector<EdgeJunctions> edges;
  std::vector<uint32_t> inside;
  for (Found& f : chunkFound) {
    for (EdgeJunctions e : f.edges) {
      e.first += static_cast<uint32_t>(inside.size());
      edges.push_back(e);
    }
    inside.insert(inside.end(), f.vertices.begin(), f.vertices.end());
    Found().edges.swap(f.edges);
  }
  if (edges.empty()) {
    return 0;
  }
  std::vector<uint8_t> lowHasJunctions(n, 0);
  for (const EdgeJunctions& e : edges) {
    lowHasJunctions[e.low] = 1;
  }
  const auto junctionsOf = [&](uint32_t a, uint32_t b) -> const EdgeJunctions* {
    const uint32_t low = std::min(a, b);
    const uint32_t high = std::max(a, b);
    if (lowHasJunctions[low] == 0) {
      return nullptr;
    }
    const auto at = std::lower_bound(
        edges.begin(), edges.end(), std::pair(low, high), [](const EdgeJunctions& e, auto key) {
          return e.low != key.first ? e.low < key.first : e.high < key.second;
        });
    return at != edges.end() && at->low == low && at->high == high ? &*at : nullptr;
  };
  // Edge by edge in ring order.
  std::vector<uint32_t> newVertices;
  newVertices.reserve(ringVertices.size() + inside.size());
  std::vector<uint32_t> newStarts;
  newStarts.reserve(ringStarts.size());
  newStarts.push_back(0);
  std::size_t inserted = 0;
  for (std::size_t r = 0; r + 1 < ringStarts.size(); ++r) {
    const uint32_t s = ringStarts[r];
    const uint32_t count = ringStarts[r + 1] - s;
    const uint32_t ringEdges = edgeCount(open, r, count);
    for (uint32_t j = 0; j < count; ++j) {
      const uint32_t a = ringVertices[s + j];
      newVertices.push_back(a);
      if (j == ringEdges) {
        continue;
      }
      const uint32_t b = ringVertices[s + (j + 1 == count ? 0 : j + 1)];
      const EdgeJunctions* e = junctionsOf(a, b);
      if (e == nullptr) {
        continue;
      }
      if (ringVertices.size() + inserted + e->count >= noId) {
        throw std::length_error("coverage: too many vertices");
      }
      const auto from = inside.begin() + e->first;
      if (a < b) {
        newVertices.insert(newVertices.end(), from, from + e->count);
      } else {
        newVertices.insert(newVertices.end(), std::make_reverse_iterator(from + e->count),
                           std::make_reverse_iterator(from));
      }
      inserted += e->count;
    }
    newStarts.push_back(static_cast<uint32_t>(newVertices.size()));
  }
  ringVertices.swap(newVertices);
  ringStarts.swap(newStarts);
  return inserted;
}

// ---- Arcs -------------------------------------------------------------------

class ArcBuilder {
 public:
  ArcBuilder(CoverageTopology& topology, Adjacency& adjacency)
      : topology_(topology), adjacency_(adjacency) {}

  // A boundary from node to node along a ring (a closed one when both are
  // the same): the arc its first edge belongs to when the piece runs along
  // it, else a new one.
  void AddPiece(std::span<const uint32_t> piece) {
    uint32_t& kept = adjacency_.ArcOf(piece[0], piece[1]);
    if (kept != noId) {
      const std::span<const uint32_t> arc = topology_.Arc(kept);
      if (topology_.ArcKinds[kept] == CoverageArcKind::Line && arc.size() == piece.size()) {
        if (std::equal(piece.begin(), piece.end(), arc.begin())) {
          topology_.Pieces.push_back({kept, false});
          return;
        }
        if (std::equal(piece.begin(), piece.end(), arc.rbegin())) {
          topology_.Pieces.push_back({kept, true});
          return;
        }
      }
      ++topology_.UnmatchedPieces;
      addArc(piece, CoverageArcKind::Line, false);
      return;
    }
    addArc(piece, CoverageArcKind::Line, true);
  }

  // A whole ring without any node: the same cycle, in either direction, as
  // the ring that met it first, else a new ring arc.
  void AddCycle(std::span<const uint32_t> ring) {
    uint32_t& kept = adjacency_.ArcOf(ring[0], ring[1]);
    if (kept != noId) {
      const std::span<const uint32_t> arc = topology_.Arc(kept);
      if (topology_.ArcKinds[kept] == CoverageArcKind::Ring && arc.size() == ring.size()) {
        const auto at = std::find(arc.begin(), arc.end(), ring[0]);
        if (at != arc.end()) {
          const std::size_t n = arc.size();
          const auto offset = static_cast<std::size_t>(at - arc.begin());
          bool forward = true;
          bool backward = true;
          for (std::size_t i = 0; i < n && (forward || backward); ++i) {
            forward = forward && ring[i] == arc[(offset + i) % n];
            backward = backward && ring[i] == arc[(offset + n - i) % n];
          }
          if (forward || backward) {
            topology_.Pieces.push_back({kept, !forward});
            return;
          }
        }
      }
      ++topology_.UnmatchedPieces;
      addArc(ring, CoverageArcKind::Ring, false);
      return;
    }
    addArc(ring, CoverageArcKind::Ring, true);
  }

 private:
  void addArc(std::span<const uint32_t> vertices, CoverageArcKind kind, bool claimEdges) {
    const auto arc = static_cast<uint32_t>(topology_.ArcKinds.size());
    topology_.ArcVertices.insert(topology_.ArcVertices.end(), vertices.begin(), vertices.end());
    topology_.ArcStarts.push_back(static_cast<uint32_t>(topology_.ArcVertices.size()));
    topology_.ArcKinds.push_back(kind);
    topology_.Pieces.push_back({arc, false});
    if (!claimEdges) {
      return;
    }
    const std::size_t n = vertices.size();
    const std::size_t edges = kind == CoverageArcKind::Ring ? n : n - 1;
    for (std::size_t i = 0; i < edges; ++i) {
      uint32_t& kept = adjacency_.ArcOf(vertices[i], vertices[(i + 1) % n]);
      if (kept == noId) {
        kept = arc;
      }
    }
  }

  CoverageTopology& topology_;
  Adjacency& adjacency_;
};

}  // namespace

void CoverageRings::Free::operator()(GeoPoint* points) const {
  std::free(points);
}

void CoverageRings::AddLine(std::span<const GeoPoint> line, std::span<const GeoMeasure> measures) {
  AddRing(line, measures);
  open_.resize(RingCount(), 0);
  open_.back() = 1;
}

void CoverageRings::AddClosedLine(std::span<const GeoPoint> line,
                                  std::span<const GeoMeasure> measures) {
  AddRing(line, measures);
  closedLines_.push_back(static_cast<uint32_t>(RingCount() - 1));
}

void CoverageRings::AddRing(std::span<const GeoPoint> ring, std::span<const GeoMeasure> measures) {
  if (size_ + ring.size() >= noId) {
    throw std::length_error("coverage: too many vertices");
  }
  if (!measures.empty() && measures.size() != ring.size()) {
    throw std::invalid_argument("coverage: not one Z and M per point");
  }
  if (!measures.empty() || !measures_.empty()) {
    // The rings before the first with measures get theirs now.
    measures_.resize(size_);
    if (measures.empty()) {
      measures_.resize(size_ + ring.size());
    } else {
      measures_.insert(measures_.end(), measures.begin(), measures.end());
    }
  }
  if (size_ + ring.size() > capacity_) {
    // realloc moves a large block by remapping its pages, without copying
    // or touching them again.
    const std::size_t capacity = std::max({2 * capacity_, size_ + ring.size(), std::size_t{4096}});
    void* grown = std::realloc(static_cast<void*>(points_.get()), capacity * sizeof(GeoPoint));
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    points_.release();
    points_.reset(static_cast<GeoPoint*>(grown));
    capacity_ = capacity;
  }
  std::copy(ring.begin(), ring.end(), points_.get() + size_);
  size_ += ring.size();
  starts_.push_back(static_cast<uint32_t>(size_));
  if (!open_.empty()) {
    open_.push_back(0);
  }
}

CoverageTopology BuildCoverageTopology(const CoverageRings& rings, int threads) {
  CoverageTopology topology;
  const std::size_t ringCount = rings.RingCount();
  std::vector<uint32_t> ringVertices;
  FindDistinctVertices(rings.Points(), threads, topology.Vertices, ringVertices);
  if (!rings.Measures().empty()) {
    topology.MeasuresDisagreeing = firstMeasures(rings.Measures(), ringVertices,
                                                 topology.Vertices.size(), topology.VertexMeasures);
  }
  std::vector<uint32_t> ringStarts(rings.Starts());
  const std::vector<uint8_t>& open = rings.OpenFlags();
  const CoverageVertexGrid grid(
      topology.Vertices, meanEdgeLength(topology.Vertices, ringVertices, ringStarts, open, threads),
      threads);
  std::vector<uint8_t> merged;
  topology.VerticesMerged =
      mergeNearVertices(grid, topology.Vertices, ringVertices, ringStarts, open, merged, threads);
  // The edges are found on the adjacency, which is built again only when
  // vertices were put into them.
  auto adjacency = std::make_unique<Adjacency>(topology.Vertices.size(), ringVertices, ringStarts,
                                               open, rings.ClosedLines(), threads);
  topology.JunctionsInserted = insertJunctions(grid, topology.Vertices, *adjacency, ringVertices,
                                               ringStarts, open, merged, threads);
  if (topology.JunctionsInserted > 0) {
    adjacency.reset();
    adjacency = std::make_unique<Adjacency>(topology.Vertices.size(), ringVertices, ringStarts,
                                            open, rings.ClosedLines(), threads);
  }
  // Bounds that are never passed, so that the arcs grow without copies: an
  // arc holds its edges plus one vertex, each ring piece is one arc's use.
  topology.ArcVertices.reserve(2 * ringVertices.size());
  topology.Pieces.reserve(ringVertices.size());
  ArcBuilder arcs(topology, *adjacency);
  std::vector<uint32_t> piece;
  for (std::size_t r = 0; r < ringCount; ++r) {
    const std::span<const uint32_t> ring(ringVertices.data() + ringStarts[r],
                                         ringVertices.data() + ringStarts[r + 1]);
    const std::size_t n = ring.size();
    if (isOpen(open, r)) {
      // From end to end: both are nodes.
      for (std::size_t j = 0; j + 1 < n;) {
        piece.clear();
        piece.push_back(ring[j]);
        do {
          piece.push_back(ring[++j]);
        } while (!adjacency->IsNode(ring[j]));
        arcs.AddPiece(piece);
      }
      topology.RingPieceStarts.push_back(static_cast<uint32_t>(topology.Pieces.size()));
      continue;
    }
    // Start at a node the ring passes only once, so that the rebuilt ring
    // does not begin on a point it comes back to.
    std::size_t startAt = n;
    for (std::size_t j = 0; j < n; ++j) {
      if (adjacency->IsNode(ring[j])) {
        if (startAt == n) {
          startAt = j;
        }
        if (adjacency->Visits(ring[j], static_cast<uint32_t>(r)) == 1) {
          startAt = j;
          break;
        }
      }
    }
    if (startAt == n) {
      arcs.AddCycle(ring);
    } else {
      std::size_t j = startAt;
      do {
        piece.clear();
        piece.push_back(ring[j]);
        do {
          j = j + 1 == n ? 0 : j + 1;
          piece.push_back(ring[j]);
        } while (!adjacency->IsNode(ring[j]));
        arcs.AddPiece(piece);
      } while (j != startAt);
    }
    topology.RingPieceStarts.push_back(static_cast<uint32_t>(topology.Pieces.size()));
  }
  return topology;
}

}  // namespace curvista
