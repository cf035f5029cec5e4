#pragma once
// GEOS as the independent judge of a smoothed coverage: the polygons of a
// layer as GEOS geometries (a ring inside an odd number of the shape's other
// rings is a hole, as a reader of the file would take it), their union, and
// the facts the coverage mode promises: no overlap (the union's area is the
// sum of the areas), no gap (the union has no hole the input's lacks), and
// valid polygons.

#include <geos_c.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ShapeRings.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"

namespace curvista::coverage_oracle {

using Ring = std::vector<GeoPoint>;
using Rings = std::vector<Ring>;

// Every live shape of an in-memory layer, in order.
inline std::vector<Rings> layerRings(const TGIS_LayerVector& layer) {
  std::vector<Rings> shapes;
  for (const auto& shape : layer.InMemoryShapes()) {
    if (!shape->IsDeleted()) {
      shapes.push_back(testing::ShapeRings(*shape));
    }
  }
  return shapes;
}

class Geos {
 public:
  Geos() : context_(GEOS_init_r()) {}
  ~Geos() { GEOS_finish_r(context_); }
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;

  struct Facts {
    double sumOfAreas = 0;
    double unionArea = 0;
    int unionHoles = 0;
    int invalidPolygons = 0;
  };

  Facts Judge(const std::vector<Rings>& shapes) {
    Facts facts;
    std::vector<GEOSGeometry*> polygons;
    for (const Rings& rings : shapes) {
      GEOSGeometry* g = shapeGeometry(rings);
      facts.sumOfAreas += area(g);
      if (GEOSisValid_r(context_, g) != 1) {
        ++facts.invalidPolygons;
      }
      polygons.push_back(g);
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(
        context_, GEOS_GEOMETRYCOLLECTION, polygons.data(), static_cast<unsigned>(polygons.size()));
    GEOSGeometry* merged = GEOSUnaryUnion_r(context_, all);
    if (merged == nullptr) {
      GEOSGeom_destroy_r(context_, all);
      throw std::runtime_error("GEOS could not union the coverage");
    }
    facts.unionArea = area(merged);
    const int parts = GEOSGetNumGeometries_r(context_, merged);
    for (int i = 0; i < parts; ++i) {
      const GEOSGeometry* part = GEOSGetGeometryN_r(context_, merged, i);
      if (GEOSGeomTypeId_r(context_, part) == GEOS_POLYGON) {
        facts.unionHoles += GEOSGetNumInteriorRings_r(context_, part);
      }
    }
    GEOSGeom_destroy_r(context_, merged);
    GEOSGeom_destroy_r(context_, all);
    return facts;
  }

 private:
  double area(const GEOSGeometry* g) {
    double a = 0;
    GEOSArea_r(context_, g, &a);
    return a;
  }

  GEOSGeometry* linearRing(const Ring& ring) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(context_, static_cast<unsigned>(ring.size()), 2);
    for (std::size_t i = 0; i < ring.size(); ++i) {
      GEOSCoordSeq_setXY_r(context_, seq, static_cast<unsigned>(i), ring[i].X, ring[i].Y);
    }
    return GEOSGeom_createLinearRing_r(context_, seq);
  }

  GEOSGeometry* polygon(const Ring& shell, const std::vector<const Ring*>& holes) {
    std::vector<GEOSGeometry*> inner;
    for (const Ring* hole : holes) {
      inner.push_back(linearRing(*hole));
    }
    return GEOSGeom_createPolygon_r(context_, linearRing(shell), inner.data(),
                                    static_cast<unsigned>(inner.size()));
  }

  GEOSGeometry* shapeGeometry(const Rings& rings) {
    const std::size_t n = rings.size();
    std::vector<GEOSGeometry*> alone;
    for (const Ring& ring : rings) {
      if (ring.size() < 4) {
        throw std::runtime_error("oracle: a ring of fewer than 4 points");
      }
      alone.push_back(polygon(ring, {}));
    }
    // Nesting: ring j lies inside ring i when i is the larger and contains
    // a point inside j.
    std::vector<int> depth(n, 0);
    std::vector<int> parent(n, -1);
    for (std::size_t j = 0; j < n; ++j) {
      GEOSGeometry* inside = GEOSPointOnSurface_r(context_, alone[j]);
      for (std::size_t i = 0; i < n; ++i) {
        if (i == j || area(alone[i]) <= area(alone[j]) ||
            GEOSContains_r(context_, alone[i], inside) != 1) {
          continue;
        }
        ++depth[j];
        if (parent[j] < 0 || area(alone[i]) < area(alone[static_cast<std::size_t>(parent[j])])) {
          parent[j] = static_cast<int>(i);
        }
      }
      GEOSGeom_destroy_r(context_, inside);
    }
    std::vector<GEOSGeometry*> polygons;
    for (std::size_t i = 0; i < n; ++i) {
      if (depth[i] % 2 != 0) {
        continue;
      }
      std::vector<const Ring*> holes;
      for (std::size_t j = 0; j < n; ++j) {
        if (depth[j] % 2 != 0 && parent[j] == static_cast<int>(i)) {
          holes.push_back(&rings[j]);
        }
      }
      polygons.push_back(polygon(rings[i], holes));
    }
    for (GEOSGeometry* g : alone) {
      GEOSGeom_destroy_r(context_, g);
    }
    if (polygons.size() == 1) {
      return polygons[0];
    }
    return GEOSGeom_createCollection_r(context_, GEOS_MULTIPOLYGON, polygons.data(),
                                       static_cast<unsigned>(polygons.size()));
  }

  GEOSContextHandle_t context_;
};

}  // namespace curvista::coverage_oracle
