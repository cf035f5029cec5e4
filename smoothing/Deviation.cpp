#include "Deviation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "DeviationBound.h"
#include "GisSegmentDistance.h"

namespace curvista {
namespace {

struct Segment {
  std::size_t a, b;  // indexes of its ends; equal for a part of one point
};

// Segments binned by the cells of a square grid that they cross (found
// column by column, so a long segment costs the cells it passes, not those
// of its bounding box), the cells kept in a hash table so that a thin curve
// across a wide extent costs its own cells only.
class GridLevel {
 public:
  GridLevel(std::span<const GeoPoint> points, const std::vector<Segment>& segments, GeoPoint origin,
            double cell, std::size_t budget = SIZE_MAX)
      : points_(points), segments_(segments), origin_(origin), cell_(cell) {
    // Counted, placed, then filled: no sort of the entries.
    std::size_t entries = 0;
    for (const Segment& segment : segments_)
      forEachCell(segment, [&](std::int64_t, std::int64_t) { ++entries; });
    // Too fine for the caller: left empty, said so by Overflowed.
    if (entries > budget) {
      overflowed_ = true;
      return;
    }
    std::size_t slots = 16;
    while (slots < 2 * entries) slots *= 2;
    table_.assign(slots, Slot{});
    for (const Segment& segment : segments_)
      forEachCell(segment, [&](std::int64_t x, std::int64_t y) { ++slot(key(x, y)).count; });
    std::size_t start = 0;
    for (Slot& held : table_) {
      held.start = start;
      start += held.count;
    }
    cellSegments_.resize(entries);
    std::vector<std::uint32_t> filled(slots, 0);
    for (std::size_t k = 0; k < segments_.size(); ++k)
      forEachCell(segments_[k], [&](std::int64_t x, std::int64_t y) {
        Slot& held = slot(key(x, y));
        const std::size_t at = static_cast<std::size_t>(&held - table_.data());
        cellSegments_[held.start + filled[at]++] = static_cast<std::uint32_t>(k);
      });
  }

  double Cell() const { return cell_; }
  // Segments per cell that holds any.
  double Crowding() const {
    std::size_t cells = 0;
    for (const Slot& slot : table_) cells += slot.count != 0;
    return cells == 0 ? 0.0
                      : static_cast<double>(cellSegments_.size()) / static_cast<double>(cells);
  }
  bool Overflowed() const { return overflowed_; }

  // The point's own cell, then rings of cells around it, up to `rings`:
  // true with the nearest squared distance in best once no unvisited cell can hold
  // a nearer segment.
  bool Search(const GeoPoint& p, std::int64_t rings, double& best, std::size_t& nearest) const {
    const std::int64_t cx = column(p.X);
    const std::int64_t cy = row(p.Y);
    for (std::int64_t r = 0; r <= rings; ++r) {
      for (std::int64_t y = cy - r; y <= cy + r; ++y) {
        const bool edgeRow = y == cy - r || y == cy + r;
        for (std::int64_t x = cx - r; x <= cx + r; x += edgeRow ? 1 : 2 * r) {
          cellDistance(p, x, y, best, nearest);
          if (r == 0) break;
        }
      }
      // Every unvisited cell is at least r cells away from the point's own
      // (or from the border cell nearest a point outside the segments').
      const double reach = static_cast<double>(r) * cell_;
      if (best <= reach * reach) return true;
    }
    return false;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::size_t start = 0, count = 0;
  };
  static constexpr std::int64_t lastCell = 2'000'000;
  // The key's slot, taken for it when it has none yet.
  Slot& slot(std::uint64_t k) {
    std::size_t h = hash(k) & (table_.size() - 1);
    while (table_[h].count != 0 && table_[h].key != k) h = (h + 1) & (table_.size() - 1);
    table_[h].key = k;
    return table_[h];
  }
  static std::uint64_t key(std::int64_t x, std::int64_t y) {
    return static_cast<std::uint64_t>(x) * 4'000'003u + static_cast<std::uint64_t>(y);
  }
  static std::size_t hash(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
  std::int64_t column(double x) const {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>((x - origin_.X) / cell_), 0,
                                    lastCell);
  }
  std::int64_t row(double y) const {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>((y - origin_.Y) / cell_), 0,
                                    lastCell);
  }
  // The cells the segment passes: in each column it crosses, the rows
  // between its heights at the column's two sides.
  template <typename Visit>
  void forEachCell(const Segment& s, Visit visit) const {
    GeoPoint a = points_[s.a];
    GeoPoint b = points_[s.b];
    if (b.X < a.X) std::swap(a, b);
    const std::int64_t x0 = column(a.X), x1 = column(b.X);
    const double dx = b.X - a.X;
    for (std::int64_t x = x0; x <= x1; ++x) {
      double ya = a.Y, yb = b.Y;
      if (x0 != x1 && dx > 0.0) {
        const double left = std::max(a.X, origin_.X + static_cast<double>(x) * cell_);
        const double right = std::min(b.X, origin_.X + static_cast<double>(x + 1) * cell_);
        ya = a.Y + (b.Y - a.Y) * std::clamp((left - a.X) / dx, 0.0, 1.0);
        yb = a.Y + (b.Y - a.Y) * std::clamp((right - a.X) / dx, 0.0, 1.0);
      }
      // A little slack either way: rounding of the cut heights never leaves
      // out a cell the segment touches.
      const double slack = cell_ * 1e-6;
      const std::int64_t y0 = row(std::min(ya, yb) - slack);
      const std::int64_t y1 = row(std::max(ya, yb) + slack);
      for (std::int64_t y = y0; y <= y1; ++y) visit(x, y);
    }
  }
  // Lowers best (a squared distance) to the cell's nearest segment, and
  // names that segment in nearest.
  void cellDistance(const GeoPoint& p, std::int64_t x, std::int64_t y, double& best,
                    std::size_t& nearest) const {
    if (x < 0 || y < 0) return;
    const std::uint64_t k = key(x, y);
    for (std::size_t h = hash(k) & (table_.size() - 1); table_[h].count != 0;
         h = (h + 1) & (table_.size() - 1)) {
      if (table_[h].key != k) continue;
      for (std::size_t i = table_[h].start; i < table_[h].start + table_[h].count; ++i) {
        const Segment& s = segments_[cellSegments_[i]];
        const double d = GisSegmentDistance2(p, points_[s.a], points_[s.b]);
        if (d < best) {
          best = d;
          nearest = cellSegments_[i];
        }
      }
      return;
    }
  }

  std::span<const GeoPoint> points_;
  const std::vector<Segment>& segments_;
  GeoPoint origin_;
  double cell_;
  std::vector<Slot> table_;
  std::vector<std::uint32_t> cellSegments_;
  bool overflowed_ = false;
};

// Grids of cells two segments long, then four times coarser each, built
// when first needed: a query searches a few rings of cells of the level
// its distance suits (the previous point's distance picks it, as smoothed
// points move little from one to the next), then the coarser levels, and a
// point farther than the coarsest level's reach from every segment is
// measured against all of them.
class SegmentIndex {
 public:
  SegmentIndex(std::span<const GeoPoint> points, std::span<const std::size_t> partEnds)
      : points_(points) {
    std::size_t start = 0;
    double length = 0.0;
    for (std::size_t end : partEnds) {
      if (end <= start) continue;
      if (end - start == 1) segments_.push_back({start, start});
      for (std::size_t i = start; i + 1 < end; ++i) {
        segments_.push_back({i, i + 1});
        const double dx = points[i + 1].X - points[i].X;
        const double dy = points[i + 1].Y - points[i].Y;
        length += std::sqrt(dx * dx + dy * dy);
      }
      start = end;
    }
    if (segments_.empty()) return;
    GeoPoint high = points[segments_[0].a];
    origin_ = high;
    for (const Segment& s : segments_) {
      for (const GeoPoint& p : {points[s.a], points[s.b]}) {
        origin_ = {std::min(origin_.X, p.X), std::min(origin_.Y, p.Y)};
        high = {std::max(high.X, p.X), std::max(high.Y, p.Y)};
      }
    }
    extent_ = std::max(high.X - origin_.X, high.Y - origin_.Y);
    // Never so small that the cell numbers outgrow the tables' keys.
    firstCell_ = std::max(2.0 * length / static_cast<double>(segments_.size()), extent_ / 1e6);
    if (!(firstCell_ > 0.0) || !std::isfinite(firstCell_)) firstCell_ = 1.0;
    // Long segments packed close (a ring that zigzags across its own line)
    // crowd cells sized by their length: finer cells, while the entries
    // stay a few per segment.
    auto first = std::make_unique<GridLevel>(points_, segments_, origin_, firstCell_);
    while (first->Crowding() > 6.0 && firstCell_ / 4.0 > extent_ / 1e6) {
      auto finer = std::make_unique<GridLevel>(points_, segments_, origin_, firstCell_ / 4.0,
                                               4 * segments_.size());
      if (finer->Overflowed()) break;
      firstCell_ /= 4.0;
      first = std::move(finer);
    }
    levels_.push_back(std::move(first));
  }

  double Distance(const GeoPoint& p) { return Nearest(p).Distance; }

  // The nearest segment, for the bound along segments (DeviationBound.h).
  // Empty, it is at distance 0.
  NearestSegment Nearest(const GeoPoint& p) {
    if (segments_.empty()) return {0.0, p, p};
    double best = INFINITY;
    std::size_t nearest = 0;
    bool found = false;
    for (std::size_t k = startLevel_; !found; ++k) {
      const double cell = firstCell_ * std::pow(4.0, static_cast<double>(k));
      if (cell > 4.0 * extent_) break;
      while (levels_.size() <= k) levels_.push_back(nullptr);
      if (levels_[k] == nullptr)
        levels_[k] = std::make_unique<GridLevel>(points_, segments_, origin_, cell);
      found = levels_[k]->Search(p, rings, best, nearest);
    }
    if (!found)
      for (std::size_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        const double d = GisSegmentDistance2(p, points_[s.a], points_[s.b]);
        if (d < best) {
          best = d;
          nearest = i;
        }
      }
    best = std::sqrt(best);
    startLevel_ = 0;
    while (firstCell_ * std::pow(4.0, static_cast<double>(startLevel_)) * rings < best &&
           startLevel_ < 40)
      ++startLevel_;
    const Segment& s = segments_[nearest];
    return {best, points_[s.a], points_[s.b]};
  }

 private:
  static constexpr std::int64_t rings = 3;
  std::span<const GeoPoint> points_;
  std::vector<Segment> segments_;
  GeoPoint origin_;
  double extent_ = 0.0;
  double firstCell_ = 1.0;
  std::vector<std::unique_ptr<GridLevel>> levels_;
  std::size_t startLevel_ = 0;
};

struct PartPoints {
  std::vector<GeoPoint> points;
  std::vector<std::size_t> ends;
};

void appendPart(const TGIS_Shape& shape, int32_t part, PartPoints& into) {
  const int32_t size = shape.GetPartSize(part);
  for (int32_t i = 0; i < size; ++i) into.points.push_back(shape.GetPoint(part, i));
  into.ends.push_back(into.points.size());
}

double hausdorff(const PartPoints& a, const PartPoints& b) {
  if (a.points.empty() || b.points.empty()) return 0.0;
  return std::max(DirectedVertexDistance(a.points, b.points, b.ends),
                  DirectedVertexDistance(b.points, a.points, a.ends));
}

}  // namespace

double DirectedVertexDistance(std::span<const GeoPoint> from, std::span<const GeoPoint> to,
                              std::span<const std::size_t> toPartEnds) {
  SegmentIndex grid(to, toPartEnds);
  double largest = 0.0;
  for (const GeoPoint& p : from) largest = std::max(largest, grid.Distance(p));
  return largest;
}

double PartDeviation(std::span<const GeoPoint> a, std::span<const GeoPoint> b) {
  if (a.empty() || b.empty()) return 0.0;
  const std::size_t aEnd[] = {a.size()};
  const std::size_t bEnd[] = {b.size()};
  return std::max(DirectedVertexDistance(a, b, bEnd), DirectedVertexDistance(b, a, aEnd));
}

double ShapeDeviation(const TGIS_Shape& input, const TGIS_Shape& result) {
  const int32_t parts = input.GetNumParts();
  if (parts == result.GetNumParts()) {
    double largest = 0.0;
    PartPoints a, b;
    for (int32_t part = 0; part < parts; ++part) {
      a.points.clear(), a.ends.clear(), b.points.clear(), b.ends.clear();
      appendPart(input, part, a);
      appendPart(result, part, b);
      largest = std::max(largest, hausdorff(a, b));
    }
    return largest;
  }
  PartPoints a, b;
  for (int32_t part = 0; part < parts; ++part) appendPart(input, part, a);
  for (int32_t part = 0; part < result.GetNumParts(); ++part) appendPart(result, part, b);
  return hausdorff(a, b);
}

double DirectedSegmentBound(std::span<const GeoPoint> from,
                            std::span<const std::size_t> fromPartEnds, std::span<const GeoPoint> to,
                            std::span<const std::size_t> toPartEnds, double limit) {
  SegmentIndex grid(to, toPartEnds);
  const auto nearest = [&grid](const GeoPoint& p) { return grid.Nearest(p); };
  double largest = 0.0;
  std::size_t start = 0;
  for (const std::size_t end : fromPartEnds) {
    if (end <= start || end > from.size()) continue;
    NearestSegment previous = grid.Nearest(from[start]);
    largest = std::max(largest, previous.Distance);
    for (std::size_t i = start + 1; i < end; ++i) {
      const NearestSegment next = grid.Nearest(from[i]);
      largest =
          std::max(largest, SegmentBound(from[i - 1], previous, from[i], next, nearest, limit));
      previous = next;
    }
    start = end;
  }
  return largest;
}

double PartsDeviationBound(std::span<const std::span<const GeoPoint>> input,
                           std::span<const std::span<const GeoPoint>> result, double limit) {
  const auto bound = [limit](std::span<const std::span<const GeoPoint>> a,
                             std::span<const std::span<const GeoPoint>> b) {
    PartPoints pa, pb;
    for (const std::span<const GeoPoint> part : a) {
      pa.points.insert(pa.points.end(), part.begin(), part.end());
      pa.ends.push_back(pa.points.size());
    }
    for (const std::span<const GeoPoint> part : b) {
      pb.points.insert(pb.points.end(), part.begin(), part.end());
      pb.ends.push_back(pb.points.size());
    }
    if (pa.points.empty() || pb.points.empty()) return 0.0;
    return std::max(DirectedSegmentBound(pa.points, pa.ends, pb.points, pb.ends, limit),
                    DirectedSegmentBound(pb.points, pb.ends, pa.points, pa.ends, limit));
  };
  if (input.size() != result.size()) return bound(input, result);
  double largest = 0.0;
  for (std::size_t part = 0; part < input.size(); ++part)
    largest = std::max(largest, bound(input.subspan(part, 1), result.subspan(part, 1)));
  return largest;
}

}  // namespace curvista
