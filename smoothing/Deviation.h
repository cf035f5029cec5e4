#pragma once
// How far a smoothed shape moved from its input: the Hausdorff distance
// measured from the vertices, in both directions, as GEOS's
// GEOSHausdorffDistance measures it: the largest distance from a vertex of
// either geometry to the nearest point of the other's segments. Each output
// part or ring is measured against the input part or ring it came from; a
// shape whose part count changed (a ring dropped or rebuilt by the repair, a
// line loop cut apart) is measured whole against its whole input.
//
// Nearest segments are found through a grid of the segments, so a long part
// costs about as many steps as it has vertices, not their square.

#include <span>

#include "GisTypes.h"
#include "TGIS_Shape.h"

namespace curvista {

// The largest distance from any of `from`'s vertices to `to`'s segments
// (a single point is a segment of length zero). Both spans hold the parts'
// points one after another; partEnds gives where each part ends (exclusive),
// so that no segment joins two parts. Empty `to` gives 0.
double DirectedVertexDistance(std::span<const GeoPoint> from, std::span<const GeoPoint> to,
                              std::span<const std::size_t> toPartEnds);

// The Hausdorff distance of two polylines (or rings, closed by their
// repeated first point).
double PartDeviation(std::span<const GeoPoint> a, std::span<const GeoPoint> b);

// The largest deviation of result from input, part by part where their
// part counts agree, whole shape against whole shape otherwise.
double ShapeDeviation(const TGIS_Shape& input, const TGIS_Shape& result);

// A proven upper bound of the largest distance from any point of `from`'s
// segments, not only its vertices, to `to`'s (DeviationBound.h): tight up to
// limit, loose only above it. Parts as in DirectedVertexDistance.
double DirectedSegmentBound(std::span<const GeoPoint> from,
                            std::span<const std::size_t> fromPartEnds, std::span<const GeoPoint> to,
                            std::span<const std::size_t> toPartEnds, double limit);

// The bound of the Hausdorff distance between a shape's input parts and its
// result's, along the segments in both directions: part by part where the
// counts agree, all of them together otherwise (as ShapeDeviation).
double PartsDeviationBound(std::span<const std::span<const GeoPoint>> input,
                           std::span<const std::span<const GeoPoint>> result, double limit);

}  // namespace curvista
