#pragma once
// The part the polygon and the line coverages share: every arc smoothed
// once, then each arc that crosses another arc or itself where the input's
// do not smoothed again, a step further back each time, and the rings and
// lines rebuilt from the arcs. Plain functions; the smoothed arcs own their
// points.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "CoverageCrossings.h"
#include "CoverageTopology.h"
#include "GisTypes.h"
#include "PolygonRepairResult.h"
#include "ScratchVector.h"
#include "SmoothKernel.h"
#include "SmoothingHost.h"
#include "SmoothingResult.h"
#include "TGIS_Shape.h"
#include "TGIS_ShapeBuilder.h"

namespace curvista {

// Every arc smoothed once, into one array. An arc's points are the ones
// reading its 15-digit text back gives; where one of them is written in
// scientific notation (needsText), the shape goes through the text, which
// gives the same points. An arc smoothed again because it crossed (mended)
// keeps its new points apart.
struct SmoothedArcs {
  // Filled arc by arc on the pool: a point past an arc's size, or of an arc
  // too large, is never written nor read.
  UninitializedVector<GeoPoint> Points;
  std::vector<std::size_t> Starts;  // arc a is Points[Starts[a] .. Starts[a + 1])
  std::vector<uint8_t> TooLarge;
  std::vector<uint8_t> NeedsText;
  std::vector<std::size_t> Sizes;  // at most the room; less once a loop is cut
  std::vector<uint32_t> LoopCuts;  // by arc
  // Where an arc still meets itself: a loop too large to be a corner's, or
  // one around the arc's node, which cutting would take off the node.
  std::vector<ArcCrossing> SelfCrossings;
  // How far each arc's smoothing was stepped back, and the points
  // of the arcs it was: MovedTo[a] - 1 indexes MovedPoints.
  std::vector<uint8_t> Mend;
  std::vector<uint32_t> MovedTo;
  std::vector<std::vector<GeoPoint>> MovedPoints;
  // With a deviation bound (CoverageArcHold.h): each arc's stretches held
  // to it and its proven bound; empty without one.
  std::vector<uint32_t> Held;
  std::vector<double> Bound;
  // Where the topology has Z and M: one per point of Points and of
  // MovedPoints, smoothed with the weights that gave the point its X and
  // Y (else empty).
  UninitializedVector<GeoMeasure> Measures;
  std::vector<std::vector<GeoMeasure>> MovedMeasures;
  std::vector<uint8_t> Unmet;  // even held to its input, further than the bound

  std::span<const GeoPoint> Arc(std::size_t a) const {
    if (MovedTo[a] != 0) {
      return MovedPoints[MovedTo[a] - 1];
    }
    return {Points.data() + Starts[a], Sizes[a]};
  }
  std::span<const GeoMeasure> ArcMeasures(std::size_t a) const {
    if (MovedTo[a] != 0) {
      return MovedMeasures[MovedTo[a] - 1];
    }
    return {Measures.data() + Starts[a], Sizes[a]};
  }
};

// Vertices a line of n points grows to in `degree` passes, its last segment
// never split, as the line procedure smooths it.
std::size_t LineRunSize(std::size_t n, int degree);

// Smooths a ring given by its points (closed: the last repeats the first) as
// the polygon procedure smooths a shape's ring: with the vertex before the
// closing one and the second one as context, cut off again afterwards.
SmoothResult SmoothClosedRing(SmoothKernel& kernel, std::span<const GeoPoint> ring, int degree,
                              std::span<const TSmoothVertex>& written);

// One kernel per thread, kernels[0] the calling thread's, which lets the
// host breathe; each prevents needles or not, as asked, so that the output
// is the same whichever thread smooths an arc.
std::vector<std::unique_ptr<SmoothKernel>> MakeCoverageKernels(SmoothingHost& host,
                                                               bool preventNeedles, int threads);

// Smooths every arc of `topology` at `degree` on `threads` threads, one
// kernel each (kernels[0] is the calling thread's), and mends the crossings
// between arcs and within one. A boundary goes on past an arc's end node,
// so an arc's last segment is split like the others; lastKept[a] != 0
// keeps it whole, as a line's own last segment is (empty: none). Leaves in
// `crossings` the ones no step mends (where the input's arcs meet already).
// maxDeviation > 0: then every arc is held to that bound (CoverageArcHold.h).
SmoothedArcs SmoothCoverageArcs(const CoverageTopology& topology, int degree, int threads,
                                std::vector<std::unique_ptr<SmoothKernel>>& kernels,
                                const std::vector<uint8_t>& lastKept,
                                std::vector<ArcCrossing>& crossings, double maxDeviation = 0.0);

// Adds a smoothed part to the shape at once, from the coordinates its
// 15-digit text gives back (readBack is working room), or takes the part as
// it is where it was read back already. False, adding nothing, where a
// coordinate needs the text itself (scientific notation): the caller then
// builds the whole shape through the text.
bool AddReadBackPart(TGIS_ShapeBuilder& builder, std::vector<GeoPoint>& readBack,
                     std::span<const GeoPoint> points, bool needsText, bool alreadyReadBack);

// The figures of a coverage run for its result: the arcs and what the
// topology did to the input, the loops cut, the arcs mended, and the
// crossings left (those the input has already).
// For the report per feature: the stretches of ring or line r (a topology
// ring) that were smoothed again because their first smoothing crossed.
void AddSteppedBackArcs(const CoverageTopology& topology, const SmoothedArcs& arcs, std::size_t r,
                        PolygonRepairResult& repair);

void AddCoverageFigures(const CoverageTopology& topology, const SmoothedArcs& arcs,
                        const std::vector<ArcCrossing>& crossings, SmoothingResult& result);

// The Z and M of an arc held to a deviation bound (`held`), from the arc as
// it was smoothed (`arc`, `measures`), as the plain path gives a held part
// its own: a point the held arc kept keeps its values, the others are
// interpolated along the held arc, a no-data M never mixed into a value.
void HeldArcMeasures(std::span<const GeoPoint> arc, std::span<const GeoMeasure> measures, bool ring,
                     std::span<const GeoPoint> held, std::vector<GeoMeasure>& out);

// Gives a coverage's shape the Z and M of its points, in part order, as
// kind and hasM say; throws std::logic_error unless there is one per point.
void SetCoverageMeasures(TGIS_Shape& shape, MeasureKind kind, bool hasM,
                         std::span<const GeoMeasure> measures);

// Ring or line r of the topology rebuilt from its smoothed arcs, walked in
// its own direction (a ring closed); false when one of them was too large to
// smooth.
bool RebuildFromArcs(const CoverageTopology& topology, const SmoothedArcs& arcs, std::size_t r,
                     std::vector<GeoPoint>& out);
// The Z and M of that ring or line, point for point (the topology must have
// them): every neighbour of an arc gets the arc's very values.
void RebuildMeasuresFromArcs(const CoverageTopology& topology, const SmoothedArcs& arcs,
                             std::size_t r, std::vector<GeoMeasure>& out);

}  // namespace curvista
