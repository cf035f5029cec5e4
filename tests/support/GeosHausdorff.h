#pragma once
// GEOS's Hausdorff distance as the judge of the deviation figure and of the
// deviation bound: the discrete one (from the vertices, GEOSHausdorffDistance)
// and the densified one (every segment cut into pieces first,
// GEOSHausdorffDistanceDensify), which comes close to the distance between
// every point of both lines, not only their vertices.

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GisTypes.h"
#include "TGIS_Shape.h"

namespace curvista {

class GeosHausdorff {
 public:
  GeosHausdorff() : context_(GEOS_init_r()) {}
  ~GeosHausdorff() { GEOS_finish_r(context_); }
  GeosHausdorff(const GeosHausdorff&) = delete;
  GeosHausdorff& operator=(const GeosHausdorff&) = delete;

  // Of two point sequences as line strings (a single point as a point);
  // densify > 0 cuts every segment into pieces of that share of it.
  double Distance(const std::vector<GeoPoint>& a, const std::vector<GeoPoint>& b,
                  double densify = 0.0) {
    return measure(geometry(a), geometry(b), densify);
  }

  // Part by part, as the figure measures a shape whose parts are kept;
  // with wholeWhenMended, a shape whose part count changed (rings mended
  // into others) is measured whole, all its lines together.
  double ShapeDistance(const TGIS_Shape& a, const TGIS_Shape& b, double densify = 0.0,
                       bool wholeWhenMended = false) {
    if (wholeWhenMended && a.GetNumParts() != b.GetNumParts())
      return measure(lines(a), lines(b), densify);
    EXPECT_EQ(a.GetNumParts(), b.GetNumParts());
    double largest = 0.0;
    for (int32_t part = 0; part < std::min(a.GetNumParts(), b.GetNumParts()); ++part)
      largest = std::max(largest, Distance(Points(a, part), Points(b, part), densify));
    return largest;
  }

  static std::vector<GeoPoint> Points(const TGIS_Shape& shape, int32_t part) {
    std::vector<GeoPoint> out;
    for (int32_t i = 0; i < shape.GetPartSize(part); ++i) out.push_back(shape.GetPoint(part, i));
    return out;
  }

 private:
  // Measures and releases both.
  double measure(GEOSGeometry* ga, GEOSGeometry* gb, double densify) {
    double d = -1.0;
    const int ok = densify > 0.0 ? GEOSHausdorffDistanceDensify_r(context_, ga, gb, densify, &d)
                                 : GEOSHausdorffDistance_r(context_, ga, gb, &d);
    GEOSGeom_destroy_r(context_, ga);
    GEOSGeom_destroy_r(context_, gb);
    if (ok != 1) ADD_FAILURE() << "GEOS could not measure";
    return d;
  }
  GEOSGeometry* lines(const TGIS_Shape& shape) {
    std::vector<GEOSGeometry*> parts;
    for (int32_t part = 0; part < shape.GetNumParts(); ++part)
      parts.push_back(geometry(Points(shape, part)));
    return GEOSGeom_createCollection_r(context_, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                       static_cast<unsigned>(parts.size()));
  }
  GEOSGeometry* geometry(const std::vector<GeoPoint>& p) {
    GEOSCoordSequence* sequence =
        GEOSCoordSeq_create_r(context_, static_cast<unsigned>(p.size()), 2);
    for (std::size_t i = 0; i < p.size(); ++i)
      GEOSCoordSeq_setXY_r(context_, sequence, static_cast<unsigned>(i), p[i].X, p[i].Y);
    return p.size() == 1 ? GEOSGeom_createPoint_r(context_, sequence)
                         : GEOSGeom_createLineString_r(context_, sequence);
  }
  GEOSContextHandle_t context_;
};

}  // namespace curvista
