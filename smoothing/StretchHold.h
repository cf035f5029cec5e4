#pragma once
// Holds one smoothed line part or ring to the deviation bound
// (SmoothingSettings::MaxDeviation): every stretch that the full smoothing
// moves further than the bound gets fewer passes, down to the input's own
// stretch, and keeps as many vertices as the full smoothing gives it; every
// other stretch keeps the full smoothing's points exactly.
//
// A stretch is what the passes grow from one interior vertex of the input:
// from the midpoint of the segment before it to the midpoint of the segment
// after it (a line's last one runs on to the line's end). Those midpoints
// are placed by the first pass and never moved again, and nothing outside
// the three input vertices around it moves a stretch's points, at any
// number of passes. So stretches smoothed with different passes join at
// the same midpoints, without a jump, and each is checked against its own
// input alone: the largest of the stretches' distances bounds the part's
// Hausdorff distance to its input.

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "GisTypes.h"
#include "SmoothKernel.h"

namespace curvista {

// How the part was smoothed: a line (its last segment never split), a
// ring (all round, as the polygon procedure smooths it), or a coverage's
// shared boundary that goes on past its end node (its last segment split
// like the others).
enum class PartKind { Line, Ring, SplitLine };

// What holding one part did.
struct PartHold {
  int Held = 0;  // stretches given fewer passes
  // An upper bound of the part's Hausdorff distance to its input, proven
  // (DeviationBound.h) for every point of both, not only the vertices.
  double Bound = 0.0;
  // A stretch lies further than the bound even as the input's own (only
  // by the coordinates' rounding, with a bound below it).
  bool Unmet = false;
};

// The part smoothed with `passes` passes (1 to the full degree less one),
// as the output stores it (StoredPoint), a ring's context cut off as the
// polygon procedure cuts it; false when the part is too large.
using PartAtPasses = std::function<bool(int passes, std::vector<GeoPoint>& out)>;

// input: the part as read (a ring closed by its repeated first point);
// kind: how it was smoothed; smoothed: the part at `degree` passes as
// stored. kernel smooths a held stretch again on its own (with the part's
// needle rule); atPasses gives the whole part with fewer passes, for a part
// whose points do not lie as the stretches say. When stretches are held
// (Held > 0), held is the part to store instead; otherwise it is left
// alone. bound > 0.
PartHold HoldPart(std::span<const GeoPoint> input, PartKind kind, int degree, double bound,
                  std::span<const GeoPoint> smoothed, const PartAtPasses& atPasses,
                  SmoothKernel& kernel, std::vector<GeoPoint>& held);

// Stretches of a part of inputSize points: a line's interior vertices, a
// ring's distinct ones (none below three points).
std::size_t StretchCount(std::size_t inputSize, PartKind kind);

// The input's own part laid out as HoldPart lays out a part whose every
// stretch is held to the input: with the full degree's vertex count, every
// point on the input. For a shape that the repair moved off its input
// further than the bound.
void InputStretches(std::span<const GeoPoint> input, PartKind kind, int degree,
                    std::vector<GeoPoint>& out);

}  // namespace curvista
