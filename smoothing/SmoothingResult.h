#pragma once
// What one call of linie or poligony did, for the caller's summary.

#include <cstddef>
#include <cstdint>

#include "SmoothKernel.h"

namespace curvista {

struct SmoothingResult {
  // srTooManyVertices: a part or ring was too large; the user was told, and
  // the shapes before it are added.
  SmoothResult Status = srOk;
  // With srTooManyVertices: the input uid whose part or ring was too large,
  // when the stop came at one shape (0 when a shared stretch of a coverage
  // was, before any shape).
  int32_t LimitUid = 0;

  // Coverage runs only (zero otherwise).
  // Shared stretches smoothed once: boundaries between nodes, or lines
  // between junctions.
  std::size_t Arcs = 0;
  std::size_t JunctionsInserted = 0;  // vertices put into a neighbour's edge
  std::size_t VerticesMerged = 0;     // taken as a neighbour's, off by rounding only
  // Pieces of boundaries that fold back on themselves, smoothed for one ring
  // alone.
  std::size_t UnmatchedPieces = 0;
  // Loops that smoothed stretches made at sharp corners, cut on the stretch
  // itself, so that every neighbour got the same repaired points.
  std::size_t ArcLoopsCut = 0;
  // Stretches smoothed again, with evened-out spacing or fewer passes,
  // because their first smoothing crossed another one or itself.
  std::size_t ArcsMended = 0;
  // Places (pairs of segments) where two different smoothed stretches cross
  // or overlap, or one meets itself in a way no loop cut mends, and
  // smoothing them again does not mend either: where the input's own cross
  // already. Left as they are, since moving one neighbour's copy would open
  // a seam.
  std::size_t BoundaryCrossings = 0;
  // With Z and M kept: shared vertices that two inputs give other Z or M;
  // each took its first input's values, so that the neighbours still share
  // one boundary.
  std::size_t MeasuresDisagreeing = 0;

  // The largest Hausdorff distance between an output part or ring and its
  // input (ShapeDeviation), over every shape added; layer units. Zero
  // unless the settings asked for it (MeasureDeviation); -1 when an input
  // shape could not be read again to be measured (a streamed source read
  // ahead by the pool).
  //
  // With a deviation bound (SmoothingSettings::MaxDeviation) and no
  // measuring asked for, it is the largest of the shapes' proven bounds
  // (PolygonRepairResult::Deviation): no part lies further than it from its
  // input.
  double MaxDeviation = 0.0;
  // With a deviation bound: the stretches given fewer passes to keep it, and
  // the shapes that still lie further (PolygonRepairResult).
  std::size_t StretchesHeld = 0;
  std::size_t ShapesOverBound = 0;

  bool StoppedAtLimit() const { return Status == srTooManyVertices; }
};

}  // namespace curvista
