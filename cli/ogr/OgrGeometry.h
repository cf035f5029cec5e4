#pragma once
// Conversion between GDAL/OGR geometries and the shapes the smoothing
// procedures work on. A line or polygon geometry becomes one shape whose
// parts are its lines or rings, laid out as a shapefile record is, so that
// a layer read through GDAL is smoothed exactly as the same layer read from
// its own files. What the conversion returns is owned by the caller.

#include <ogr_geometry.h>

#include <memory>
#include <vector>

#include "MeasureSmoothing.h"
#include "PrepareSmoothingOutput.h"
#include "TGIS_Shape.h"

namespace curvista {

// Where each part of a polygon shape came from, so that the smoothed rings
// can be put back into the same polygons: the polygon's index in a
// multi-polygon, and whether the ring is its exterior.
struct OgrRingOrigin {
  int Polygon = 0;
  bool Exterior = true;
};

// The shape of one feature's geometry, or null when it has no point of the
// kind (empty geometry, or only parts without points). Curves must already
// be linearised. Parts without points are left out; the origin of every
// ring kept goes into `origins`, and with `measures` the Z and M of every
// part kept (0 where the geometry has none).
std::unique_ptr<TGIS_Shape> ShapeFromOgr(const OGRGeometry& geometry, SmoothingKind kind,
                                         std::vector<OgrRingOrigin>& origins,
                                         std::vector<std::vector<GeoMeasure>>* measures = nullptr);

// The smoothed shape as a geometry: a multi-geometry when the source was
// one (`multi`) or the shape has several lines or exterior rings, else a
// single line or polygon. `origins` are the source's rings (ShapeFromOgr),
// used when the shape kept all of them. With `measures` (one per part of the
// shape, one per point) the geometry carries Z (hasZ) and M (hasM).
struct OgrMeasures {
  const std::vector<std::vector<GeoMeasure>>* Parts = nullptr;
  bool HasZ = false;
  bool HasM = false;
};
std::unique_ptr<OGRGeometry> OgrFromShape(const TGIS_Shape& shape, SmoothingKind kind, bool multi,
                                          const std::vector<OgrRingOrigin>& origins,
                                          const OgrMeasures& measures = {});

}  // namespace curvista
