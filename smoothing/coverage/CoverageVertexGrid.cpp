#include "CoverageVertexGrid.h"

#include <bit>

#include "ChunkPool.h"
#include "ChunkPrefixSum.h"
#include "HashMix.h"
#include "OrientationValue.h"
#include "ScratchVector.h"

namespace curvista {

namespace {

constexpr std::size_t chunkVertices = std::size_t{1} << 15;

bool finite(GeoPoint p) {
  return std::isfinite(p.X) && std::isfinite(p.Y);
}

struct Extent {
  double xMin = std::numeric_limits<double>::infinity();
  double yMin = std::numeric_limits<double>::infinity();
  double xMax = -std::numeric_limits<double>::infinity();
  double yMax = -std::numeric_limits<double>::infinity();
  std::size_t finite = 0;
};

Extent extentOf(std::span<const GeoPoint> vertices, int threads) {
  const std::size_t chunks = (vertices.size() + chunkVertices - 1) / chunkVertices;
  std::vector<Extent> parts(chunks);
  RunChunks(threads, vertices.size(), chunkVertices, [&](std::size_t begin, std::size_t end, int) {
    Extent& e = parts[begin / chunkVertices];
    for (std::size_t v = begin; v < end; ++v) {
      const GeoPoint p = vertices[v];
      if (finite(p)) {
        e.xMin = std::min(e.xMin, p.X);
        e.yMin = std::min(e.yMin, p.Y);
        e.xMax = std::max(e.xMax, p.X);
        e.yMax = std::max(e.yMax, p.Y);
        ++e.finite;
      }
    }
  });
  Extent all;
  for (const Extent& e : parts) {
    all.xMin = std::min(all.xMin, e.xMin);
    all.yMin = std::min(all.yMin, e.yMin);
    all.xMax = std::max(all.xMax, e.xMax);
    all.yMax = std::max(all.yMax, e.yMax);
    all.finite += e.finite;
  }
  return all;
}

}  // namespace

CoverageVertexGrid::CoverageVertexGrid(std::span<const GeoPoint> vertices, double meanEdge,
                                       int threads)
    : vertices_(vertices) {
  const Extent extent = extentOf(vertices, threads);
  const double width = extent.xMax - extent.xMin;
  const double height = extent.yMax - extent.yMin;
  if (extent.finite < 3 || !std::isfinite(width) || !std::isfinite(height) ||
      (width == 0 && height == 0)) {
    return;
  }
  // Cell numbers stay well inside 32 bits per axis.
  constexpr double maxCellsPerAxis = double{1 << 30};
  double cell = std::isfinite(meanEdge) && meanEdge > 0 ? 2 * meanEdge : 0;
  // Boundaries closer together than their edges are long (slivers side by
  // side) would crowd thousands of vertices into a cell: no cell is larger
  // than the extent's share of one vertex.
  const double share = std::sqrt(width * height / static_cast<double>(extent.finite));
  if (std::isfinite(share) && share > 0) cell = std::min(cell, share);
  cell = std::max({cell, width / maxCellsPerAxis, height / maxCellsPerAxis});
  x0_ = extent.xMin;
  y0_ = extent.yMin;
  inverse_ = 1.0 / cell;
  maxColumn_ = static_cast<int64_t>(width * inverse_);
  maxRow_ = static_cast<int64_t>(height * inverse_);
  // A slot per cell costs four bytes; up to a few per vertex are worth the
  // direct reach of a cell's neighbours.
  const double cells = static_cast<double>(maxColumn_ + 1) * static_cast<double>(maxRow_ + 1);
  dense_ = cells <= 4.0 * static_cast<double>(extent.finite) + 1024.0 &&
           cells < static_cast<double>(noCell);
  if (dense_) {
    buildDense(threads);
  } else {
    buildSparse();
  }
  usable_ = true;
}

void CoverageVertexGrid::buildDense(int threads) {
  const std::size_t cells =
      static_cast<std::size_t>(maxColumn_ + 1) * static_cast<std::size_t>(maxRow_ + 1);
  const std::size_t n = vertices_.size();
  // The arrays are first touched on the pool, not zeroed by this thread.
  ScratchVector<uint32_t> cellOf(n);
  start_.resize(cells + 1);
  RunChunks(threads, cells + 1, chunkVertices, [&](std::size_t begin, std::size_t end, int) {
    std::fill(start_.begin() + static_cast<std::ptrdiff_t>(begin),
              start_.begin() + static_cast<std::ptrdiff_t>(end), 0u);
  });
  // Counted and filled with atomic steps: the order of the vertices within a
  // cell may differ from run to run, which no search depends on.
  RunChunks(threads, n, chunkVertices, [&](std::size_t begin, std::size_t end, int) {
    for (std::size_t v = begin; v < end; ++v) {
      const GeoPoint p = vertices_[v];
      if (!finite(p)) {
        cellOf[v] = noCell;
        continue;
      }
      const auto cell = static_cast<uint32_t>(row(p.Y) * (maxColumn_ + 1) + column(p.X));
      cellOf[v] = cell;
      AddToCount(start_[cell], 1, threads > 1);
    }
  });
  const auto total = static_cast<std::size_t>(
      ExclusivePrefixSum(std::span<uint32_t>(start_.data(), cells), threads));
  items_.resize(total);
  // Each cell's start moves on to its end as it is filled, which is where
  // the next cell starts: shifted by one afterwards.
  RunChunks(threads, n, chunkVertices, [&](std::size_t begin, std::size_t end, int) {
    for (std::size_t v = begin; v < end; ++v) {
      const uint32_t cell = cellOf[v];
      if (cell != noCell) {
        items_[AddToCount(start_[cell], 1, threads > 1)] = static_cast<uint32_t>(v);
      }
    }
  });
  std::copy_backward(start_.begin(), start_.end() - 1, start_.end());
  start_[0] = 0;
}

void CoverageVertexGrid::buildSparse() {
  // Cells numbered in the order they are first met; then counted, then filled.
  std::size_t finiteCount = 0;
  for (const GeoPoint& p : vertices_) {
    finiteCount += finite(p) ? 1u : 0u;
  }
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * finiteCount, 16));
  keys_.assign(size, std::numeric_limits<uint64_t>::max());
  slots_.assign(size, 0);
  std::vector<uint32_t> cellOf(vertices_.size(), noCell);
  for (std::size_t v = 0; v < vertices_.size(); ++v) {
    const GeoPoint p = vertices_[v];
    if (!finite(p)) {
      continue;
    }
    const uint64_t key = keyOf(column(p.X), row(p.Y));
    std::size_t slot = HashMix(key) & (size - 1);
    while (keys_[slot] != std::numeric_limits<uint64_t>::max() && keys_[slot] != key) {
      slot = (slot + 1) & (size - 1);
    }
    if (keys_[slot] == std::numeric_limits<uint64_t>::max()) {
      keys_[slot] = key;
      slots_[slot] = static_cast<uint32_t>(start_.size());
      start_.push_back(0);
    }
    cellOf[v] = slots_[slot];
    ++start_[slots_[slot]];
  }
  const auto total = static_cast<uint32_t>(ExclusivePrefixSum(start_, 1));
  start_.push_back(total);
  items_.resize(total);
  std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
  for (std::size_t v = 0; v < vertices_.size(); ++v) {
    if (cellOf[v] != noCell) {
      items_[fill[cellOf[v]]++] = static_cast<uint32_t>(v);
    }
  }
}

uint32_t CoverageVertexGrid::find(int64_t column, int64_t row) const {
  if (dense_) {
    const auto cell = static_cast<std::size_t>(row * (maxColumn_ + 1) + column);
    return start_[cell] == start_[cell + 1] ? noCell : static_cast<uint32_t>(cell);
  }
  const uint64_t key = keyOf(column, row);
  const std::size_t mask = keys_.size() - 1;
  for (std::size_t slot = HashMix(key) & mask;; slot = (slot + 1) & mask) {
    if (keys_[slot] == key) {
      return slots_[slot];
    }
    if (keys_[slot] == std::numeric_limits<uint64_t>::max()) {
      return noCell;
    }
  }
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
  const double left = dx * (p.Y - a.Y);
  const double right = dy * (p.X - a.X);
  const double fast = left - right;
  // The error bound of the plain evaluation; only a point close to the line
  // needs the exact one.
  const double bound =
      4 * std::numeric_limits<double>::epsilon() * (std::fabs(left) + std::fabs(right));
  // |dx| + |dy| is at least the length: most points a search offers are
  // settled here, without the square root.
  if (std::fabs(fast) > unit * (std::fabs(dx) + std::fabs(dy)) + bound) {
    return false;
  }
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0)) {
    return false;
  }
  const double tolerance = unit * length;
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

}  // namespace curvista
