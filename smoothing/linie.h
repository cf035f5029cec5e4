#pragma once
// The line procedure: smooths every polyline of the input layer into the
// output layer, which it empties first.

#include "ShapeFinished.h"
#include "SmoothingHost.h"
#include "SmoothingResult.h"
#include "SmoothingSettings.h"
#include "TGIS_LayerVector.h"

namespace curvista {

// The shapes are added in uid order; shapeFinished (if set) hears of each
// input uid. Stops early at the vertex limit (srTooManyVertices, after
// telling the user; the shapes before are added). settings.Threads and
// settings.Coverage choose how (ParallelSmoothing.h, LineCoverage.h); every
// thread count and both read-back paths give the same bytes. A degree
// other than 1 to 3 is refused before the output is touched; exceptions of
// the layers and of the host pass through.
SmoothingResult linie(TGIS_LayerVector& input, TGIS_LayerVector& output,
                      const SmoothingSettings& settings, SmoothingHost& host,
                      const ShapeFinished& shapeFinished = {});

}  // namespace curvista
