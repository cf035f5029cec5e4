#include "CoverageSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ChunkPool.h"
#include "CoordinateRoundTrip.h"
#include "CoverageArcHold.h"
#include "CoverageArcSmoothing.h"
#include "CoverageCrossings.h"
#include "CoverageShapeBatches.h"
#include "CoverageTopology.h"
#include "GisWKT.h"
#include "PrepareSmoothingOutput.h"
#include "SegmentContact.h"
#include "SequentialSmoothing.h"
#include "SmoothKernel.h"
#include "SmoothedText.h"
#include "StoredCoordinate.h"
#include "TGIS_ShapeBuilder.h"

namespace curvista {

namespace {

// How an input ring is smoothed. A ring IsSmoothedRing keeps has three
// vertices at least in its cycle, enough to bound something.
enum class RingRole : uint8_t {
  Skipped,   // refused by IsSmoothedRing: left out, as poligony does
  Topology,  // built from the coverage's arcs
};

struct InputRing {
  RingRole role = RingRole::Skipped;
  uint32_t index = 0;  // topology ring
};

struct InputShape {
  int32_t uid = 0;
  bool present = false;
  uint32_t firstRing = 0;  // into the ring table
  uint32_t rings = 0;
  int32_t ringsDropped = 0;  // DroppedRingCount
  // Z and M the output keeps: the input shape's, with Z and M kept.
  MeasureKind measures = MeasureKind::None;
  bool hasM = false;
};

// The whole input, as the coverage needs it.
struct CoverageInput {
  std::vector<InputShape> shapes;  // by uid - 1
  std::vector<InputRing> rings;
  CoverageRings topologyRings;
};

// A ring as a cycle: without its closing repeat and without a vertex equal
// to the one before it. An unclosed ring is taken as closed. measures, when
// given, gets the Z and M of each vertex's first copy.
void ringCycle(const TGIS_Shape& shape, int32_t part, std::vector<GeoPoint>& cycle,
               std::vector<GeoMeasure>* measures) {
  cycle.clear();
  if (measures != nullptr) {
    measures->clear();
  }
  const int32_t n = shape.GetPartSize(part);
  for (int32_t i = 0; i < n; ++i) {
    const GeoPoint p = shape.GetPoint(part, i);
    if (cycle.empty() || !(cycle.back() == p)) {
      cycle.push_back(p);
      if (measures != nullptr) {
        measures->push_back(shape.GetMeasure(part, i));
      }
    }
  }
  while (cycle.size() > 1 && cycle.back() == cycle.front()) {
    cycle.pop_back();
    if (measures != nullptr) {
      measures->pop_back();
    }
  }
}

CoverageInput readInput(const SmoothingCall& call) {
  TGIS_LayerVector& layer = call.Input;
  SmoothingHost& host = call.Host;
  CoverageInput input;
  const int32_t last = layer.GetLastUid();
  input.shapes.resize(static_cast<std::size_t>(std::max(last, 0)));
  std::vector<GeoPoint> cycle;
  std::vector<GeoMeasure> measures;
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
    const bool measured = call.Settings.KeepMeasures && shape->Measures() != MeasureKind::None;
    if (measured) {
      entry.measures = shape->Measures();
      entry.hasM = shape->HasM();
    }
    const int32_t parts = shape->GetNumParts();
    for (int32_t part = 0; part < parts; ++part) {
      InputRing ring;
      if (IsSmoothedRing(*shape, part)) {
        ringCycle(*shape, part, cycle, measured ? &measures : nullptr);
        ring.role = RingRole::Topology;
        ring.index = static_cast<uint32_t>(input.topologyRings.RingCount());
        input.topologyRings.AddRing(cycle, measured ? std::span<const GeoMeasure>(measures)
                                                    : std::span<const GeoMeasure>());
      }
      input.rings.push_back(ring);
    }
    entry.rings = static_cast<uint32_t>(input.rings.size()) - entry.firstRing;
    entry.ringsDropped = DroppedRingCount(*shape);
    host.ProcessMessages();
  }
  return input;
}

// Whether poligony would smooth a closed ring of `closedPoints` points.
bool ringWithinLimit(std::size_t closedPoints, int degree) {
  return closedPoints + 2 <= MaxRunVertices && (closedPoints << degree) + 2 <= MaxRunVertices;
}

struct ShapeScratch {
  std::string text;
  std::vector<GeoPoint> ring;
  std::vector<GeoPoint> readBack;
  std::vector<GeoPoint> stored;
  TGIS_ShapeBuilder builder;
  std::vector<uint32_t> rebuilt;  // the topology rings handed on, in order
  std::vector<GeoMeasure> ringMeasures;
  std::vector<GeoMeasure> measures;
};

// Whether a rebuilt ring, in the coordinates the output stores, bounds
// nothing: fewer than three vertices in its cycle, or all on one line (a
// triangle a unit in the last place across, folded flat), which only runs
// there and back. Neither can be a ring of valid geometry.
bool boundsNothing(std::span<const GeoPoint> ring) {
  if (!RingBoundsSomething(ring)) return true;
  const GeoPoint a = ring.front();
  const auto b = std::find_if(ring.begin(), ring.end(), [&](GeoPoint p) { return !(p == a); });
  return std::all_of(b, ring.end(), [&](GeoPoint p) { return ExactOrientation(a, *b, p) == 0; });
}

// The rings of one shape in the input's order, each rebuilt from its arcs,
// handed to `ring` as smoothed points; false once one is too large. A ring
// whose stored coordinates bound nothing (a triangle a unit in the last
// place across, folded flat) is left out and counted in `collapsed`.
template <class RingSink>
bool smoothShapeRings(const CoverageInput& input, const CoverageTopology& topology,
                      const SmoothedArcs& arcs, int degree, const InputShape& entry,
                      ShapeScratch& scratch, int32_t& collapsed, RingSink&& ring) {
  collapsed = 0;
  scratch.rebuilt.clear();
  for (uint32_t i = 0; i < entry.rings; ++i) {
    const InputRing& in = input.rings[entry.firstRing + i];
    if (in.role == RingRole::Skipped) {
      continue;
    }
    // The limit of poligony for the ring as it stands, junctions included.
    std::size_t vertices = 0;
    bool text = false;
    for (const CoveragePiece& piece : topology.RingPieces(in.index)) {
      const std::size_t n = topology.Arc(piece.Arc).size();
      vertices += topology.ArcKinds[piece.Arc] == CoverageArcKind::Line ? n - 1 : n;
      text = text || arcs.NeedsText[piece.Arc] != 0;
    }
    if (!ringWithinLimit(vertices + 1, degree) ||
        !RebuildFromArcs(topology, arcs, in.index, scratch.ring)) {
      return false;
    }
    // Arcs that need no text hold read-back coordinates already.
    if (text) {
      scratch.stored.clear();
      for (const GeoPoint& p : scratch.ring) {
        scratch.stored.push_back({StoredCoordinate(p.X), StoredCoordinate(p.Y)});
      }
    }
    if (boundsNothing(text ? scratch.stored : scratch.ring)) {
      ++collapsed;
      continue;
    }
    scratch.rebuilt.push_back(in.index);
    ring(std::span<const GeoPoint>(scratch.ring), text, !text);
  }
  return true;
}

// The Z and M of a built shape's rings, each from its arcs, so that every
// neighbour along a shared boundary gets the same.
void addMeasures(const CoverageTopology& topology, const SmoothedArcs& arcs,
                 const InputShape& entry, ShapeScratch& scratch, TGIS_Shape& shape) {
  scratch.measures.clear();
  for (const uint32_t r : scratch.rebuilt) {
    RebuildMeasuresFromArcs(topology, arcs, r, scratch.ringMeasures);
    scratch.measures.insert(scratch.measures.end(), scratch.ringMeasures.begin(),
                            scratch.ringMeasures.end());
  }
  SetCoverageMeasures(shape, entry.measures, entry.hasM, scratch.measures);
}

// The shape the 15-digit text of its smoothed rings gives, built at once
// from the read-back coordinates, or through the text where one of them
// needs it (scientific notation) or there is no ring at all.
void buildShape(const CoverageInput& input, const CoverageTopology& topology,
                const SmoothedArcs& arcs, int degree, const InputShape& entry,
                ShapeScratch& scratch, CoverageShapeResult& result) {
  TGIS_ShapeBuilder& builder = scratch.builder;
  builder.Start(ShapeType::Polygon);
  bool direct = true;
  int32_t collapsed = 0;
  const bool fits = smoothShapeRings(
      input, topology, arcs, degree, entry, scratch, collapsed,
      [&](std::span<const GeoPoint> points, bool needsText, bool readBack) {
        if (!direct) {
          return;
        }
        direct = AddReadBackPart(builder, scratch.readBack, points, needsText, readBack);
      });
  if (!fits) {
    result.Status = srTooManyVertices;
    return;
  }
  result.Repair.RingsDropped += collapsed;
  for (uint32_t i = 0; i < entry.rings; ++i) {
    const InputRing& in = input.rings[entry.firstRing + i];
    if (in.role == RingRole::Skipped) continue;
    AddArcHolds(topology, arcs, in.index, result.Repair);
    AddSteppedBackArcs(topology, arcs, in.index, result.Repair);
  }
  if (direct && builder.PartCount() > 0) {
    result.Shape = builder.Build();
  } else {
    PolygonText polygon(scratch.text);
    smoothShapeRings(
        input, topology, arcs, degree, entry, scratch, collapsed,  // the same rings
        [&](std::span<const GeoPoint> points, bool, bool) { polygon.AddRing(points); });
    polygon.Finish();
    result.Shape = CreateShapeFromWKT(scratch.text);
  }
  if (entry.measures != MeasureKind::None && result.Shape != nullptr &&
      result.Shape->GetNumPoints() > 0) {
    addMeasures(topology, arcs, entry, scratch, *result.Shape);
  }
}

}  // namespace

SmoothingResult SmoothPolygonCoverage(const SmoothingCall& call) {
  SmoothingHost& host = call.Host;
  const int degree = call.Settings.Degree;
  int threads = call.Settings.Threads;
  CheckSmoothingDegree(degree);
  threads = std::max(threads, 1);

  const CoverageInput input = readInput(call);
  PrepareSmoothingOutput(call, SmoothingKind::Polygons);

  SmoothingResult report;
  const CoverageTopology topology = BuildCoverageTopology(input.topologyRings, threads);

  std::vector<std::unique_ptr<SmoothKernel>> kernels =
      MakeCoverageKernels(host, call.Settings.RepairPolygons, threads);
  std::vector<ArcCrossing> crossings;
  const SmoothedArcs arcs = SmoothCoverageArcs(topology, degree, threads, kernels, {}, crossings,
                                               call.Settings.MaxDeviation);
  AddCoverageFigures(topology, arcs, crossings, report);
  AddHeldArcs(arcs, report);

  std::vector<ShapeScratch> scratch(static_cast<std::size_t>(threads));
  const int32_t stoppedAt = AddCoverageShapes(
      call, SmoothingKind::Polygons, input.shapes.size(), threads,
      [&](std::size_t i, int worker, CoverageShapeResult& result) {
        if (input.shapes[i].present) {
          result.Repair.RingsDropped = input.shapes[i].ringsDropped;
          const auto w = static_cast<std::size_t>(worker);
          buildShape(input, topology, arcs, degree, input.shapes[i], scratch[w], result);
        }
      });
  if (stoppedAt != 0) {
    report.Status = srTooManyVertices;
    report.LimitUid = stoppedAt;
  }
  return report;
}

}  // namespace curvista
