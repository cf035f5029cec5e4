#include "StretchHold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "CoordinateRoundTrip.h"
#include "Deviation.h"
#include "DeviationBound.h"
#include "StoredCoordinate.h"

namespace curvista {

namespace {

GeoPoint midpoint(const GeoPoint& a, const GeoPoint& b) {
  // As the kernel's first pass computes it, bit for bit.
  return {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
}

// The nearest of a few segments (a polyline of one point is that point).
struct PolylineNearest {
  std::span<const GeoPoint> line;
  NearestSegment operator()(const GeoPoint& p) const {
    NearestSegment best;
    if (line.size() == 1)
      return {std::sqrt(GisSegmentDistance2(p, line[0], line[0])), line[0], line[0]};
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const double d = std::sqrt(GisSegmentDistance2(p, line[i], line[i + 1]));
      if (d < best.Distance) best = {d, line[i], line[i + 1]};
    }
    return best;
  }
};

// Every point of `from` (its segments included) to `to`.
double directedBound(std::span<const GeoPoint> from, std::span<const GeoPoint> to, double limit) {
  if (from.empty() || to.empty()) return 0.0;
  PolylineNearest nearest{to};
  NearestSegment previous = nearest(from[0]);
  double largest = previous.Distance;
  for (std::size_t i = 1; i < from.size(); ++i) {
    const NearestSegment next = nearest(from[i]);
    largest = std::max(largest, SegmentBound(from[i - 1], previous, from[i], next, nearest, limit));
    previous = next;
  }
  return largest;
}

double largestCoordinate(std::span<const GeoPoint> points) {
  double largest = 0.0;
  for (const GeoPoint& p : points) largest = std::max({largest, std::fabs(p.X), std::fabs(p.Y)});
  return largest;
}

// Where the stretches lie in the part smoothed with some passes. The
// input's own part is laid out as one pass lays it out, unmoved: its
// vertices with the segments' midpoints between them.
class StretchLayout {
 public:
  StretchLayout(std::size_t inputSize, PartKind kind)
      : n_(inputSize), ring_(kind == PartKind::Ring), split_(kind == PartKind::SplitLine) {}

  // Stretches: a line's interior vertices, a ring's distinct ones.
  std::size_t Count() const {
    if (ring_) return n_ >= 3 ? n_ - 1 : 0;
    return n_ >= 3 ? n_ - 2 : 0;
  }
  // Half the points of a stretch at `passes` (0 counts as 1).
  static std::size_t Half(int passes) { return std::size_t{1} << (std::max(passes, 1) - 1); }
  std::size_t Size(int passes) const {
    const std::size_t h = Half(passes);
    return ring_ || split_ ? 2 * h * (n_ - 1) + 1 : 2 * h * (n_ - 2) + 2;
  }
  // A line's points before its first stretch: its first vertex and the
  // points on the first half segment, which no pass moves.
  std::size_t Prefix(int passes) const { return ring_ ? 0 : Half(passes); }
  std::size_t Start(std::size_t s, int passes) const {
    const std::size_t h = Half(passes);
    return ring_ ? 2 * h * s : (2 * s + 1) * h;
  }
  // One past the stretch's last point; the next stretch's first point (a
  // ring's closing point after the last) ends its last segment.
  std::size_t End(std::size_t s, int passes) const {
    return Last(s) ? Size(passes) : Start(s + 1, passes);
  }
  // A line's last stretch ends at the line's end, its last segment never
  // split.
  bool Last(std::size_t s) const { return !ring_ && !split_ && s + 1 == Count(); }
  // A split line's points after its last stretch: on the last half
  // segment, which no pass moves, to its end. Size() for the others.
  std::size_t Suffix(int passes) const { return split_ ? Start(Count(), passes) : Size(passes); }
  bool Ring() const { return ring_; }

 private:
  std::size_t n_;
  bool ring_;
  bool split_;
};

// The input part laid out as StretchLayout lays out passes = 0, every point
// as stored.
void unmovedLayout(std::span<const GeoPoint> input, PartKind kind, std::vector<GeoPoint>& out) {
  out.clear();
  const std::size_t n = input.size();
  if (kind == PartKind::Ring) {
    out.push_back(StoredPoint(midpoint(input[n - 2], input[0])));
    for (std::size_t i = 0; i + 1 < n; ++i) {
      out.push_back(StoredPoint(input[i]));
      out.push_back(StoredPoint(midpoint(input[i], input[i + 1])));
    }
    return;
  }
  out.push_back(StoredPoint(input[0]));
  for (std::size_t i = 1; i + 1 < n; ++i) {
    out.push_back(StoredPoint(midpoint(input[i - 1], input[i])));
    out.push_back(StoredPoint(input[i]));
  }
  if (kind == PartKind::SplitLine) out.push_back(StoredPoint(midpoint(input[n - 2], input[n - 1])));
  out.push_back(StoredPoint(input[n - 1]));
}

class PartHolder {
 public:
  PartHolder(std::span<const GeoPoint> input, PartKind kind, int degree, double bound)
      : input_(input), layout_(input.size(), kind), degree_(degree), bound_(bound) {}

  // The input vertex a stretch grows from, and its neighbours, as the
  // kernel's run holds them: a ring's run has the vertex before the closing
  // one in front of its first.
  GeoPoint Vertex(std::size_t s, std::ptrdiff_t offset) const {
    const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(s) + offset + (layout_.Ring() ? 0 : 1);
    if (i < 0) return input_[input_.size() - 2];
    return input_[static_cast<std::size_t>(i)];
  }

  // Stretch s of `points` (laid out for `passes`): from its first point to
  // the next stretch's first (a line's end, for its last stretch).
  std::span<const GeoPoint> StretchSpan(std::size_t s, std::span<const GeoPoint> points,
                                        int passes) const {
    const std::size_t start = layout_.Start(s, passes);
    const std::size_t end = layout_.End(s, passes);
    return points.subspan(start, (layout_.Last(s) ? end : end + 1) - start);
  }

  // Stretch s smoothed with `passes` passes (0: the input's own) on its
  // own: its three input vertices as a run, whose middle stretch is the
  // part's, point for point, since nothing else moves it.
  bool LocalStretch(std::size_t s, int passes, SmoothKernel& kernel,
                    std::vector<GeoPoint>& out) const {
    const GeoPoint before = Vertex(s, -1), at = Vertex(s, 0), after = Vertex(s, 1);
    const bool last = layout_.Last(s);
    if (passes == 0) {
      out = {StoredPoint(midpoint(before, at)), StoredPoint(at),
             StoredPoint(last ? after : midpoint(at, after))};
      return true;
    }
    if (!kernel.StartRun(3)) return false;
    for (const GeoPoint& p : {before, at, after}) kernel.AddVertex(p.X, p.Y);
    kernel.SplitLastSegment(!last);
    if (kernel.SmoothRun(passes) != srOk) return false;
    const std::span<const TSmoothVertex> run = kernel.Run();
    const std::size_t h = StretchLayout::Half(passes);
    // After the half segment before the stretch, to the end or to the
    // midpoint after it.
    const std::span<const TSmoothVertex> stretch =
        last ? run.subspan(h) : run.subspan(h, std::min(run.size() - h, 2 * h + 1));
    if (!RoundTripRun(stretch, out)) {
      out.clear();
      for (const TSmoothVertex& v : stretch) out.push_back(StoredPoint({v.X, v.Y}));
    }
    return true;
  }

  // The bound of stretch s as `stretch` (StretchSpan) holds it, proven
  // where it is at most limit.
  double StretchBound(std::size_t s, std::span<const GeoPoint> stretch, double limit) const {
    const GeoPoint before = Vertex(s, -1), at = Vertex(s, 0), after = Vertex(s, 1);
    const GeoPoint window[] = {before, at, after};
    const GeoPoint own[] = {midpoint(before, at), at,
                            layout_.Last(s) ? after : midpoint(at, after)};
    return std::max(directedBound(stretch, window, limit), directedBound(own, stretch, limit));
  }
  // A quick proof, from the distances of the stretch's points alone to the
  // input's two segments at the stretch's vertex, and where on them the
  // nearest points lie:
  // - out to in: the distance to one segment is convex along a segment of
  //   the stretch, so the larger of its ends' distances to either input
  //   segment bounds it;
  // - in to out: between the nearest points of two consecutive points of
  //   the stretch, every input point lies within the larger of their two
  //   distances of the segment joining them (convexity again; where the
  //   nearest points lie on different input segments, the input's vertex
  //   is measured too). Consecutive nearest points walk the input from
  //   the one of the stretch's first point to that of its last, so they
  //   cover the input's stretch, up to the gaps at its two ends, added.
  // Infinity where the input segments have no length: StretchBound then.
  // nearest: the largest distance of a point of the stretch to those two
  // segments, below which no measure against them can go.
  double QuickBound(std::size_t s, std::span<const GeoPoint> stretch, double& nearest) const {
    nearest = 0.0;
    const GeoPoint before = Vertex(s, -1), v = Vertex(s, 0), after = Vertex(s, 1);
    const GeoPoint from[2] = {before, v};
    const double dx[2] = {v.X - before.X, after.X - v.X};
    const double dy[2] = {v.Y - before.Y, after.Y - v.Y};
    double inverse[2];
    for (int k = 0; k < 2; ++k) {
      const double length2 = dx[k] * dx[k] + dy[k] * dy[k];
      if (!(length2 > 0.0)) return INFINITY;
      inverse[k] = 1.0 / length2;
    }
    // Squared distances throughout: the larger and the smaller of two are
    // the same as of their roots. A segment's bound out to in is never
    // below its ends' distances, which bound it in to out: only the input's
    // vertex adds to it, where the nearest points pass it.
    double lowest = INFINITY, highest = -INFINITY;
    double bound2 = 0.0;
    double previous0 = 0.0, previous1 = 0.0, previousAt = 0.0;
    for (std::size_t i = 0; i < stretch.size(); ++i) {
      const GeoPoint& x = stretch[i];
      double to[2], along[2];
      for (int k = 0; k < 2; ++k) {
        const double px = x.X - from[k].X, py = x.Y - from[k].Y;
        const double t = std::clamp((px * dx[k] + py * dy[k]) * inverse[k], 0.0, 1.0);
        const double ex = px - t * dx[k], ey = py - t * dy[k];
        to[k] = ex * ex + ey * ey;
        along[k] = k + t;
      }
      const double at = to[0] <= to[1] ? along[0] : along[1];
      nearest = std::max(nearest, std::min(to[0], to[1]));
      lowest = std::min(lowest, at);
      highest = std::max(highest, at);
      if (i > 0) {
        bound2 = std::max(bound2, std::min(std::max(previous0, to[0]), std::max(previous1, to[1])));
        if ((previousAt < 1.0) != (at < 1.0) || previousAt == 1.0 || at == 1.0)
          bound2 = std::max(bound2, GisSegmentDistance2(v, stretch[i - 1], x));
      }
      previous0 = to[0], previous1 = to[1];
      previousAt = at;
    }
    // Where the input's own stretch runs, along both segments (0 to 2).
    const double ownStart = 0.5;
    const double ownEnd = layout_.Last(s) ? 2.0 : 1.5;
    double gap = 0.0;
    if (lowest > ownStart || highest < ownEnd) {
      const double length[2] = {std::sqrt(1.0 / inverse[0]), std::sqrt(1.0 / inverse[1])};
      const auto arc = [&length](double at) {
        return at <= 1.0 ? at * length[0] : length[0] + (at - 1.0) * length[1];
      };
      gap = std::max({arc(lowest) - arc(ownStart), arc(ownEnd) - arc(highest), 0.0});
    }
    nearest = std::sqrt(nearest);
    return std::sqrt(bound2) + gap;
  }

  // The stretch's bound where it decides: the quick one where it proves the
  // stretch within limit, or a point lies further than limit already;
  // measured closer (StretchBound) only in between.
  double Bound(std::size_t s, std::span<const GeoPoint> stretch, double limit) const {
    double nearest = 0.0;
    const double quick = QuickBound(s, stretch, nearest);
    if (quick <= limit || !(nearest <= limit)) return quick;
    return std::min(quick, StretchBound(s, stretch, limit));
  }

  double PrefixBound(std::span<const GeoPoint> points, int passes) const {
    const std::size_t prefix = layout_.Prefix(passes);
    if (prefix == 0) return 0.0;
    const std::span<const GeoPoint> stretch = points.subspan(0, prefix + 1);
    const GeoPoint segment[] = {input_[0], input_[1]};
    const GeoPoint own[] = {input_[0], midpoint(input_[0], input_[1])};
    const double limit = bound_ + RoundingAllowance(largestCoordinate(segment));
    double bound =
        std::max(directedBound(stretch, segment, limit), directedBound(own, stretch, limit));
    const std::size_t suffix = layout_.Suffix(passes);
    const std::size_t size = layout_.Size(passes);
    if (suffix < size) {
      const std::size_t n = input_.size();
      const std::span<const GeoPoint> tail = points.subspan(suffix, size - suffix);
      const GeoPoint last[] = {input_[n - 2], input_[n - 1]};
      const GeoPoint lastOwn[] = {midpoint(input_[n - 2], input_[n - 1]), input_[n - 1]};
      bound =
          std::max({bound, directedBound(tail, last, limit), directedBound(lastOwn, tail, limit)});
    }
    return bound;
  }
  // The bound and the coordinates' rounding.
  double Limit(std::size_t s) const {
    const GeoPoint window[] = {Vertex(s, -1), Vertex(s, 0), Vertex(s, 1)};
    return bound_ + RoundingAllowance(largestCoordinate(window));
  }
  // Every stretch of `points` starts at the midpoint the first pass put
  // there: what the joins rely on.
  bool Matches(std::span<const GeoPoint> points, int passes) const {
    if (points.size() != layout_.Size(passes)) return false;
    for (std::size_t s = 0; s < layout_.Count(); ++s) {
      const GeoPoint expected = StoredPoint(midpoint(Vertex(s, -1), Vertex(s, 0)));
      if (points[layout_.Start(s, passes)] != expected) return false;
    }
    return true;
  }

  // Stretch s of `points` (laid out for `passes`) with as many points as
  // the full degree gives it: each segment split evenly, a line's last
  // segment kept whole.
  void AppendSpread(std::size_t s, std::span<const GeoPoint> points, int passes,
                    std::vector<GeoPoint>& out) const {
    appendSpread(layout_.Start(s, passes), layout_.End(s, passes), layout_.Last(s), points, passes,
                 out);
  }
  // The same of a stretch alone (StretchSpan, or LocalStretch's), with
  // `passes` passes.
  void AppendSpreadStretch(std::size_t s, std::span<const GeoPoint> stretch, int passes,
                           std::vector<GeoPoint>& out) const {
    const bool last = layout_.Last(s);
    appendSpread(0, last ? stretch.size() : stretch.size() - 1, last, stretch, passes, out);
  }
  // A line's points before its first stretch, and a split line's after its
  // last, spread alike.
  void AppendPrefix(std::span<const GeoPoint> points, int passes,
                    std::vector<GeoPoint>& out) const {
    appendSpread(0, layout_.Prefix(passes), false, points, passes, out);
  }
  void AppendSuffix(std::span<const GeoPoint> points, int passes,
                    std::vector<GeoPoint>& out) const {
    const std::size_t size = layout_.Size(passes);
    if (layout_.Suffix(passes) >= size) return;
    appendSpread(layout_.Suffix(passes), size - 1, false, points, passes, out);
    out.push_back(points[size - 1]);
  }

  const StretchLayout& Layout() const { return layout_; }

 private:
  void appendSpread(std::size_t start, std::size_t end, bool last, std::span<const GeoPoint> points,
                    int passes, std::vector<GeoPoint>& out) const {
    const std::size_t split = StretchLayout::Half(degree_) / StretchLayout::Half(passes);
    // A line's last stretch ends in its last segment, never split.
    const std::size_t spread = last ? end - 2 : end;
    for (std::size_t i = start; i < spread; ++i) {
      const GeoPoint a = points[i];
      const GeoPoint b = points[i + 1];
      out.push_back(a);
      for (std::size_t k = 1; k < split; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(split);
        out.push_back(StoredPoint({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t}));
      }
    }
    for (std::size_t i = spread; i < end; ++i) out.push_back(points[i]);
  }

  std::span<const GeoPoint> input_;
  StretchLayout layout_;
  int degree_;
  double bound_;
};

// A part whose points do not lie as the stretches say (never seen; kept so
// that a change in the kernel cannot make the bound silently wrong): the
// most passes with which the whole part keeps the bound, the input itself
// at worst.
PartHold holdWhole(std::span<const GeoPoint> input, int degree, double bound,
                   std::span<const GeoPoint> smoothed, const PartAtPasses& atPasses,
                   std::vector<GeoPoint>& held) {
  PartHold hold;
  const double limit = bound + RoundingAllowance(largestCoordinate(input));
  const auto measure = [&](std::span<const GeoPoint> part) {
    const std::span<const GeoPoint> in[] = {input};
    const std::span<const GeoPoint> out[] = {part};
    return PartsDeviationBound(in, out, limit);
  };
  hold.Bound = measure(smoothed);
  if (hold.Bound <= limit) return hold;
  hold.Held = 1;
  for (int passes = degree - 1; passes >= 1; --passes) {
    if (!atPasses(passes, held)) break;
    hold.Bound = measure(held);
    if (hold.Bound <= limit) return hold;
  }
  held.clear();
  for (const GeoPoint& p : input) held.push_back(StoredPoint(p));
  hold.Bound = measure(held);
  hold.Unmet = !(hold.Bound <= limit);
  return hold;
}

}  // namespace

std::size_t StretchCount(std::size_t inputSize, PartKind kind) {
  return StretchLayout(inputSize, kind).Count();
}

void InputStretches(std::span<const GeoPoint> input, PartKind kind, int degree,
                    std::vector<GeoPoint>& out) {
  out.clear();
  const PartHolder holder(input, kind, degree, 0.0);
  const StretchLayout& layout = holder.Layout();
  if (layout.Count() == 0) {
    for (const GeoPoint& p : input) out.push_back(StoredPoint(p));
    return;
  }
  std::vector<GeoPoint> unmoved;
  unmovedLayout(input, kind, unmoved);
  holder.AppendPrefix(unmoved, 0, out);
  for (std::size_t s = 0; s < layout.Count(); ++s) holder.AppendSpread(s, unmoved, 0, out);
  holder.AppendSuffix(unmoved, 0, out);
  if (kind == PartKind::Ring) out.push_back(unmoved.back());
}

PartHold HoldPart(std::span<const GeoPoint> input, PartKind kind, int degree, double bound,
                  std::span<const GeoPoint> smoothed, const PartAtPasses& atPasses,
                  SmoothKernel& kernel, std::vector<GeoPoint>& held) {
  PartHold hold;
  if (input.empty() || smoothed.empty()) return hold;
  const PartHolder holder(input, kind, degree, bound);
  const StretchLayout& layout = holder.Layout();
  if (layout.Count() == 0 || smoothed.size() != layout.Size(degree))
    return holdWhole(input, degree, bound, smoothed, atPasses, held);

  const std::size_t count = layout.Count();
  std::vector<int> passes(count, degree);
  std::vector<double> bounds(count);
  std::vector<std::size_t> over;
  hold.Bound = holder.PrefixBound(smoothed, degree);
  for (std::size_t s = 0; s < count; ++s) {
    const double limit = holder.Limit(s);
    bounds[s] = holder.Bound(s, holder.StretchSpan(s, smoothed, degree), limit);
    if (!(bounds[s] <= limit)) over.push_back(s);  // NaN too
    hold.Bound = std::max(hold.Bound, bounds[s]);
  }
  if (over.empty()) return hold;
  // Held stretches join their neighbours at the first pass's midpoints.
  if (!holder.Matches(smoothed, degree))
    return holdWhole(input, degree, bound, smoothed, atPasses, held);

  // Each stretch over the bound takes the most passes that keep it, the
  // input's own stretch at worst, each smoothed again on its own.
  std::vector<std::vector<GeoPoint>> stretches(count);
  std::vector<GeoPoint> trial;
  for (const std::size_t s : over) {
    const std::span<const GeoPoint> full = holder.StretchSpan(s, smoothed, degree);
    for (int fewer = degree - 1; fewer >= 0; --fewer) {
      // It must join its neighbours where the full smoothing does.
      if (!holder.LocalStretch(s, fewer, kernel, trial) || trial.empty() ||
          trial.front() != full.front() || trial.back() != full.back())
        return holdWhole(input, degree, bound, smoothed, atPasses, held);
      passes[s] = fewer;
      bounds[s] = holder.Bound(s, trial, holder.Limit(s));
      if (fewer == 0 || bounds[s] <= holder.Limit(s)) break;
    }
    stretches[s] = trial;
  }

  hold.Bound = holder.PrefixBound(smoothed, degree);
  held.clear();
  held.insert(held.end(), smoothed.begin(),
              smoothed.begin() + static_cast<std::ptrdiff_t>(layout.Prefix(degree)));
  for (std::size_t s = 0; s < count; ++s) {
    const int p = passes[s];
    if (p == degree) {
      held.insert(held.end(),
                  smoothed.begin() + static_cast<std::ptrdiff_t>(layout.Start(s, degree)),
                  smoothed.begin() + static_cast<std::ptrdiff_t>(layout.End(s, degree)));
    } else {
      ++hold.Held;
      holder.AppendSpreadStretch(s, stretches[s], p, held);
    }
  }
  held.insert(held.end(), smoothed.begin() + static_cast<std::ptrdiff_t>(layout.Suffix(degree)),
              smoothed.begin() + static_cast<std::ptrdiff_t>(layout.Size(degree)));
  // A ring's closing point: the same midpoint with any passes.
  if (kind == PartKind::Ring) held.push_back(smoothed.back());
  // The held stretches measured again as they are stored: spread points
  // are rounded once more.
  for (std::size_t s = 0; s < count; ++s) {
    if (passes[s] != degree)
      bounds[s] = holder.Bound(s, holder.StretchSpan(s, held, degree), holder.Limit(s));
    hold.Bound = std::max(hold.Bound, bounds[s]);
    if (!(bounds[s] <= holder.Limit(s))) hold.Unmet = true;
  }
  return hold;
}

}  // namespace curvista
