/*
 * Smooths each coverage arc again on the worker pool, lets HoldPart compare it with its input, and
 * records per arc what was held. The threads write only to their own arcs' entries; a second pass
 * on the calling thread then appends the replaced points in arc order, so their numbering doesn't
 * depend on the thread count. The two adders read these per-arc results and therefore come after
 * HoldArcsToBound.
 */
#include "CoverageArcHold.h"

#include <algorithm>
#include <span>

#include "ChunkPool.h"
#include "CoordinateRoundTrip.h"
#include "StoredCoordinate.h"
#include "StretchHold.h"

namespace curvista {

namespace {

// The arc's input smoothed with `passes` passes as the arc smoothing does
// it at first (no loop cut, no evened spacing), as stored.
bool smoothArcPlain(SmoothKernel& kernel, std::span<const GeoPoint> input, PartKind kind,
                    int passes, std::vector<GeoPoint>& out) {
  std::span<const TSmoothVertex> run;
  if (kind == PartKind::Ring) {
    if (SmoothClosedRing(kernel, input, passes, run) != srOk) return false;
  } else {
    // False here or from the smoothing leaves `out` untouched and goes back to HoldPart through
    // the callback.
    if (!kernel.StartRun(input.size())) return false;
    for (const GeoPoint& p : input) kernel.AddVertex(p.X, p.Y);
    kernel.SplitLastSegment(kind == PartKind::SplitLine);
    if (kernel.SmoothRun(passes) != srOk) return false;
    run = kernel.Run();
  }
  // The fast read-back where it applies; the same values as StoredPoint.
  if (RoundTripRun(run, out)) return true;
  // A failed read-back has already sized `out` and put 0 for each coordinate it couldn't do, so
  // the whole run is rebuilt.
  out.clear();
  for (const TSmoothVertex& v : run) out.push_back(StoredPoint({v.X, v.Y}));
  return true;
}

}  // namespace

void HoldArcsToBound(const CoverageTopology& topology, int degree, double bound, int threads,
                     std::vector<std::unique_ptr<SmoothKernel>>& kernels,
                     const std::function<bool(std::size_t)>& splitsLast, SmoothedArcs& arcs) {
  const std::size_t count = topology.ArcCount();
  arcs.Held.assign(count, 0);
  arcs.Bound.assign(count, 0.0);
  arcs.Unmet.assign(count, 0);
  std::vector<std::vector<GeoPoint>> held(count);
  // The worker number picks the kernel, so `kernels` needs an entry for each worker that can run.
  RunChunks(threads, count, 64, [&](std::size_t begin, std::size_t end, int worker) {
    SmoothKernel& kernel = *kernels[static_cast<std::size_t>(worker)];
    std::vector<GeoPoint> input;
    for (std::size_t a = begin; a < end; ++a) {
      // A skipped arc keeps the zeros assigned above and counts as not held.
      if (arcs.TooLarge[a]) continue;
      input.clear();
      for (const uint32_t id : topology.Arc(a)) input.push_back(topology.Vertices[id]);
      const bool ring = topology.ArcKinds[a] == CoverageArcKind::Ring;
      // A ring arc doesn't repeat its first vertex; the input here is closed explicitly.
      if (ring) input.push_back(input.front());
      const PartKind kind =
          ring ? PartKind::Ring : (splitsLast(a) ? PartKind::SplitLine : PartKind::Line);
      const PartHold hold = HoldPart(
          input, kind, degree, bound, arcs.Arc(a),
          [&](int passes, std::vector<GeoPoint>& out) {
            return smoothArcPlain(kernel, input, kind, passes, out);
          },
          kernel, held[a]);
      arcs.Bound[a] = hold.Bound;
      arcs.Held[a] = static_cast<uint32_t>(hold.Held);
      arcs.Unmet[a] = hold.Unmet ? 1 : 0;
      if (hold.Held == 0) held[a].clear();
    }
  });
  // On the calling thread: MovedPoints grows.
  for (std::size_t a = 0; a < count; ++a) {
    if (arcs.Held[a] == 0) continue;
    std::vector<GeoMeasure> measures;
    if (!arcs.Measures.empty()) {
      // Must precede the move below, which empties held[a].
      HeldArcMeasures(arcs.Arc(a), arcs.ArcMeasures(a),
                      topology.ArcKinds[a] == CoverageArcKind::Ring, held[a], measures);
    }
    arcs.MovedPoints.push_back(std::move(held[a]));
    arcs.MovedMeasures.push_back(std::move(measures));
    // The size after the push, so the number is one-based: the first entry in the list gets 1.
    arcs.MovedTo[a] = static_cast<uint32_t>(arcs.MovedPoints.size());
  }
}

void AddArcHolds(const CoverageTopology& topology, const SmoothedArcs& arcs, std::size_t r,
                 PolygonRepairResult& repair) {
  if (arcs.Held.empty()) return;
  // A negative Deviation becomes 0 even if no stretch was held.
  repair.Deviation = std::max(repair.Deviation, 0.0);
  for (const CoveragePiece& piece : topology.RingPieces(r)) {
    // Stretches add up while bounds take the maximum: arcs with 1 and 3 stretches and bounds 0.5
    // and 2 give 4 and 2.
    repair.StretchesHeld += static_cast<int>(arcs.Held[piece.Arc]);
    repair.Deviation = std::max(repair.Deviation, arcs.Bound[piece.Arc]);
    repair.BoundUnmet = repair.BoundUnmet || arcs.Unmet[piece.Arc] != 0;
  }
}

void AddHeldArcs(const SmoothedArcs& arcs, SmoothingResult& result) {
  // Goes over arcs, not ring pieces, so an arc shared by two rings counts once.
  for (const uint32_t held : arcs.Held) result.StretchesHeld += held;
}

}  // namespace curvista
