#include "LineCoverage.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoordinateRoundTrip.h"
#include "CoverageArcHold.h"
#include "CoverageArcSmoothing.h"
#include "CoverageShapeBatches.h"
#include "CoverageTopology.h"
#include "GisWKT.h"
#include "MeasureSmoothing.h"
#include "PrepareSmoothingOutput.h"
#include "SmoothKernel.h"
#include "SmoothedText.h"
#include "TGIS_ShapeBuilder.h"

namespace curvista {

namespace {

// How an input part is smoothed.
enum class PartRole : uint8_t {
  Skipped,   // no points: nothing to write
  Topology,  // built from the network's arcs
  Alone,     // one distinct point only: smoothed as linie does, which leaves it
};

struct InputPart {
  PartRole role = PartRole::Skipped;
  uint32_t index = 0;  // topology line, or first point in the alone parts' points
  uint32_t size = 0;   // points of an alone part
};

struct InputShape {
  bool present = false;
  uint32_t firstPart = 0;
  uint32_t parts = 0;
  // Z and M the output keeps: the input shape's, with Z and M kept.
  MeasureKind measures = MeasureKind::None;
  bool hasM = false;
};

// The whole input, as the network needs it.
struct LineInput {
  std::vector<InputShape> shapes;  // by uid - 1
  std::vector<InputPart> parts;
  CoverageRings lines;
  std::vector<GeoPoint> alonePoints;
  std::vector<GeoMeasure> aloneMeasures;  // with Z and M kept
};

LineInput readInput(const SmoothingCall& call) {
  TGIS_LayerVector& layer = call.Input;
  SmoothingHost& host = call.Host;
  LineInput input;
  const int32_t last = layer.GetLastUid();
  input.shapes.resize(static_cast<std::size_t>(std::max(last, 0)));
  const bool keepMeasures = call.Settings.KeepMeasures;
  std::vector<GeoPoint> line;
  std::vector<GeoMeasure> measures;
  for (int32_t uid = 1; uid <= last; ++uid) {
    InputShape& entry = input.shapes[static_cast<std::size_t>(uid) - 1];
    const TGIS_Shape* shape = layer.GetShape(uid);
    if (shape == nullptr) {
      host.ProcessMessages();
      continue;
    }
    entry.present = true;
    entry.firstPart = static_cast<uint32_t>(input.parts.size());
    const bool measured = keepMeasures && shape->Measures() != MeasureKind::None;
    if (measured) {
      entry.measures = shape->Measures();
      entry.hasM = shape->HasM();
    }
    const int32_t parts = shape->GetNumParts();
    for (int32_t part = 0; part < parts; ++part) {
      InputPart in;
      const int32_t size = shape->GetPartSize(part);
      // A point repeated at once is one vertex of the network, with the
      // Z and M of its first copy.
      line.clear();
      measures.clear();
      for (int32_t i = 0; i < size; ++i) {
        const GeoPoint p = shape->GetPoint(part, i);
        if (line.empty() || !(line.back() == p)) {
          line.push_back(p);
          if (measured) {
            measures.push_back(shape->GetMeasure(part, i));
          }
        }
      }
      if (line.size() >= 4 && line.front() == line.back()) {
        // Closed: a cycle, without its closing repeat.
        line.pop_back();
        if (measured) {
          measures.pop_back();
        }
        in.role = PartRole::Topology;
        in.index = static_cast<uint32_t>(input.lines.RingCount());
        input.lines.AddClosedLine(line, measures);
      } else if (line.size() >= 2) {
        in.role = PartRole::Topology;
        in.index = static_cast<uint32_t>(input.lines.RingCount());
        input.lines.AddLine(line, measures);
      } else if (size > 0) {
        in.role = PartRole::Alone;
        in.index = static_cast<uint32_t>(input.alonePoints.size());
        in.size = static_cast<uint32_t>(size);
        for (int32_t i = 0; i < size; ++i) {
          input.alonePoints.push_back(shape->GetPoint(part, i));
          if (keepMeasures) {
            input.aloneMeasures.push_back(shape->GetMeasure(part, i));
          }
        }
      }
      input.parts.push_back(in);
    }
    entry.parts = static_cast<uint32_t>(input.parts.size()) - entry.firstPart;
    host.ProcessMessages();
  }
  return input;
}

// The arcs whose last segment stays whole: those an open line walks forward
// to its own end, where linie leaves the last segment whole too, so that a
// line of the network gets as many vertices as linie gives it.
std::vector<uint8_t> lastSegmentsKept(const CoverageRings& lines,
                                      const CoverageTopology& topology) {
  std::vector<uint8_t> kept(topology.ArcCount(), 0);
  for (std::size_t r = 0; r < lines.RingCount(); ++r) {
    const std::span<const CoveragePiece> pieces = topology.RingPieces(r);
    if (lines.IsOpen(r) && !pieces.empty() && !pieces.back().Reversed) {
      kept[pieces.back().Arc] = 1;
    }
  }
  return kept;
}

struct ShapeScratch {
  std::string text;
  std::vector<GeoPoint> line;
  std::vector<GeoPoint> shapePart;
  std::vector<GeoMeasure> partMeasures;
  std::vector<GeoMeasure> measures;
  std::vector<GeoPoint> readBack;
  TGIS_ShapeBuilder builder;
};

// The parts of one shape in the input's order, each rebuilt from its arcs
// or (one distinct point) smoothed on its own, handed to `sink` as smoothed
// points; false once one is too large for linie.
template <class PartSink>
bool smoothShapeParts(const LineInput& input, const CoverageTopology& topology,
                      const SmoothedArcs& arcs, int degree, const InputShape& entry,
                      SmoothKernel& kernel, ShapeScratch& scratch, PartSink&& sink) {
  for (uint32_t i = 0; i < entry.parts; ++i) {
    const InputPart& in = input.parts[entry.firstPart + i];
    if (in.role == PartRole::Skipped) {
      continue;
    }
    if (in.role == PartRole::Topology) {
      // The limit of linie for the part as it stands, junctions included.
      std::size_t vertices = 1;
      bool text = false;
      for (const CoveragePiece& piece : topology.RingPieces(in.index)) {
        const std::size_t n = topology.Arc(piece.Arc).size();
        vertices += topology.ArcKinds[piece.Arc] == CoverageArcKind::Line ? n - 1 : n;
        text = text || arcs.NeedsText[piece.Arc] != 0;
      }
      if (vertices > MaxRunVertices || LineRunSize(vertices, degree) > MaxRunVertices ||
          !RebuildFromArcs(topology, arcs, in.index, scratch.line)) {
        return false;
      }
      // Arcs that need no text hold read-back coordinates already.
      sink(std::span<const GeoPoint>(scratch.line), text, !text);
      continue;
    }
    if (!kernel.StartRun(in.size)) {
      return false;
    }
    for (uint32_t k = 0; k < in.size; ++k) {
      const GeoPoint p = input.alonePoints[in.index + k];
      kernel.AddVertex(p.X, p.Y);
    }
    if (kernel.SmoothRun(degree) != srOk) {
      return false;
    }
    scratch.line.clear();
    for (const TSmoothVertex& v : kernel.Run()) {
      scratch.line.push_back({v.X, v.Y});
    }
    sink(std::span<const GeoPoint>(scratch.line), false, false);
  }
  return true;
}

// The Z and M of a built shape's parts: a network part's from its arcs, so
// that every line along a shared arc gets the same; a part smoothed alone
// as linie smooths it.
void addMeasures(const LineInput& input, const CoverageTopology& topology, const SmoothedArcs& arcs,
                 int degree, const InputShape& entry, SmoothKernel& kernel, ShapeScratch& scratch,
                 TGIS_Shape& shape) {
  scratch.measures.clear();
  int32_t part = 0;
  for (uint32_t i = 0; i < entry.parts; ++i) {
    const InputPart& in = input.parts[entry.firstPart + i];
    if (in.role == PartRole::Skipped) {
      continue;
    }
    if (in.role == PartRole::Topology) {
      RebuildMeasuresFromArcs(topology, arcs, in.index, scratch.partMeasures);
    } else {
      scratch.shapePart.clear();
      for (int32_t k = 0; k < shape.GetPartSize(part); ++k) {
        scratch.shapePart.push_back(shape.GetPoint(part, k));
      }
      const std::span<const GeoPoint> points(input.alonePoints.data() + in.index, in.size);
      const std::span<const GeoMeasure> measures(input.aloneMeasures.data() + in.index, in.size);
      if (SmoothPartMeasures(kernel, points, measures, false, degree, scratch.shapePart,
                             scratch.partMeasures) != srOk) {
        throw std::logic_error("line coverage: a part's measures larger than its points");
      }
    }
    scratch.measures.insert(scratch.measures.end(), scratch.partMeasures.begin(),
                            scratch.partMeasures.end());
    ++part;
  }
  SetCoverageMeasures(shape, entry.measures, entry.hasM, scratch.measures);
}

// The shape built through the text of its smoothed parts.
void buildShapeViaText(const LineInput& input, const CoverageTopology& topology,
                       const SmoothedArcs& arcs, int degree, const InputShape& entry,
                       SmoothKernel& kernel, ShapeScratch& scratch, std::size_t parts,
                       CoverageShapeResult& result) {
  std::string& text = scratch.text;
  text.assign(parts == 1 ? "LINESTRING(" : "MULTILINESTRING(");
  bool first = true;
  smoothShapeParts(input, topology, arcs, degree, entry, kernel, scratch,
                   [&](std::span<const GeoPoint> points, bool, bool) {
                     if (parts > 1) {
                       text += first ? "(" : ",(";
                     }
                     first = false;
                     AppendPoints(text, points);
                     if (parts > 1) {
                       text += ')';
                     }
                   });
  text += ')';
  result.Shape = CreateShapeFromWKT(text);
}

// The shape the 15-digit text of its smoothed parts gives, built at once
// from the read-back coordinates, or through the text where one of them
// needs it (scientific notation). A shape without parts gives none.
void buildShape(const LineInput& input, const CoverageTopology& topology, const SmoothedArcs& arcs,
                int degree, const InputShape& entry, SmoothKernel& kernel, ShapeScratch& scratch,
                CoverageShapeResult& result) {
  TGIS_ShapeBuilder& builder = scratch.builder;
  builder.Start(ShapeType::Arc);
  bool direct = true;
  std::size_t parts = 0;
  const bool fits = smoothShapeParts(
      input, topology, arcs, degree, entry, kernel, scratch,
      [&](std::span<const GeoPoint> points, bool needsText, bool readBack) {
        ++parts;
        if (!direct) {
          return;
        }
        direct = AddReadBackPart(builder, scratch.readBack, points, needsText, readBack);
      });
  if (!fits) {
    result.Status = srTooManyVertices;
    return;
  }
  if (parts == 0) {
    return;
  }
  for (uint32_t i = 0; i < entry.parts; ++i) {
    const InputPart& in = input.parts[entry.firstPart + i];
    if (in.role != PartRole::Topology) continue;
    AddArcHolds(topology, arcs, in.index, result.Repair);
    AddSteppedBackArcs(topology, arcs, in.index, result.Repair);
  }
  if (direct) {
    result.Shape = builder.Build();
  } else {
    buildShapeViaText(input, topology, arcs, degree, entry, kernel, scratch, parts, result);
  }
  if (entry.measures != MeasureKind::None && result.Shape != nullptr) {
    addMeasures(input, topology, arcs, degree, entry, kernel, scratch, *result.Shape);
  }
}

}  // namespace

SmoothingResult SmoothLineCoverage(const SmoothingCall& call) {
  const int degree = call.Settings.Degree;
  int threads = call.Settings.Threads;
  CheckSmoothingDegree(degree);
  threads = std::max(threads, 1);

  const LineInput input = readInput(call);
  PrepareSmoothingOutput(call, SmoothingKind::Lines);

  SmoothingResult report;
  const CoverageTopology topology = BuildCoverageTopology(input.lines, threads);

  std::vector<std::unique_ptr<SmoothKernel>> kernels =
      MakeCoverageKernels(call.Host, call.Settings.RepairPolygons, threads);
  std::vector<ArcCrossing> crossings;
  const SmoothedArcs arcs = SmoothCoverageArcs(topology, degree, threads, kernels,
                                               lastSegmentsKept(input.lines, topology), crossings,
                                               call.Settings.MaxDeviation);
  AddCoverageFigures(topology, arcs, crossings, report);
  AddHeldArcs(arcs, report);

  std::vector<ShapeScratch> scratch(static_cast<std::size_t>(threads));
  const int32_t stoppedAt =
      AddCoverageShapes(call, SmoothingKind::Lines, input.shapes.size(), threads,
                        [&](std::size_t i, int worker, CoverageShapeResult& result) {
                          if (input.shapes[i].present) {
                            const auto w = static_cast<std::size_t>(worker);
                            buildShape(input, topology, arcs, degree, input.shapes[i], *kernels[w],
                                       scratch[w], result);
                          }
                        });
  if (stoppedAt != 0) {
    report.Status = srTooManyVertices;
    report.LimitUid = stoppedAt;
  }
  return report;
}

}  // namespace curvista
