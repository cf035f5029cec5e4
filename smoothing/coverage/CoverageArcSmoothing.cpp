#include "CoverageArcSmoothing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "ChunkPool.h"
#include "CoordinateRoundTrip.h"
#include "CoverageArcHold.h"
#include "CoverageArcSpacing.h"
#include "MeasureSmoothing.h"
#include "RingContactFinder.h"
#include "RingLoopCut.h"
#include "SmoothedText.h"
#include "StoredCoordinate.h"

namespace curvista {

namespace {

// The share of a whole boundary's area a loop cut may drop, as the polygon
// repair allows: a ring pinched across its middle is not a corner's loop.
constexpr double maxRingLoopShare = 0.01;

bool splitsLast(const std::vector<uint8_t>& lastKept, std::size_t a) {
  return lastKept.empty() || lastKept[a] == 0;
}

// Vertices a run of n grows to in `degree` passes: 2n - 2 each, or 2n - 1
// with its last segment split.
std::size_t runSize(std::size_t n, int degree, bool splitLast) {
  for (int pass = 0; pass < degree; ++pass) {
    n = n >= 2 ? 2 * n - (splitLast ? 1 : 2) : n;
  }
  return n;
}

// A closed ring of n + 1 points (n distinct), as poligony writes it.
std::size_t ringWrittenSize(std::size_t n, int degree) {
  return (n << degree) + 1;
}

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
  // The same for Z and M, where the topology has them; before the loop
  // cut, the arc's points as stored.
  std::vector<GeoMeasure> inputMeasures;
  std::vector<GeoMeasure> gradedMeasures;
  std::vector<GeoMeasure> arcMeasures;
  std::vector<GeoPoint> uncut;
  std::vector<GeoMeasure> uncutMeasures;
  CrossingFinder finder;
  RingContactFinder ringFinder;
  std::vector<SegmentMeeting> meetings;
};

struct ArcOutcome {
  bool tooLarge = false;
  bool needsText = false;
  int loopsCut = 0;
};

// A closed ring smoothed as the polygon procedure smooths a shape's ring
// (SmoothClosedRing), with its Z and M when `measures` holds them.
SmoothResult smoothClosedRing(SmoothKernel& kernel, std::span<const GeoPoint> ring,
                              std::span<const GeoMeasure> measures, int degree,
                              std::span<const TSmoothVertex>& written,
                              std::span<const SmoothMeasure>& writtenMeasures) {
  const std::size_t n = ring.size();
  const bool measured = !measures.empty();
  if (!(measured ? kernel.StartRunWithMeasures(n + 2) : kernel.StartRun(n + 2))) {
    return srTooManyVertices;
  }
  const auto add = [&](std::size_t k) {
    if (measured) {
      kernel.AddVertexWithMeasures(ring[k].X, ring[k].Y, measures[k].Z, measures[k].M);
    } else {
      kernel.AddVertex(ring[k].X, ring[k].Y);
    }
  };
  add(n - 2);
  for (std::size_t k = 0; k < n; ++k) {
    add(k);
  }
  add(1);
  if (kernel.SmoothRun(degree) != srOk) {
    return srTooManyVertices;
  }
  const auto trim = static_cast<std::size_t>(RingTrimCount(degree));
  const auto run = kernel.Run();
  written = run.subspan(trim - 1, run.size() - 2 * trim + 1);
  writtenMeasures = measured ? kernel.Measures().subspan(trim - 1, written.size())
                             : std::span<const SmoothMeasure>();
  return srOk;
}

// The first no-data M among the arc's input vertices (NaN: none).
double arcNoData(std::span<const GeoMeasure> measures) {
  for (const GeoMeasure& m : measures) {
    if (IsNoDataMeasure(m.M)) {
      return m.M;
    }
  }
  return std::nan("");
}

// Smooths arc a at the given mend into scratch.Arc, as the output stores
// the points, and cuts the loops it makes at sharp corners there, so that
// both neighbours get the same repaired arc; scratch.meetings then holds
// where the arc still meets itself.
ArcOutcome smoothArc(const CoverageTopology& topology, std::size_t a, int degree, int mend,
                     bool splitLast, SmoothKernel& kernel, ArcScratch& scratch) {
  ArcOutcome outcome;
  const bool ring = topology.ArcKinds[a] == CoverageArcKind::Ring;
  const bool measured = !topology.VertexMeasures.empty();
  std::vector<GeoPoint>& input = scratch.input;
  std::vector<GeoMeasure>& inputMeasures = scratch.inputMeasures;
  input.clear();
  inputMeasures.clear();
  for (const uint32_t id : topology.Arc(a)) {
    input.push_back(topology.Vertices[id]);
  }
  double noData = std::nan("");
  if (measured) {
    // A no-data M runs as NaN, which every weighted sum passes on: what it
    // touches gets no data, measured vertices are smoothed among
    // themselves. At the end NaN becomes the arc's first no-data value.
    for (const uint32_t id : topology.Arc(a)) {
      inputMeasures.push_back(topology.VertexMeasures[id]);
    }
    noData = arcNoData(inputMeasures);
    for (GeoMeasure& m : inputMeasures) {
      m.M = IsNoDataMeasure(m.M) ? std::nan("") : m.M;
    }
  }
  const int passes = mendDegree(degree, mend);
  if (mend > 0 && passes > 0) {
    if (measured) {
      GradeArcSpacing(input, inputMeasures, ring, scratch.graded, scratch.gradedMeasures);
      std::swap(inputMeasures, scratch.gradedMeasures);
    } else {
      GradeArcSpacing(input, ring, scratch.graded);
    }
    std::swap(input, scratch.graded);
  }
  if (ring) {
    input.push_back(input.front());
    if (measured) {
      inputMeasures.push_back(inputMeasures.front());
    }
  }
  std::vector<GeoMeasure>& arcMeasures = scratch.arcMeasures;
  arcMeasures.clear();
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
    arcMeasures.assign(inputMeasures.begin(), inputMeasures.end());
  } else {
    std::span<const TSmoothVertex> result;
    std::span<const SmoothMeasure> resultMeasures;
    if (!ring) {
      if (!(measured ? kernel.StartRunWithMeasures(input.size()) : kernel.StartRun(input.size()))) {
        outcome.tooLarge = true;
        return outcome;
      }
      for (std::size_t k = 0; k < input.size(); ++k) {
        if (measured) {
          kernel.AddVertexWithMeasures(input[k].X, input[k].Y, inputMeasures[k].Z,
                                       inputMeasures[k].M);
        } else {
          kernel.AddVertex(input[k].X, input[k].Y);
        }
      }
      kernel.SplitLastSegment(splitLast);
      if (kernel.SmoothRun(passes) != srOk) {
        outcome.tooLarge = true;
        return outcome;
      }
      result = kernel.Run();
      resultMeasures = kernel.Measures();
    } else if (smoothClosedRing(kernel, input, inputMeasures, passes, result, resultMeasures) !=
               srOk) {
      outcome.tooLarge = true;
      return outcome;
    }
    for (const TSmoothVertex& v : result) {
      store(v.X, v.Y);
    }
    for (const SmoothMeasure& m : resultMeasures) {
      arcMeasures.push_back({m.Z, m.M});
    }
  }
  // What the loop cut starts from, to tell whether it cut anything and to
  // carry the Z and M over to what it left.
  if (measured || ring) {
    scratch.uncut = arc;
  }
  scratch.meetings.clear();
  if (!ring) {
    outcome.loopsCut = CutArcLoops(arc, scratch.finder, scratch.meetings);
  } else {
    // A whole boundary is a ring: the polygon repair's own loop cut. It
    // says whether the ring now touches itself nowhere (as it may have all
    // along); a meeting is a contact too, so only a ring that still has
    // contacts has meetings to look for.
    const bool simple = CutRingLoops(arc, scratch.ringFinder, maxRingLoopShare);
    outcome.loopsCut = simple && arc != scratch.uncut ? 1 : 0;
    if (!simple) {
      const std::span<const GeoPoint> closed(arc);
      scratch.finder.Find(std::span<const std::span<const GeoPoint>>(&closed, 1), true,
                          scratch.meetings);
    }
  }
  if (measured) {
    if (arc != scratch.uncut) {
      // The cut left some points out and put crossing points in.
      std::swap(scratch.uncutMeasures, arcMeasures);
      MeasuresAlongResult(scratch.uncut, scratch.uncutMeasures, ring, arc, arcMeasures);
    }
    if (!std::isnan(noData)) {
      for (GeoMeasure& m : arcMeasures) {
        m.M = std::isnan(m.M) ? noData : m.M;
      }
    }
    // A whole boundary's closing point is its first, in Z and M too.
    if (ring && !arcMeasures.empty()) {
      arcMeasures.back() = arcMeasures.front();
    }
  }
  return outcome;
}

void addSelfMeetings(std::size_t a, const std::vector<SegmentMeeting>& meetings,
                     std::vector<ArcCrossing>& out) {
  const auto id = static_cast<uint32_t>(a);
  for (const SegmentMeeting& m : meetings) {
    out.push_back({id, m.SegmentA, id, m.SegmentB});
  }
}

SmoothedArcs smoothArcs(const CoverageTopology& topology, int degree, int threads,
                        std::vector<std::unique_ptr<SmoothKernel>>& kernels,
                        const std::vector<uint8_t>& lastKept) {
  SmoothedArcs arcs;
  const std::size_t count = topology.ArcCount();
  arcs.Starts.assign(count + 1, 0);
  arcs.TooLarge.assign(count, 0);
  arcs.NeedsText.assign(count, 0);
  arcs.Sizes.assign(count, 0);
  arcs.Mend.assign(count, 0);
  arcs.MovedTo.assign(count, 0);
  arcs.LoopCuts.assign(count, 0);
  for (std::size_t a = 0; a < count; ++a) {
    const std::size_t n = topology.Arc(a).size();
    const std::size_t size = topology.ArcKinds[a] == CoverageArcKind::Line
                                 ? runSize(n, degree, splitsLast(lastKept, a))
                                 : ringWrittenSize(n, degree);
    arcs.Starts[a + 1] = arcs.Starts[a] + size;
  }
  arcs.Points.resize(arcs.Starts.back());
  const bool measured = !topology.VertexMeasures.empty();
  if (measured) {
    arcs.Measures.resize(arcs.Starts.back());
  }
  std::vector<std::vector<ArcCrossing>> left(kernels.size());
  RunChunks(threads, count, 64, [&](std::size_t begin, std::size_t end, int worker) {
    const auto w = static_cast<std::size_t>(worker);
    SmoothKernel& kernel = *kernels[w];
    ArcScratch scratch;
    for (std::size_t a = begin; a < end; ++a) {
      const ArcOutcome outcome =
          smoothArc(topology, a, degree, 0, splitsLast(lastKept, a), kernel, scratch);
      if (outcome.tooLarge) {
        arcs.TooLarge[a] = 1;
        continue;
      }
      arcs.NeedsText[a] = outcome.needsText ? 1 : 0;
      const std::size_t room = arcs.Starts[a + 1] - arcs.Starts[a];
      arcs.Sizes[a] = std::min(room, scratch.arc.size());
      std::copy_n(scratch.arc.begin(), arcs.Sizes[a],
                  arcs.Points.begin() + static_cast<std::ptrdiff_t>(arcs.Starts[a]));
      if (measured) {
        std::copy_n(scratch.arcMeasures.begin(), arcs.Sizes[a],
                    arcs.Measures.begin() + static_cast<std::ptrdiff_t>(arcs.Starts[a]));
      }
      arcs.LoopCuts[a] = static_cast<uint32_t>(outcome.loopsCut);
      addSelfMeetings(a, scratch.meetings, left[w]);
    }
  });
  for (const auto& l : left) {
    arcs.SelfCrossings.insert(arcs.SelfCrossings.end(), l.begin(), l.end());
  }
  return arcs;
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
      out.push_back(topology.Vertices[id]);
    }
    if (topology.ArcKinds[arc] == CoverageArcKind::Ring) {
      out.push_back(out.front());
    }
  };
  fill(a, first);
  meetings.clear();
  if (a == b) {
    const std::span<const GeoPoint> line(first);
    finder.Find(std::span<const std::span<const GeoPoint>>(&line, 1),
                topology.ArcKinds[a] == CoverageArcKind::Ring, meetings);
    return !meetings.empty();
  }
  fill(b, second);
  return LinesMeetEachOther(first, second, finder, meetings);
}

// The arcs as the crossing search takes them: an arc too large to smooth
// is left out (empty).
void crossingsBetweenArcs(const SmoothedArcs& arcs, int threads,
                          const std::vector<uint8_t>* changed, std::vector<ArcCrossing>& out) {
  std::vector<std::span<const GeoPoint>> lines(arcs.TooLarge.size());
  for (std::size_t a = 0; a < lines.size(); ++a) {
    if (!arcs.TooLarge[a]) lines[a] = arcs.Arc(a);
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
                      std::vector<std::unique_ptr<SmoothKernel>>& kernels,
                      const std::vector<uint8_t>& lastKept, SmoothedArcs& arcs,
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
  std::vector<std::vector<GeoMeasure>> freshMeasures;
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
      const bool stepA = arcs.Mend[c.ArcA] < last && !arcs.TooLarge[c.ArcA];
      const bool stepB = arcs.Mend[c.ArcB] < last && !arcs.TooLarge[c.ArcB];
      if ((!stepA && !stepB) || round == maxRounds || fromInput(c.ArcA, c.ArcB)) {
        left.push_back(c);
        continue;
      }
      if (stepA) toMend.push_back(c.ArcA);
      if (stepB) toMend.push_back(c.ArcB);
    }
    std::sort(toMend.begin(), toMend.end());
    toMend.erase(std::unique(toMend.begin(), toMend.end()), toMend.end());
    if (toMend.empty()) {
      break;
    }
    fresh.resize(toMend.size());
    freshMeasures.resize(toMend.size());
    outcomes.assign(toMend.size(), {});
    freshMeetings.resize(toMend.size());
    RunChunks(threads, toMend.size(), 1, [&](std::size_t begin, std::size_t end, int worker) {
      const auto w = static_cast<std::size_t>(worker);
      for (std::size_t i = begin; i < end; ++i) {
        const uint32_t a = toMend[i];
        outcomes[i] = smoothArc(topology, a, degree, arcs.Mend[a] + 1, splitsLast(lastKept, a),
                                *kernels[w], scratch[w]);
        fresh[i] = scratch[w].arc;
        freshMeasures[i] = scratch[w].arcMeasures;
        freshMeetings[i] = scratch[w].meetings;
      }
    });
    crossings.clear();
    for (std::size_t i = 0; i < toMend.size(); ++i) {
      const uint32_t a = toMend[i];
      if (outcomes[i].tooLarge) {
        // Grading made it too long to smooth: it stays as it was.
        arcs.Mend[a] = static_cast<uint8_t>(last);
        continue;
      }
      ++arcs.Mend[a];
      changed[a] = 1;
      arcs.NeedsText[a] = outcomes[i].needsText ? 1 : 0;
      arcs.LoopCuts[a] = static_cast<uint32_t>(outcomes[i].loopsCut);
      if (arcs.MovedTo[a] == 0) {
        arcs.MovedPoints.emplace_back();
        arcs.MovedMeasures.emplace_back();
        arcs.MovedTo[a] = static_cast<uint32_t>(arcs.MovedPoints.size());
      }
      std::swap(arcs.MovedPoints[arcs.MovedTo[a] - 1], fresh[i]);
      std::swap(arcs.MovedMeasures[arcs.MovedTo[a] - 1], freshMeasures[i]);
      addSelfMeetings(a, freshMeetings[i], crossings);
    }
    // Crossings left for good on an arc that changed are found again.
    std::erase_if(left, [&](const ArcCrossing& c) { return changed[c.ArcA] || changed[c.ArcB]; });
    crossingsBetweenArcs(arcs, threads, &changed, crossings);
    for (const uint32_t a : toMend) {
      changed[a] = 0;
    }
  }
  crossings = std::move(left);
  keepDistinct(crossings);
}

}  // namespace

std::vector<std::unique_ptr<SmoothKernel>> MakeCoverageKernels(SmoothingHost& host,
                                                               bool preventNeedles, int threads) {
  std::vector<std::unique_ptr<SmoothKernel>> kernels;
  kernels.push_back(std::make_unique<SmoothKernel>(host));
  for (int i = 1; i < threads; ++i) {
    kernels.push_back(std::make_unique<SmoothKernel>());
  }
  for (const auto& kernel : kernels) {
    kernel->PreventNeedles(preventNeedles);
  }
  return kernels;
}

void AddSteppedBackArcs(const CoverageTopology& topology, const SmoothedArcs& arcs, std::size_t r,
                        PolygonRepairResult& repair) {
  for (const CoveragePiece& piece : topology.RingPieces(r))
    repair.ArcsSteppedBack += arcs.Mend[piece.Arc] != 0 ? 1 : 0;
}

void AddCoverageFigures(const CoverageTopology& topology, const SmoothedArcs& arcs,
                        const std::vector<ArcCrossing>& crossings, SmoothingResult& result) {
  result.Arcs = topology.ArcCount();
  result.JunctionsInserted = topology.JunctionsInserted;
  result.VerticesMerged = topology.VerticesMerged;
  result.UnmatchedPieces = topology.UnmatchedPieces;
  for (std::size_t a = 0; a < arcs.Mend.size(); ++a) {
    result.ArcLoopsCut += arcs.LoopCuts[a];
    result.ArcsMended += arcs.Mend[a] != 0 ? 1U : 0U;
  }
  result.BoundaryCrossings = crossings.size();
  result.MeasuresDisagreeing = topology.MeasuresDisagreeing;
}

void HeldArcMeasures(std::span<const GeoPoint> arc, std::span<const GeoMeasure> measures, bool ring,
                     std::span<const GeoPoint> held, std::vector<GeoMeasure>& out) {
  const double noData = arcNoData(measures);
  std::vector<GeoMeasure> run(measures.begin(), measures.end());
  for (GeoMeasure& m : run) {
    m.M = IsNoDataMeasure(m.M) ? std::nan("") : m.M;
  }
  MeasuresAlongResult(arc, run, ring, held, out);
  for (GeoMeasure& m : out) {
    m.M = std::isnan(m.M) && !std::isnan(noData) ? noData : m.M;
  }
  if (ring && !out.empty()) {
    out.back() = out.front();
  }
}

void SetCoverageMeasures(TGIS_Shape& shape, MeasureKind kind, bool hasM,
                         std::span<const GeoMeasure> measures) {
  if (measures.size() != static_cast<std::size_t>(shape.GetNumPoints())) {
    throw std::logic_error("coverage: not one Z and M per smoothed point");
  }
  shape.SetMeasures(kind, measures, hasM);
}

std::size_t LineRunSize(std::size_t n, int degree) {
  return runSize(n, degree, false);
}

SmoothResult SmoothClosedRing(SmoothKernel& kernel, std::span<const GeoPoint> ring, int degree,
                              std::span<const TSmoothVertex>& written) {
  std::span<const SmoothMeasure> none;
  return smoothClosedRing(kernel, ring, {}, degree, written, none);
}

SmoothedArcs SmoothCoverageArcs(const CoverageTopology& topology, int degree, int threads,
                                std::vector<std::unique_ptr<SmoothKernel>>& kernels,
                                const std::vector<uint8_t>& lastKept,
                                std::vector<ArcCrossing>& crossings, double maxDeviation) {
  SmoothedArcs arcs = smoothArcs(topology, degree, threads, kernels, lastKept);
  crossings = arcs.SelfCrossings;
  crossingsBetweenArcs(arcs, threads, nullptr, crossings);
  mendCrossingArcs(topology, degree, threads, kernels, lastKept, arcs, crossings);
  // Last: a stretch held steps back toward the input, which the mending's
  // evened spacing need not.
  if (maxDeviation > 0.0)
    HoldArcsToBound(
        topology, degree, maxDeviation, threads, kernels,
        [&lastKept](std::size_t a) { return splitsLast(lastKept, a); }, arcs);
  return arcs;
}

bool RebuildFromArcs(const CoverageTopology& topology, const SmoothedArcs& arcs, std::size_t r,
                     std::vector<GeoPoint>& out) {
  out.clear();
  for (const CoveragePiece& piece : topology.RingPieces(r)) {
    if (arcs.TooLarge[piece.Arc]) {
      return false;
    }
    const std::span<const GeoPoint> arc = arcs.Arc(piece.Arc);
    // Consecutive pieces meet in their shared node, written once.
    const std::size_t skip = out.empty() ? 0 : 1;
    if (!piece.Reversed) {
      out.insert(out.end(), arc.begin() + static_cast<std::ptrdiff_t>(skip), arc.end());
    } else {
      out.insert(out.end(), arc.rbegin() + static_cast<std::ptrdiff_t>(skip), arc.rend());
    }
  }
  return true;
}

void RebuildMeasuresFromArcs(const CoverageTopology& topology, const SmoothedArcs& arcs,
                             std::size_t r, std::vector<GeoMeasure>& out) {
  out.clear();
  for (const CoveragePiece& piece : topology.RingPieces(r)) {
    const std::span<const GeoMeasure> arc = arcs.ArcMeasures(piece.Arc);
    // As RebuildFromArcs: the shared node once.
    const std::size_t skip = out.empty() ? 0 : 1;
    if (!piece.Reversed) {
      out.insert(out.end(), arc.begin() + static_cast<std::ptrdiff_t>(skip), arc.end());
    } else {
      out.insert(out.end(), arc.rbegin() + static_cast<std::ptrdiff_t>(skip), arc.rend());
    }
  }
}

bool AddReadBackPart(TGIS_ShapeBuilder& builder, std::vector<GeoPoint>& readBack,
                     std::span<const GeoPoint> points, bool needsText, bool alreadyReadBack) {
  if (alreadyReadBack) {
    builder.AddPart(points);
    return true;
  }
  readBack.resize(points.size());
  for (std::size_t k = 0; k < points.size() && !needsText; ++k) {
    needsText = !RoundTripCoordinate(points[k].X, readBack[k].X) ||
                !RoundTripCoordinate(points[k].Y, readBack[k].Y);
  }
  if (needsText) return false;
  builder.AddPart(readBack);
  return true;
}

}  // namespace curvista
