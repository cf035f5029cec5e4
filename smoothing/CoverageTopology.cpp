#include "CoverageTopology.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ChunkPool.h"
#include "OrientationValue.h"

namespace curvista {

namespace {

constexpr uint32_t noId = std::numeric_limits<uint32_t>::max();

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Equal points hash alike: -0 and +0 compare equal, so both hash as +0.
uint64_t pointHash(GeoPoint p) {
  const double x = p.X + 0.0;
  const double y = p.Y + 0.0;
  return mix(std::bit_cast<uint64_t>(x) ^ mix(std::bit_cast<uint64_t>(y)));
}

// ---- Distinct vertices ----------------------------------------------------

void findDistinct(const CoverageRings& rings, std::vector<GeoPoint>& vertices,
                  std::vector<uint32_t>& ids) {
  const std::size_t n = rings.points.size();
  ids.resize(n);
  vertices.clear();
  vertices.reserve(n / 2 + 16);
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * n, 16));
  const std::size_t mask = size - 1;
  std::vector<uint32_t> table(size, noId);
  for (std::size_t i = 0; i < n; ++i) {
    const GeoPoint p = rings.points[i];
    std::size_t slot = pointHash(p) & mask;
    for (;;) {
      const uint32_t id = table[slot];
      if (id == noId) {
        table[slot] = static_cast<uint32_t>(vertices.size());
        ids[i] = static_cast<uint32_t>(vertices.size());
        vertices.push_back(p);
        break;
      }
      if (vertices[id] == p) {
        ids[i] = id;
        break;
      }
      slot = (slot + 1) & mask;
    }
  }
}

// ---- Junctions: vertices lying inside another ring's edge -----------------

// The finite vertices in a grid of square cells a couple of edges wide,
// of which only the occupied ones are stored (in a hash table): boundaries
// are lines, so such a cell holds a few vertices of each boundary through
// it however empty the polygons' insides are.
class VertexGrid {
 public:
  // Vertices marked in `left` (when given) are left out.
  VertexGrid(const std::vector<GeoPoint>& vertices, double meanEdge,
             const std::vector<uint8_t>* left = nullptr)
      : vertices_(vertices) {
    double xMin = std::numeric_limits<double>::infinity();
    double yMin = xMin;
    double xMax = -xMin;
    double yMax = -xMin;
    std::size_t finite = 0;
    for (const GeoPoint& p : vertices) {
      if (std::isfinite(p.X) && std::isfinite(p.Y)) {
        xMin = std::min(xMin, p.X);
        yMin = std::min(yMin, p.Y);
        xMax = std::max(xMax, p.X);
        yMax = std::max(yMax, p.Y);
        ++finite;
      }
    }
    const double width = xMax - xMin;
    const double height = yMax - yMin;
    if (finite < 3 || !std::isfinite(width) || !std::isfinite(height) ||
        (width == 0 && height == 0)) {
      return;
    }
    // Cell numbers stay well inside 32 bits per axis.
    constexpr double maxCellsPerAxis = double{1 << 30};
    double cell = std::isfinite(meanEdge) && meanEdge > 0 ? 2 * meanEdge : 0;
    cell = std::max({cell, width / maxCellsPerAxis, height / maxCellsPerAxis});
    x0_ = xMin;
    y0_ = yMin;
    inverse_ = 1.0 / cell;
    maxColumn_ = static_cast<int64_t>(width * inverse_);
    maxRow_ = static_cast<int64_t>(height * inverse_);

    // Cells numbered in the order they are first met; then counted, then filled.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * finite, 16));
    keys_.assign(size, emptyKey);
    slots_.assign(size, 0);
    std::vector<uint32_t> cellOfVertex(vertices.size(), noId);
    for (std::size_t v = 0; v < vertices.size(); ++v) {
      const GeoPoint p = vertices[v];
      if (!std::isfinite(p.X) || !std::isfinite(p.Y) || (left != nullptr && (*left)[v] != 0)) {
        continue;
      }
      const uint64_t key = keyOf(column(p.X), row(p.Y));
      std::size_t slot = mix(key) & (size - 1);
      while (keys_[slot] != emptyKey && keys_[slot] != key) {
        slot = (slot + 1) & (size - 1);
      }
      if (keys_[slot] == emptyKey) {
        keys_[slot] = key;
        slots_[slot] = static_cast<uint32_t>(start_.size());
        start_.push_back(0);
      }
      cellOfVertex[v] = slots_[slot];
      ++start_[slots_[slot]];
    }
    uint32_t sum = 0;
    for (uint32_t& c : start_) {
      const uint32_t count = c;
      c = sum;
      sum += count;
    }
    start_.push_back(sum);
    items_.resize(sum);
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t v = 0; v < vertices.size(); ++v) {
      if (cellOfVertex[v] != noId) {
        items_[fill[cellOfVertex[v]]++] = static_cast<uint32_t>(v);
      }
    }
    usable_ = true;
  }

  bool Usable() const { return usable_; }

  // Calls found(v) for every vertex within `unit` of p in both coordinates.
  template <class Found>
  void VisitNear(GeoPoint p, double unit, Found&& found) const {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
      return;
    }
    for (int64_t cy = row(p.Y - unit); cy <= row(p.Y + unit); ++cy) {
      for (int64_t cx = column(p.X - unit); cx <= column(p.X + unit); ++cx) {
        const uint32_t c = find(keyOf(cx, cy));
        if (c == noId) {
          continue;
        }
        for (uint32_t i = start_[c]; i < start_[c + 1]; ++i) {
          const GeoPoint q = vertices_[items_[i]];
          if (std::fabs(q.X - p.X) <= unit && std::fabs(q.Y - p.Y) <= unit) {
            found(items_[i]);
          }
        }
      }
    }
  }

  // Calls found(v) for every vertex other than a and b on the segment a-b.
  template <class Found>
  void VisitOnSegment(uint32_t a, uint32_t b, Found&& found) const {
    const GeoPoint pa = vertices_[a];
    const GeoPoint pb = vertices_[b];
    if (!std::isfinite(pa.X) || !std::isfinite(pa.Y) || !std::isfinite(pb.X) ||
        !std::isfinite(pb.Y)) {
      return;
    }
    // The box, widened by the on-segment test's tolerance.
    const double unit =
        std::numeric_limits<double>::epsilon() *
        std::max({std::fabs(pa.X), std::fabs(pa.Y), std::fabs(pb.X), std::fabs(pb.Y)}) * 2;
    const double bx0 = std::min(pa.X, pb.X) - unit;
    const double bx1 = std::max(pa.X, pb.X) + unit;
    const double by0 = std::min(pa.Y, pb.Y) - unit;
    const double by1 = std::max(pa.Y, pb.Y) + unit;
    const int64_t cx0 = column(bx0);
    const int64_t cx1 = column(bx1);
    const int64_t cy0 = row(by0);
    const int64_t cy1 = row(by1);
    const auto visitCell = [&](int64_t cx, int64_t cy) {
      const uint32_t c = find(keyOf(cx, cy));
      if (c == noId) {
        return;
      }
      for (uint32_t i = start_[c]; i < start_[c + 1]; ++i) {
        const uint32_t v = items_[i];
        const GeoPoint p = vertices_[v];
        if (p.X >= bx0 && p.X <= bx1 && p.Y >= by0 && p.Y <= by1 && v != a && v != b &&
            CoveragePointOnSegment(pa, pb, p)) {
          found(v);
        }
      }
    };
    const int64_t columns = cx1 - cx0 + 1;
    const int64_t rows = cy1 - cy0 + 1;
    if (columns * rows <= 3 * std::max(columns, rows) + 6) {
      for (int64_t cy = cy0; cy <= cy1; ++cy) {
        for (int64_t cx = cx0; cx <= cx1; ++cx) {
          visitCell(cx, cy);
        }
      }
      return;
    }
    // A long slanted edge: only the cells along it, each with its
    // neighbours, so that a point in a cell the line only grazes is seen;
    // each cell once.
    std::vector<std::pair<int64_t, int64_t>> cells;
    const int64_t steps = 2 * std::max(columns, rows);
    for (int64_t step = 0; step <= steps; ++step) {
      const double t = static_cast<double>(step) / static_cast<double>(steps);
      const int64_t cx = column(pa.X + (pb.X - pa.X) * t);
      const int64_t cy = row(pa.Y + (pb.Y - pa.Y) * t);
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
          if (cx + dx >= cx0 && cx + dx <= cx1 && cy + dy >= cy0 && cy + dy <= cy1) {
            cells.emplace_back(cy + dy, cx + dx);
          }
        }
      }
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (const auto& [cy, cx] : cells) {
      visitCell(cx, cy);
    }
  }

 private:
  static constexpr uint64_t emptyKey = std::numeric_limits<uint64_t>::max();

  static uint64_t keyOf(int64_t column, int64_t row) {
    return (static_cast<uint64_t>(row) << 32) | static_cast<uint64_t>(column);
  }
  int64_t column(double x) const {
    return std::clamp<int64_t>(static_cast<int64_t>((x - x0_) * inverse_), 0, maxColumn_);
  }
  int64_t row(double y) const {
    return std::clamp<int64_t>(static_cast<int64_t>((y - y0_) * inverse_), 0, maxRow_);
  }
  uint32_t find(uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t slot = mix(key) & mask;; slot = (slot + 1) & mask) {
      if (keys_[slot] == key) {
        return slots_[slot];
      }
      if (keys_[slot] == emptyKey) {
        return noId;
      }
    }
  }

  const std::vector<GeoPoint>& vertices_;
  bool usable_ = false;
  double x0_ = 0;
  double y0_ = 0;
  double inverse_ = 1;
  int64_t maxColumn_ = 0;
  int64_t maxRow_ = 0;
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> slots_;
  std::vector<uint32_t> start_;  // per cell, then the end
  std::vector<uint32_t> items_;
};

// The rings' mean edge length, for the grids' cells.
double meanEdgeLength(const std::vector<GeoPoint>& vertices,
                      const std::vector<uint32_t>& ringVertices,
                      const std::vector<uint32_t>& ringStarts) {
  double length = 0;
  std::size_t edges = 0;
  for (std::size_t r = 0; r + 1 < ringStarts.size(); ++r) {
    const uint32_t s = ringStarts[r];
    const uint32_t n = ringStarts[r + 1] - s;
    for (uint32_t j = 0; j < n; ++j) {
      const GeoPoint a = vertices[ringVertices[s + j]];
      const GeoPoint b = vertices[ringVertices[s + (j + 1 == n ? 0 : j + 1)]];
      const double l = std::hypot(b.X - a.X, b.Y - a.Y);
      if (std::isfinite(l)) {
        length += l;
        ++edges;
      }
    }
  }
  return edges > 0 ? length / static_cast<double>(edges) : 0;
}

// Vertices that differ only in the rounding of their coordinates (within a
// unit in the last place of the largest coordinate, as when two tools
// computed the same corner) are taken as one: the lowest-numbered of them.
// A ring that would lose a vertex to its neighbour keeps it once. Marks the
// vertices merged away in `merged`; returns how many.
std::size_t mergeNearVertices(const std::vector<GeoPoint>& vertices,
                              std::vector<uint32_t>& ringVertices,
                              std::vector<uint32_t>& ringStarts, double meanEdge,
                              std::vector<uint8_t>& merged) {
  merged.assign(vertices.size(), 0);
  const VertexGrid grid(vertices, meanEdge);
  if (!grid.Usable()) {
    return 0;
  }
  std::vector<uint32_t> to(vertices.size());
  std::size_t count = 0;
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    to[v] = static_cast<uint32_t>(v);
    const GeoPoint p = vertices[v];
    const double unit =
        std::numeric_limits<double>::epsilon() * std::max(std::fabs(p.X), std::fabs(p.Y));
    grid.VisitNear(p, 2 * unit, [&](uint32_t u) {
      if (u < v && to[u] < to[v]) {
        to[v] = to[u];
      }
    });
    if (to[v] != v) {
      merged[v] = 1;
      ++count;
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
    while (newVertices.size() - first > 1 && newVertices.back() == newVertices[first]) {
      newVertices.pop_back();
    }
    if (newVertices.size() - first < 3) {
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

struct Junction {
  uint64_t edge;  // global index of the ring edge (its first vertex's position)
  double along;   // position along the edge, measured from its lower vertex id
  uint32_t vertex;
};

// Puts into every ring edge the vertices found inside it, in order along it.
// Both rings of a shared edge find the same vertices and sort them along
// the edge from the same end, so they stay twins.
std::size_t insertJunctions(const std::vector<GeoPoint>& vertices, const CoverageRings& rings,
                            std::vector<uint32_t>& ringVertices, std::vector<uint32_t>& ringStarts,
                            const std::vector<uint8_t>& merged, int threads) {
  const VertexGrid grid(vertices, meanEdgeLength(vertices, ringVertices, ringStarts), &merged);
  if (!grid.Usable()) {
    return 0;
  }
  const std::size_t ringCount = rings.RingCount();
  constexpr std::size_t ringsPerChunk = 256;
  std::vector<std::vector<Junction>> chunkFound((ringCount + ringsPerChunk - 1) / ringsPerChunk);
  RunChunks(threads, ringCount, ringsPerChunk, [&](std::size_t begin, std::size_t end, int) {
    std::vector<Junction>& out = chunkFound[begin / ringsPerChunk];
    for (std::size_t r = begin; r < end; ++r) {
      const uint32_t s = ringStarts[r];
      const uint32_t n = ringStarts[r + 1] - s;
      for (uint32_t j = 0; j < n; ++j) {
        const uint32_t a = ringVertices[s + j];
        const uint32_t b = ringVertices[s + (j + 1 == n ? 0 : j + 1)];
        const std::size_t first = out.size();
        const uint32_t low = std::min(a, b);
        const uint32_t high = std::max(a, b);
        const GeoPoint pl = vertices[low];
        const GeoPoint ph = vertices[high];
        grid.VisitOnSegment(a, b, [&](uint32_t v) {
          const GeoPoint p = vertices[v];
          const double along = (p.X - pl.X) * (ph.X - pl.X) + (p.Y - pl.Y) * (ph.Y - pl.Y);
          out.push_back({s + j, along, v});
        });
        if (out.size() - first > 1) {
          const auto byAlong = [](const Junction& x, const Junction& y) {
            return x.along != y.along ? x.along < y.along : x.vertex < y.vertex;
          };
          std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), byAlong);
          out.erase(std::unique(
                        out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                        [](const Junction& x, const Junction& y) { return x.vertex == y.vertex; }),
                    out.end());
        }
        if (a > b) {
          std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
        }
      }
    }
  });
  std::vector<Junction> all;
  for (auto& f : chunkFound) {
    all.insert(all.end(), f.begin(), f.end());
    std::vector<Junction>().swap(f);
  }
  if (all.empty()) {
    return 0;
  }
  if (ringVertices.size() + all.size() >= noId) {
    throw std::length_error("coverage: too many vertices");
  }
  // Found in ring order and, within a ring, edge by edge.
  std::vector<uint32_t> newVertices;
  newVertices.reserve(ringVertices.size() + all.size());
  std::vector<uint32_t> newStarts;
  newStarts.reserve(ringStarts.size());
  newStarts.push_back(0);
  std::size_t next = 0;
  for (std::size_t r = 0; r < ringCount; ++r) {
    for (uint32_t k = ringStarts[r]; k < ringStarts[r + 1]; ++k) {
      newVertices.push_back(ringVertices[k]);
      for (; next < all.size() && all[next].edge == k; ++next) {
        newVertices.push_back(all[next].vertex);
      }
    }
    newStarts.push_back(static_cast<uint32_t>(newVertices.size()));
  }
  ringVertices.swap(newVertices);
  ringStarts.swap(newStarts);
  return all.size();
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
            const std::vector<uint32_t>& ringStarts, int threads) {
    start_.assign(vertexCount + 1, 0);
    const std::size_t rings = ringStarts.size() - 1;
    for (std::size_t r = 0; r < rings; ++r) {
      for (uint32_t k = ringStarts[r]; k < ringStarts[r + 1]; ++k) {
        start_[ringVertices[k] + 1] += 2;
      }
    }
    for (std::size_t v = 1; v <= vertexCount; ++v) {
      start_[v] += start_[v - 1];
    }
    uses_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t r = 0; r < rings; ++r) {
      const uint32_t s = ringStarts[r];
      const uint32_t n = ringStarts[r + 1] - s;
      for (uint32_t j = 0; j < n; ++j) {
        const uint32_t u = ringVertices[s + j];
        const uint32_t v = ringVertices[s + (j + 1 == n ? 0 : j + 1)];
        const auto ring = static_cast<uint32_t>(r);
        uses_[fill[u]++] = {v, ring, noId};
        uses_[fill[v]++] = {u, ring, noId};
      }
    }
    node_.assign(vertexCount, 0);
    RunChunks(threads, vertexCount, 4096, [&](std::size_t begin, std::size_t end, int) {
      for (std::size_t v = begin; v < end; ++v) {
        EdgeUse* first = uses_.data() + start_[v];
        EdgeUse* last = uses_.data() + start_[v + 1];
        std::sort(first, last, [](const EdgeUse& x, const EdgeUse& y) {
          return x.other != y.other ? x.other < y.other : x.ring < y.ring;
        });
        node_[v] = isNode(first, last) ? 1 : 0;
      }
    });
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

  std::vector<uint32_t> start_;
  std::vector<EdgeUse> uses_;
  std::vector<uint8_t> node_;
};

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
      if (topology_.arcKinds[kept] == CoverageArcKind::Line && arc.size() == piece.size()) {
        if (std::equal(piece.begin(), piece.end(), arc.begin())) {
          topology_.pieces.push_back({kept, false});
          return;
        }
        if (std::equal(piece.begin(), piece.end(), arc.rbegin())) {
          topology_.pieces.push_back({kept, true});
          return;
        }
      }
      ++topology_.unmatchedPieces;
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
      if (topology_.arcKinds[kept] == CoverageArcKind::Ring && arc.size() == ring.size()) {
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
            topology_.pieces.push_back({kept, !forward});
            return;
          }
        }
      }
      ++topology_.unmatchedPieces;
      addArc(ring, CoverageArcKind::Ring, false);
      return;
    }
    addArc(ring, CoverageArcKind::Ring, true);
  }

 private:
  void addArc(std::span<const uint32_t> vertices, CoverageArcKind kind, bool claimEdges) {
    const auto arc = static_cast<uint32_t>(topology_.arcKinds.size());
    topology_.arcVertices.insert(topology_.arcVertices.end(), vertices.begin(), vertices.end());
    topology_.arcStarts.push_back(static_cast<uint32_t>(topology_.arcVertices.size()));
    topology_.arcKinds.push_back(kind);
    topology_.pieces.push_back({arc, false});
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

void CoverageRings::AddRing(std::span<const GeoPoint> ring) {
  if (points.size() + ring.size() >= noId) {
    throw std::length_error("coverage: too many vertices");
  }
  points.insert(points.end(), ring.begin(), ring.end());
  starts.push_back(static_cast<uint32_t>(points.size()));
}

bool CoveragePointOnSegment(GeoPoint a, GeoPoint b, GeoPoint p) {
  const double m = std::max({std::fabs(a.X), std::fabs(a.Y), std::fabs(b.X), std::fabs(b.Y),
                             std::fabs(p.X), std::fabs(p.Y)});
  const double unit = m * std::numeric_limits<double>::epsilon();
  if (!(p.X >= std::min(a.X, b.X) - unit && p.X <= std::max(a.X, b.X) + unit &&
        p.Y >= std::min(a.Y, b.Y) - unit && p.Y <= std::max(a.Y, b.Y) + unit)) {
    return false;
  }
  if (p == a || p == b) {
    return false;
  }
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0)) {
    return false;
  }
  const double tolerance = unit * length;
  const double left = dx * (p.Y - a.Y);
  const double right = dy * (p.X - a.X);
  const double fast = left - right;
  // The error bound of the plain evaluation; only a point close to the line
  // needs the exact one.
  const double bound =
      4 * std::numeric_limits<double>::epsilon() * (std::fabs(left) + std::fabs(right));
  if (std::fabs(fast) > tolerance + bound) {
    return false;
  }
  if (std::fabs(OrientationValue(a, b, p)) > tolerance) {
    return false;
  }
  const double along = (p.X - a.X) * dx + (p.Y - a.Y) * dy;
  const double back = (p.X - b.X) * -dx + (p.Y - b.Y) * -dy;
  return along > 0 && back > 0;
}

CoverageTopology BuildCoverageTopology(const CoverageRings& rings, int threads) {
  CoverageTopology topology;
  const std::size_t ringCount = rings.RingCount();
  std::vector<uint32_t> ringVertices;
  findDistinct(rings, topology.vertices, ringVertices);
  std::vector<uint32_t> ringStarts(rings.starts);
  std::vector<uint8_t> merged;
  topology.verticesMerged =
      mergeNearVertices(topology.vertices, ringVertices, ringStarts,
                        meanEdgeLength(topology.vertices, ringVertices, ringStarts), merged);
  topology.junctionsInserted =
      insertJunctions(topology.vertices, rings, ringVertices, ringStarts, merged, threads);

  Adjacency adjacency(topology.vertices.size(), ringVertices, ringStarts, threads);
  ArcBuilder arcs(topology, adjacency);
  std::vector<uint32_t> piece;
  for (std::size_t r = 0; r < ringCount; ++r) {
    const std::span<const uint32_t> ring(ringVertices.data() + ringStarts[r],
                                         ringVertices.data() + ringStarts[r + 1]);
    const std::size_t n = ring.size();
    // Start at a node the ring passes only once, so that the rebuilt ring
    // does not begin on a point it comes back to.
    std::size_t startAt = n;
    for (std::size_t j = 0; j < n; ++j) {
      if (adjacency.IsNode(ring[j])) {
        if (startAt == n) {
          startAt = j;
        }
        if (adjacency.Visits(ring[j], static_cast<uint32_t>(r)) == 1) {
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
        } while (!adjacency.IsNode(ring[j]));
        arcs.AddPiece(piece);
      } while (j != startAt);
    }
    topology.ringPieceStarts.push_back(static_cast<uint32_t>(topology.pieces.size()));
  }
  return topology;
}

}  // namespace curvista
