#include "CoverageSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ChunkPool.h"
#include "CoordinateFormat.h"
#include "CoordinateRoundTrip.h"
#include "CoverageArcSpacing.h"
#include "CoverageCrossings.h"
#include "CoverageTopology.h"
#include "GisWKT.h"
#include "PrepareSmoothingOutput.h"
#include "RingContactFinder.h"
#include "RingLoopCut.h"
#include "SequentialSmoothing.h"
#include "SmoothedText.h"
#include "StoredCoordinate.h"
#include "TGIS_ShapeBuilder.h"
#include "TSmoothKernel.h"

namespace curvista {

namespace {

// The share of a whole boundary's area a loop cut may drop, as the polygon
// repair allows: a ring pinched across its middle is not a corner's loop.
constexpr double maxRingLoopShare = 0.01;

// How an input ring is smoothed.
enum class RingRole : uint8_t {
  Skipped,   // refused by IsSmoothedRing: left out, as poligony does
  Topology,  // built from the coverage's arcs
  Alone,     // too few distinct vertices to bound anything: smoothed as poligony does
};

struct InputRing {
  RingRole role = RingRole::Skipped;
  uint32_t index = 0;  // topology ring, or first point in the alone rings' points
  uint32_t size = 0;   // points of an alone ring
};

struct InputShape {
  int32_t uid = 0;
  bool present = false;
  uint32_t firstRing = 0;  // into the ring table
  uint32_t rings = 0;
};

// The whole input, as the coverage needs it.
struct CoverageInput {
  std::vector<InputShape> shapes;  // by uid - 1
  std::vector<InputRing> rings;
  CoverageRings topologyRings;
  std::vector<GeoPoint> alonePoints;
};

// A ring as a cycle: without its closing repeat and without a vertex equal
// to the one before it. An unclosed ring is taken as closed.
void ringCycle(const TGIS_Shape& shape, int32_t part, std::vector<GeoPoint>& cycle) {
  cycle.clear();
  const int32_t n = shape.GetPartSize(part);
  for (int32_t i = 0; i < n; ++i) {
    const GeoPoint p = shape.GetPoint(part, i);
    if (cycle.empty() || !(cycle.back() == p)) {
      cycle.push_back(p);
    }
  }
  while (cycle.size() > 1 && cycle.back() == cycle.front()) {
    cycle.pop_back();
  }
}

CoverageInput readInput(TSmoothingHost& host) {
  TGIS_LayerVector& layer = host.InputLayer();
  CoverageInput input;
  const int32_t last = layer.GetLastUid();
  input.shapes.resize(static_cast<std::size_t>(std::max(last, 0)));
  std::vector<GeoPoint> cycle;
  for (int32_t uid = 1; uid <= last; ++uid) {
    InputShape& entry = input.shapes[static_cast<std::size_t>(uid) - 1];
    entry.uid = uid;
    const TGIS_Shape* shape = layer.GetShape(uid);
    if (shape == nullptr) {
      host.ProcessMessages();
      continue;
    }
    entry.present = true;
    entry.firstRing = static_cast<uint32_t>(input.rings.size());
    const int32_t parts = shape->GetNumParts();
    for (int32_t part = 0; part < parts; ++part) {
      InputRing ring;
      const int32_t size = shape->GetPartSize(part);
      if (IsSmoothedRing(*shape, part)) {
        ringCycle(*shape, part, cycle);
        if (cycle.size() >= 3) {
          ring.role = RingRole::Topology;
          ring.index = static_cast<uint32_t>(input.topologyRings.RingCount());
          input.topologyRings.AddRing(cycle);
        } else {
          ring.role = RingRole::Alone;
          ring.index = static_cast<uint32_t>(input.alonePoints.size());
          ring.size = static_cast<uint32_t>(size);
          for (int32_t i = 0; i < size; ++i) {
            input.alonePoints.push_back(shape->GetPoint(part, i));
          }
        }
      }
      input.rings.push_back(ring);
    }
    entry.rings = static_cast<uint32_t>(input.rings.size()) - entry.firstRing;
    host.ProcessMessages();
  }
  return input;
}

// Vertices a run of n grows to in `degree` passes.
std::size_t lineRunSize(std::size_t n, int degree) {
  for (int pass = 0; pass < degree; ++pass) {
    n = n >= 2 ? 2 * n - 2 : n;
  }
  return n;
}

// A closed ring of n + 1 points (n distinct), as poligony writes it.
std::size_t ringWrittenSize(std::size_t n, int degree) {
  return (n << degree) + 1;
}

// Whether poligony would smooth a closed ring of `closedPoints` points.
bool ringWithinLimit(std::size_t closedPoints, int degree) {
  return closedPoints + 2 <= MaxRunVertices && (closedPoints << degree) + 2 <= MaxRunVertices;
}

// Smooths a ring given by its points (closed: the last repeats the first) as
// smoothRing does for a shape's part: with the vertex before the closing one
// and the second one as context, cut off again afterwards.
TSmoothResult smoothClosedRing(TSmoothKernel& kernel, std::span<const GeoPoint> ring, int degree,
                               std::span<const TSmoothVertex>& written) {
  const std::size_t n = ring.size();
  if (!kernel.StartRun(n + 2)) {
    return srTooManyVertices;
  }
  kernel.AddVertex(ring[n - 2].X, ring[n - 2].Y);
  for (const GeoPoint& p : ring) {
    kernel.AddVertex(p.X, p.Y);
  }
  kernel.AddVertex(ring[1].X, ring[1].Y);
  if (kernel.SmoothRun(degree) != srOk) {
    return srTooManyVertices;
  }
  const auto trim = static_cast<std::size_t>(ringTrimCount(degree));
  const auto run = kernel.Run();
  written = run.subspan(trim - 1, run.size() - 2 * trim + 1);
  return srOk;
}

// Every arc smoothed once, into one array. An arc's points are the ones
// reading its 15-digit text back gives; where one of them is written in
// scientific notation (needsText), the shape goes through the text, which
// gives the same points. An arc smoothed again because it crossed (mended)
// keeps its new points apart.
struct SmoothedArcs {
  std::vector<GeoPoint> points;
  std::vector<std::size_t> starts;  // arc a is points[starts[a] .. starts[a + 1])
  std::vector<uint8_t> tooLarge;
  std::vector<uint8_t> needsText;
  std::vector<std::size_t> sizes;  // at most the room; less once a loop is cut
  std::vector<uint32_t> loopCuts;  // by arc
  // Where an arc still meets itself: a loop too large to be a corner's, or
  // one around the arc's node, which cutting would take off the node.
  std::vector<ArcCrossing> selfCrossings;
  // How far each arc's smoothing was stepped back (ArcMend), and the points
  // of the arcs it was: movedTo[a] - 1 indexes movedPoints.
  std::vector<uint8_t> mend;
  std::vector<uint32_t> movedTo;
  std::vector<std::vector<GeoPoint>> movedPoints;

  std::span<const GeoPoint> Arc(std::size_t a) const {
    if (movedTo[a] != 0) {
      return movedPoints[movedTo[a] - 1];
    }
    return {points.data() + starts[a], sizes[a]};
  }
};

// How an arc is smoothed. At the chosen degree, first; an arc that then crosses
// another one or itself is smoothed again from its graded points
// (GradeArcSpacing), then with one pass fewer each time, and at last kept
// as it is in the input, which crosses nothing the input does not.
int mendDegree(int degree, int mend) {
  return mend == 0 ? degree : std::max(degree - (mend - 1), 0);
}

int lastMend(int degree) {
  return degree + 1;
}

struct ArcScratch {
  std::vector<GeoPoint> input;
  std::vector<GeoPoint> graded;
  std::vector<GeoPoint> arc;
  CrossingFinder finder;
  RingContactFinder ringFinder;
  std::vector<SegmentMeeting> meetings;
};

struct ArcOutcome {
  bool tooLarge = false;
  bool needsText = false;
  int loopsCut = 0;
};

// Smooths arc a at the given mend into scratch.arc, as the output stores
// the points, and cuts the loops it makes at sharp corners there, so that
// both neighbours get the same repaired arc; scratch.meetings then holds
// where the arc still meets itself.
ArcOutcome smoothArc(const CoverageTopology& topology, std::size_t a, int degree, int mend,
                     TSmoothKernel& kernel, ArcScratch& scratch) {
  ArcOutcome outcome;
  const bool ring = topology.arcKinds[a] == CoverageArcKind::Ring;
  std::vector<GeoPoint>& input = scratch.input;
  input.clear();
  for (const uint32_t id : topology.Arc(a)) {
    input.push_back(topology.vertices[id]);
  }
  const int passes = mendDegree(degree, mend);
  if (mend > 0 && passes > 0) {
    GradeArcSpacing(input, ring, scratch.graded);
    std::swap(input, scratch.graded);
  }
  if (ring) {
    input.push_back(input.front());
  }
  std::vector<GeoPoint>& arc = scratch.arc;
  arc.clear();
  // Every point as the output will hold it, so that the crossings are
  // looked for where they will be; a coordinate that only the text can
  // give (scientific notation) sends the shape through the text.
  const auto store = [&](double x, double y) {
    GeoPoint p;
    if (!RoundTripCoordinate(x, p.X)) {
      p.X = StoredCoordinate(x);
      outcome.needsText = true;
    }
    if (!RoundTripCoordinate(y, p.Y)) {
      p.Y = StoredCoordinate(y);
      outcome.needsText = true;
    }
    arc.push_back(p);
  };
  if (passes == 0) {
    for (const GeoPoint& p : input) {
      store(p.X, p.Y);
    }
  } else {
    std::span<const TSmoothVertex> result;
    if (!ring) {
      if (!kernel.StartRun(input.size())) {
        outcome.tooLarge = true;
        return outcome;
      }
      for (const GeoPoint& p : input) {
        kernel.AddVertex(p.X, p.Y);
      }
      if (kernel.SmoothRun(passes) != srOk) {
        outcome.tooLarge = true;
        return outcome;
      }
      result = kernel.Run();
    } else if (smoothClosedRing(kernel, input, passes, result) != srOk) {
      outcome.tooLarge = true;
      return outcome;
    }
    for (const TSmoothVertex& v : result) {
      store(v.X, v.Y);
    }
  }
  scratch.meetings.clear();
  if (!ring) {
    outcome.loopsCut = CutArcLoops(arc, scratch.finder, scratch.meetings);
  } else {
    // A whole boundary is a ring: the polygon repair's own loop cut, then
    // what is left of its meetings.
    outcome.loopsCut = CutRingLoops(arc, scratch.ringFinder, maxRingLoopShare) ? 1 : 0;
    const std::span<const GeoPoint> closed(arc);
    scratch.finder.Find(std::span<const std::span<const GeoPoint>>(&closed, 1), true,
                        scratch.meetings);
  }
  return outcome;
}

void addSelfMeetings(std::size_t a, const std::vector<SegmentMeeting>& meetings,
                     std::vector<ArcCrossing>& out) {
  const auto id = static_cast<uint32_t>(a);
  for (const SegmentMeeting& m : meetings) {
    out.push_back({id, m.segmentA, id, m.segmentB});
  }
}

SmoothedArcs smoothArcs(const CoverageTopology& topology, int degree, int threads,
                        std::vector<std::unique_ptr<TSmoothKernel>>& kernels) {
  SmoothedArcs arcs;
  const std::size_t count = topology.ArcCount();
  arcs.starts.assign(count + 1, 0);
  arcs.tooLarge.assign(count, 0);
  arcs.needsText.assign(count, 0);
  arcs.sizes.assign(count, 0);
  arcs.mend.assign(count, 0);
  arcs.movedTo.assign(count, 0);
  arcs.loopCuts.assign(count, 0);
  for (std::size_t a = 0; a < count; ++a) {
    const std::size_t n = topology.Arc(a).size();
    const std::size_t size = topology.arcKinds[a] == CoverageArcKind::Line
                                 ? lineRunSize(n, degree)
                                 : ringWrittenSize(n, degree);
    arcs.starts[a + 1] = arcs.starts[a] + size;
  }
  arcs.points.resize(arcs.starts.back());
  std::vector<std::vector<ArcCrossing>> left(kernels.size());
  RunChunks(threads, count, 64, [&](std::size_t begin, std::size_t end, int worker) {
    const auto w = static_cast<std::size_t>(worker);
    TSmoothKernel& kernel = *kernels[w];
    ArcScratch scratch;
    for (std::size_t a = begin; a < end; ++a) {
      const ArcOutcome outcome = smoothArc(topology, a, degree, 0, kernel, scratch);
      if (outcome.tooLarge) {
        arcs.tooLarge[a] = 1;
        continue;
      }
      arcs.needsText[a] = outcome.needsText ? 1 : 0;
      const std::size_t room = arcs.starts[a + 1] - arcs.starts[a];
      arcs.sizes[a] = std::min(room, scratch.arc.size());
      std::copy_n(scratch.arc.begin(), arcs.sizes[a],
                  arcs.points.begin() + static_cast<std::ptrdiff_t>(arcs.starts[a]));
      arcs.loopCuts[a] = static_cast<uint32_t>(outcome.loopsCut);
      addSelfMeetings(a, scratch.meetings, left[w]);
    }
  });
  for (const auto& l : left) {
    arcs.selfCrossings.insert(arcs.selfCrossings.end(), l.begin(), l.end());
  }
  return arcs;
}

// One shape on its way to the output.
struct ShapeResult {
  std::unique_ptr<TGIS_Shape> shape;
  TSmoothResult status = srOk;
};

struct ShapeScratch {
  std::string text;
  std::vector<GeoPoint> ring;
  std::vector<GeoPoint> readBack;
  TGIS_ShapeBuilder builder;
};

// The ring rebuilt from its arcs, walked in its own direction; closed.
bool rebuildRing(const CoverageTopology& topology, const SmoothedArcs& arcs, std::size_t r,
                 std::vector<GeoPoint>& out) {
  out.clear();
  for (const CoveragePiece& piece : topology.RingPieces(r)) {
    if (arcs.tooLarge[piece.arc]) {
      return false;
    }
    const std::span<const GeoPoint> arc = arcs.Arc(piece.arc);
    // Consecutive pieces meet in their shared node, written once.
    const std::size_t skip = out.empty() ? 0 : 1;
    if (!piece.reversed) {
      out.insert(out.end(), arc.begin() + static_cast<std::ptrdiff_t>(skip), arc.end());
    } else {
      out.insert(out.end(), arc.rbegin() + static_cast<std::ptrdiff_t>(skip), arc.rend());
    }
  }
  return true;
}

// The rings of one shape in the input's order, each rebuilt from its arcs
// or (a ring of fewer than three distinct vertices) smoothed on its own,
// handed to `ring` as smoothed points; false once one is too large.
template <class RingSink>
bool smoothShapeRings(const CoverageInput& input, const CoverageTopology& topology,
                      const SmoothedArcs& arcs, int degree, const InputShape& entry,
                      TSmoothKernel& kernel, ShapeScratch& scratch, RingSink&& ring) {
  for (uint32_t i = 0; i < entry.rings; ++i) {
    const InputRing& in = input.rings[entry.firstRing + i];
    if (in.role == RingRole::Skipped) {
      continue;
    }
    if (in.role == RingRole::Topology) {
      // The limit of poligony for the ring as it stands, junctions included.
      std::size_t vertices = 0;
      bool text = false;
      for (const CoveragePiece& piece : topology.RingPieces(in.index)) {
        const std::size_t n = topology.Arc(piece.arc).size();
        vertices += topology.arcKinds[piece.arc] == CoverageArcKind::Line ? n - 1 : n;
        text = text || arcs.needsText[piece.arc] != 0;
      }
      if (!ringWithinLimit(vertices + 1, degree) ||
          !rebuildRing(topology, arcs, in.index, scratch.ring)) {
        return false;
      }
      // Arcs that need no text hold read-back coordinates already.
      ring(std::span<const GeoPoint>(scratch.ring), text, !text);
    } else {
      std::span<const TSmoothVertex> written;
      const std::span<const GeoPoint> own(input.alonePoints.data() + in.index, in.size);
      if (smoothClosedRing(kernel, own, degree, written) != srOk) {
        return false;
      }
      scratch.ring.clear();
      for (const TSmoothVertex& v : written) {
        scratch.ring.push_back({v.X, v.Y});
      }
      ring(std::span<const GeoPoint>(scratch.ring), false, false);
    }
  }
  return true;
}

// The shape the 15-digit text of its smoothed rings gives, built at once
// from the read-back coordinates, or through the text where one of them
// needs it (scientific notation) or there is no ring at all.
void buildShape(const CoverageInput& input, const CoverageTopology& topology,
                const SmoothedArcs& arcs, int degree, const InputShape& entry,
                TSmoothKernel& kernel, ShapeScratch& scratch, ShapeResult& result) {
  TGIS_ShapeBuilder& builder = scratch.builder;
  builder.Start(ShapeType::Polygon);
  bool direct = true;
  const bool fits =
      smoothShapeRings(input, topology, arcs, degree, entry, kernel, scratch,
                       [&](std::span<const GeoPoint> points, bool needsText, bool readBack) {
                         if (!direct) {
                           return;
                         }
                         if (readBack) {
                           builder.AddPart(points);
                           return;
                         }
                         scratch.readBack.resize(points.size());
                         for (std::size_t k = 0; k < points.size() && !needsText; ++k) {
                           needsText = !RoundTripCoordinate(points[k].X, scratch.readBack[k].X) ||
                                       !RoundTripCoordinate(points[k].Y, scratch.readBack[k].Y);
                         }
                         if (needsText) {
                           direct = false;
                           return;
                         }
                         builder.AddPart(scratch.readBack);
                       });
  if (!fits) {
    result.status = srTooManyVertices;
    return;
  }
  if (direct && builder.PartCount() > 0) {
    result.shape = builder.Build();
    return;
  }
  PolygonText polygon(scratch.text);
  smoothShapeRings(input, topology, arcs, degree, entry, kernel, scratch,
                   [&](std::span<const GeoPoint> points, bool, bool) { polygon.AddRing(points); });
  polygon.Finish();
  result.shape = CreateShapeFromWKT(scratch.text);
}

// Both neighbours of a crossing see it; it counts once.
void keepDistinct(std::vector<ArcCrossing>& crossings) {
  std::sort(crossings.begin(), crossings.end());
  crossings.erase(std::unique(crossings.begin(), crossings.end()), crossings.end());
}

// Whether arcs a and b (or arc a itself, when b == a) meet as the input has
// them: a crossing the input holds already is no smoothing's doing, and
// smoothing less would not mend it.
bool inputArcsMeet(const CoverageTopology& topology, uint32_t a, uint32_t b, CrossingFinder& finder,
                   std::vector<SegmentMeeting>& meetings) {
  std::vector<GeoPoint> first;
  std::vector<GeoPoint> second;
  const auto fill = [&](uint32_t arc, std::vector<GeoPoint>& out) {
    for (const uint32_t id : topology.Arc(arc)) {
      out.push_back(topology.vertices[id]);
    }
    if (topology.arcKinds[arc] == CoverageArcKind::Ring) {
      out.push_back(out.front());
    }
  };
  fill(a, first);
  meetings.clear();
  if (a == b) {
    const std::span<const GeoPoint> line(first);
    finder.Find(std::span<const std::span<const GeoPoint>>(&line, 1),
                topology.arcKinds[a] == CoverageArcKind::Ring, meetings);
    return !meetings.empty();
  }
  fill(b, second);
  return LinesMeetEachOther(first, second, finder, meetings);
}

// The arcs as the crossing search takes them: an arc too large to smooth
// is left out (empty).
void crossingsBetweenArcs(const SmoothedArcs& arcs, int threads,
                          const std::vector<uint8_t>* changed, std::vector<ArcCrossing>& out) {
  std::vector<std::span<const GeoPoint>> lines(arcs.tooLarge.size());
  for (std::size_t a = 0; a < lines.size(); ++a) {
    if (!arcs.tooLarge[a]) lines[a] = arcs.Arc(a);
  }
  FindCrossingsBetweenArcs(lines, threads, changed, out);
}

// Smooths again every arc that crosses another arc or itself where the
// input's arcs do not, each time a step further back (mendDegree), until no
// such crossing is left or the arcs are kept as the input has them. Both
// arcs of a crossing step back: which one the kernel pushed over is not
// known, and stepping back an arc that was fine costs only a little
// smoothness. Leaves in `crossings` the ones no step mends.
void mendCrossingArcs(const CoverageTopology& topology, int degree, int threads,
                      std::vector<std::unique_ptr<TSmoothKernel>>& kernels, SmoothedArcs& arcs,
                      std::vector<ArcCrossing>& crossings) {
  const int last = lastMend(degree);
  std::vector<ArcCrossing> left;
  std::vector<uint8_t> changed(topology.ArcCount(), 0);
  std::vector<std::pair<ArcCrossing, bool>> inputChecked;  // by the two arcs only
  CrossingFinder finder;
  std::vector<SegmentMeeting> meetings;
  const auto fromInput = [&](uint32_t a, uint32_t b) {
    const ArcCrossing key{a, 0, b, 0};
    const auto it = std::lower_bound(
        inputChecked.begin(), inputChecked.end(), key,
        [](const std::pair<ArcCrossing, bool>& e, const ArcCrossing& k) { return e.first < k; });
    if (it != inputChecked.end() && it->first == key) {
      return it->second;
    }
    const bool meet = inputArcsMeet(topology, a, b, finder, meetings);
    inputChecked.insert(it, {key, meet});
    return meet;
  };
  std::vector<uint32_t> toMend;
  std::vector<ArcScratch> scratch(kernels.size());
  std::vector<std::vector<GeoPoint>> fresh;
  std::vector<ArcOutcome> outcomes;
  std::vector<std::vector<SegmentMeeting>> freshMeetings;
  // Every round searches all arcs again, so a chain of arcs each crossing
  // the next only once that one was mended must not run on: past this many
  // rounds, what still crosses is counted as it stands.
  const int maxRounds = 4 * (last + 1);
  for (int round = 0;; ++round) {
    keepDistinct(crossings);
    toMend.clear();
    for (const ArcCrossing& c : crossings) {
      const bool stepA = arcs.mend[c.arcA] < last && !arcs.tooLarge[c.arcA];
      const bool stepB = arcs.mend[c.arcB] < last && !arcs.tooLarge[c.arcB];
      if ((!stepA && !stepB) || round == maxRounds || fromInput(c.arcA, c.arcB)) {
        left.push_back(c);
        continue;
      }
      if (stepA) toMend.push_back(c.arcA);
      if (stepB) toMend.push_back(c.arcB);
    }
    std::sort(toMend.begin(), toMend.end());
    toMend.erase(std::unique(toMend.begin(), toMend.end()), toMend.end());
    if (toMend.empty()) {
      break;
    }
    fresh.resize(toMend.size());
    outcomes.assign(toMend.size(), {});
    freshMeetings.resize(toMend.size());
    RunChunks(threads, toMend.size(), 1, [&](std::size_t begin, std::size_t end, int worker) {
      const auto w = static_cast<std::size_t>(worker);
      for (std::size_t i = begin; i < end; ++i) {
        const uint32_t a = toMend[i];
        outcomes[i] = smoothArc(topology, a, degree, arcs.mend[a] + 1, *kernels[w], scratch[w]);
        fresh[i] = scratch[w].arc;
        freshMeetings[i] = scratch[w].meetings;
      }
    });
    crossings.clear();
    for (std::size_t i = 0; i < toMend.size(); ++i) {
      const uint32_t a = toMend[i];
      if (outcomes[i].tooLarge) {
        // Grading made it too long to smooth: it stays as it was.
        arcs.mend[a] = static_cast<uint8_t>(last);
        continue;
      }
      ++arcs.mend[a];
      changed[a] = 1;
      arcs.needsText[a] = outcomes[i].needsText ? 1 : 0;
      arcs.loopCuts[a] = static_cast<uint32_t>(outcomes[i].loopsCut);
      if (arcs.movedTo[a] == 0) {
        arcs.movedPoints.emplace_back();
        arcs.movedTo[a] = static_cast<uint32_t>(arcs.movedPoints.size());
      }
      std::swap(arcs.movedPoints[arcs.movedTo[a] - 1], fresh[i]);
      addSelfMeetings(a, freshMeetings[i], crossings);
    }
    // Crossings left for good on an arc that changed are found again.
    std::erase_if(left, [&](const ArcCrossing& c) { return changed[c.arcA] || changed[c.arcB]; });
    crossingsBetweenArcs(arcs, threads, &changed, crossings);
    for (const uint32_t a : toMend) {
      changed[a] = 0;
    }
  }
  crossings = std::move(left);
  keepDistinct(crossings);
}

}  // namespace

CoverageReport poligonyCoverage(TSmoothingHost& host, int threads) {
  const int degree = host.SmoothingDegree();
  checkSmoothingDegree(degree);
  threads = std::max(threads, 1);

  const CoverageInput input = readInput(host);
  PrepareSmoothingOutput(host, SmoothingKind::Polygons);

  CoverageReport report;
  const CoverageTopology topology = BuildCoverageTopology(input.topologyRings, threads);
  report.arcs = topology.ArcCount();
  report.junctionsInserted = topology.junctionsInserted;
  report.verticesMerged = topology.verticesMerged;
  report.unmatchedPieces = topology.unmatchedPieces;

  // The calling thread's kernel lets the host breathe, as poligony's does.
  std::vector<std::unique_ptr<TSmoothKernel>> kernels;
  kernels.push_back(std::make_unique<TSmoothKernel>(host));
  for (int i = 1; i < threads; ++i) {
    kernels.push_back(std::make_unique<TSmoothKernel>());
    kernels.back()->CutSharpCorners(host.RepairPolygons());
  }
  SmoothedArcs arcs = smoothArcs(topology, degree, threads, kernels);
  std::vector<ArcCrossing> crossings = arcs.selfCrossings;
  crossingsBetweenArcs(arcs, threads, nullptr, crossings);
  mendCrossingArcs(topology, degree, threads, kernels, arcs, crossings);
  for (std::size_t a = 0; a < arcs.mend.size(); ++a) {
    report.arcLoopsCut += arcs.loopCuts[a];
    report.arcsMended += arcs.mend[a] != 0 ? 1U : 0U;
  }
  report.boundaryCrossings = crossings.size();

  // Shapes are made in batches on the workers and added here in order, so
  // that only one batch of results waits in memory.
  TGIS_LayerVector& output = host.OutputLayer();
  std::vector<ShapeScratch> scratch(static_cast<std::size_t>(threads));
  constexpr std::size_t batchShapes = 256;
  std::vector<ShapeResult> results;
  const std::size_t shapeCount = input.shapes.size();
  for (std::size_t batchStart = 0; batchStart < shapeCount; batchStart += batchShapes) {
    const std::size_t batchEnd = std::min(shapeCount, batchStart + batchShapes);
    results.clear();
    results.resize(batchEnd - batchStart);
    RunChunks(threads, batchEnd - batchStart, 16,
              [&](std::size_t begin, std::size_t end, int worker) {
                for (std::size_t i = begin; i < end; ++i) {
                  const InputShape& entry = input.shapes[batchStart + i];
                  if (entry.present) {
                    buildShape(input, topology, arcs, degree, entry,
                               *kernels[static_cast<std::size_t>(worker)],
                               scratch[static_cast<std::size_t>(worker)], results[i]);
                  }
                }
              });
    for (ShapeResult& result : results) {
      if (result.status != srOk) {
        StopAtVertexLimit(host);
        report.stoppedAtLimit = true;
        return report;
      }
      if (result.shape != nullptr) {
        output.AddShape(std::move(result.shape));
      }
      ShapeFinished(host, SmoothingKind::Polygons);
    }
  }
  return report;
}

}  // namespace curvista
