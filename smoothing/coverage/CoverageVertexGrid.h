#pragma once
// The finite vertices of a coverage in a grid of square cells a couple of
// edges wide, for the searches of near vertices and of vertices lying on an
// edge. Holds a reference to the caller's vertices, which must outlive it,
// and owns its cell tables.
//
// Where the cells over the vertices' extent are not many more than the
// vertices, every cell has its slot, so that a row of cells is one stretch
// of the item table; otherwise (a few clusters far apart) only the occupied
// cells are stored, in a hash table. Boundaries are lines, so a cell holds
// a few vertices of each boundary through it however empty the polygons'
// insides are.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "GisTypes.h"
#include "ScratchVector.h"

namespace curvista {

class CoverageVertexGrid {
 public:
  static constexpr uint32_t noCell = std::numeric_limits<uint32_t>::max();

  // meanEdge only sizes the cells; a search finds the same vertices
  // whatever it is. Builds on `threads` threads (at least 1).
  CoverageVertexGrid(std::span<const GeoPoint> vertices, double meanEdge, int threads);

  // False when fewer than three vertices are finite, all of them are one
  // point, or their extent overflows: nothing is stored then.
  bool Usable() const { return usable_; }
  // Whether every cell has its slot (for the tests).
  bool Dense() const { return dense_; }

  // Calls found(u) for every vertex u with |u - p| <= unit in both
  // coordinates, p included when it is one of the vertices.
  template <class Found>
  void VisitNear(GeoPoint p, double unit, Found&& found) const {
    if (!usable_ || !std::isfinite(p.X) || !std::isfinite(p.Y)) {
      return;
    }
    visitRectangle(column(p.X - unit), column(p.X + unit), row(p.Y - unit), row(p.Y + unit),
                   [&](uint32_t u) {
                     const GeoPoint q = vertices_[u];
                     if (std::fabs(q.X - p.X) <= unit && std::fabs(q.Y - p.Y) <= unit) {
                       found(u);
                     }
                   });
  }

  // Calls found(v) for every vertex v other than a and b that lies on the
  // segment a-b by CoveragePointOnSegment; a vertex for which skip(v) is
  // true is not looked at.
  template <class Skip, class Found>
  void VisitOnSegment(uint32_t a, uint32_t b, Skip&& skip, Found&& found) const;

 private:
  static uint64_t keyOf(int64_t column, int64_t row) {
    return (static_cast<uint64_t>(row) << 32) | static_cast<uint64_t>(column);
  }
  int64_t column(double x) const {
    return std::clamp<int64_t>(static_cast<int64_t>((x - x0_) * inverse_), 0, maxColumn_);
  }
  int64_t row(double y) const {
    return std::clamp<int64_t>(static_cast<int64_t>((y - y0_) * inverse_), 0, maxRow_);
  }
  // The stored cell, noCell when it holds no vertex.
  uint32_t find(int64_t column, int64_t row) const;
  template <class Visit>
  void visitCell(uint32_t cell, Visit&& visit) const {
    for (uint32_t i = start_[cell]; i < start_[cell + 1]; ++i) {
      visit(items_[i]);
    }
  }
  template <class Visit>
  void visitRectangle(int64_t c0, int64_t c1, int64_t r0, int64_t r1, Visit&& visit) const {
    for (int64_t r = r0; r <= r1; ++r) {
      if (dense_) {
        const auto rowStart = static_cast<std::size_t>(r * (maxColumn_ + 1));
        const uint32_t end = start_[rowStart + static_cast<std::size_t>(c1) + 1];
        for (uint32_t i = start_[rowStart + static_cast<std::size_t>(c0)]; i < end; ++i) {
          visit(items_[i]);
        }
        continue;
      }
      for (int64_t c = c0; c <= c1; ++c) {
        const uint32_t cell = find(c, r);
        if (cell != noCell) {
          visitCell(cell, visit);
        }
      }
    }
  }
  void buildDense(int threads);
  void buildSparse();

  std::span<const GeoPoint> vertices_;
  bool usable_ = false;
  bool dense_ = false;
  double x0_ = 0;
  double y0_ = 0;
  double inverse_ = 1;
  int64_t maxColumn_ = 0;
  int64_t maxRow_ = 0;
  ScratchVector<uint32_t> start_;  // per cell, then the end
  ScratchVector<uint32_t> items_;
  // Sparse only: the occupied cells' keys and their numbers.
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> slots_;
};

// True when p lies on the segment a-b strictly between its ends, up to the
// rounding of p's coordinates: its distance from the line a-b is at most one
// unit in the last place of the largest coordinate involved, and it projects
// inside the segment. A vertex snapped onto an edge by an editing tool is
// the point on the edge rounded to doubles, so it passes.
bool CoveragePointOnSegment(GeoPoint a, GeoPoint b, GeoPoint p);

template <class Skip, class Found>
void CoverageVertexGrid::VisitOnSegment(uint32_t a, uint32_t b, Skip&& skip, Found&& found) const {
  const GeoPoint pa = vertices_[a];
  const GeoPoint pb = vertices_[b];
  if (!usable_ || !std::isfinite(pa.X) || !std::isfinite(pa.Y) || !std::isfinite(pb.X) ||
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
  const auto test = [&](uint32_t v) {
    const GeoPoint p = vertices_[v];
    if (p.X >= bx0 && p.X <= bx1 && p.Y >= by0 && p.Y <= by1 && v != a && v != b && !skip(v) &&
        CoveragePointOnSegment(pa, pb, p)) {
      found(v);
    }
  };
  const int64_t cx0 = column(bx0);
  const int64_t cx1 = column(bx1);
  const int64_t cy0 = row(by0);
  const int64_t cy1 = row(by1);
  const int64_t columns = cx1 - cx0 + 1;
  const int64_t rows = cy1 - cy0 + 1;
  if (columns * rows <= 3 * std::max(columns, rows) + 6) {
    visitRectangle(cx0, cx1, cy0, cy1, test);
    return;
  }
  // A long slanted edge: in each row of cells, only the columns it reaches
  // within that row, with a margin of a quarter of a cell (or a few units,
  // for cells of a few units) for the rounding of a point onto the edge and
  // of the cells' bounds; each cell once.
  const double dx = pb.X - pa.X;
  const double dy = pb.Y - pa.Y;
  const double cell = 1.0 / inverse_;
  const double margin = std::max(cell / 4, 4 * unit);
  for (int64_t r = cy0; r <= cy1; ++r) {
    const double low = std::max(by0, y0_ + static_cast<double>(r) * cell - margin);
    const double high = std::min(by1, y0_ + static_cast<double>(r + 1) * cell + margin);
    const double xLow = pa.X + dx * ((low - pa.Y) / dy);
    const double xHigh = pa.X + dx * ((high - pa.Y) / dy);
    const int64_t c0 = std::max(cx0, column(std::min(xLow, xHigh) - margin));
    const int64_t c1 = std::min(cx1, column(std::max(xLow, xHigh) + margin));
    if (c0 <= c1) visitRectangle(c0, c1, r, r, test);
  }
}

}  // namespace curvista
