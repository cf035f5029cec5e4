#pragma once
// GEOS as the independent judge of the repair's tests: validity of one
// polygon given as rings (the first the outer ring, the others its holes),
// whether two rings' lines meet, whether a line is simple, and how far
// points lie outside a ring.

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "GisTypes.h"

namespace curvista {

class GeosOracle {
 public:
  GeosOracle() : context_(GEOS_init_r()) {
    GEOSContext_setNoticeHandler_r(context_, quiet);
    GEOSContext_setErrorHandler_r(context_, quiet);
  }
  ~GeosOracle() { GEOS_finish_r(context_); }
  GeosOracle(const GeosOracle&) = delete;
  GeosOracle& operator=(const GeosOracle&) = delete;

  // GEOSisValid_r of the polygon a shapefile reader makes of the rings: one
  // ring is a polygon whatever its direction; of more, each clockwise ring
  // is an outer ring and each counter-clockwise one a hole of the smallest
  // outer ring that contains it (GEOSContains_r), or a polygon of its own;
  // with only one outer ring, every other ring is its hole. False when GEOS
  // cannot read it at all.
  bool PolygonIsValid(const std::vector<std::vector<GeoPoint>>& rings) {
    std::vector<std::vector<std::size_t>> polygons;  // outer ring, then holes
    std::vector<std::size_t> holes;
    for (std::size_t r = 0; r < rings.size(); ++r) {
      if (rings.size() == 1 || signedArea(rings[r]) <= 0) {
        polygons.push_back({r});
      } else {
        holes.push_back(r);
      }
    }
    const std::size_t shells = polygons.size();
    // With one outer ring GDAL's reader takes every other ring for its hole,
    // wherever it lies.
    if (shells == 1) {
      polygons[0].insert(polygons[0].end(), holes.begin(), holes.end());
      holes.clear();
    }
    for (const std::size_t h : holes) {
      std::size_t best = shells;
      for (std::size_t s = 0; s < shells; ++s) {
        if (contains(rings[polygons[s][0]], rings[h]) &&
            (best == shells || std::fabs(signedArea(rings[polygons[s][0]])) <
                                   std::fabs(signedArea(rings[polygons[best][0]])))) {
          best = s;
        }
      }
      if (best == shells) {
        polygons.push_back({h});
      } else {
        polygons[best].push_back(h);
      }
    }
    std::string text = polygons.size() == 1 ? "" : "MULTIPOLYGON(";
    for (std::size_t p = 0; p < polygons.size(); ++p) {
      text += p == 0 ? "" : ",";
      text += polygonText(rings, polygons[p]);
    }
    text += polygons.size() == 1 ? "" : ")";
    if (polygons.size() == 1) {
      text = "POLYGON" + text;
    }
    GEOSGeometry* g = read(text);
    if (g == nullptr) {
      return false;
    }
    const bool valid = GEOSisValid_r(context_, g) == 1;
    GEOSGeom_destroy_r(context_, g);
    return valid;
  }

  // GEOSisSimple_r of the points as one line string: no point shared by
  // two of its segments other than neighbours' common end (and, closed, the
  // first and last).
  bool LineIsSimple(const std::vector<GeoPoint>& points) {
    GEOSGeometry* g = line(points);
    const bool simple = GEOSisSimple_r(context_, g) == 1;
    GEOSGeom_destroy_r(context_, g);
    return simple;
  }

  // How far the farthest of the points lies outside the polygon of one
  // closed ring (GEOSDistance_r; 0 for points on or inside it).
  double FarthestOutside(const std::vector<GeoPoint>& ring, const std::vector<GeoPoint>& points) {
    std::string text = "POLYGON((";
    AppendPoints(text, ring);
    text += "))";
    GEOSGeometry* polygon = read(text);
    if (polygon == nullptr) throw std::runtime_error("GEOS cannot read " + text);
    double farthest = 0.0;
    for (const GeoPoint& p : points) {
      GEOSGeometry* point = GEOSGeom_createPointFromXY_r(context_, p.X, p.Y);
      double d = 0.0;
      GEOSDistance_r(context_, polygon, point, &d);
      farthest = std::max(farthest, d);
      GEOSGeom_destroy_r(context_, point);
    }
    GEOSGeom_destroy_r(context_, polygon);
    return farthest;
  }

  // Whether two lines (closed rings, or open lines) share any point.
  bool RingsMeet(const std::vector<GeoPoint>& a, const std::vector<GeoPoint>& b) {
    GEOSGeometry* ga = line(a);
    GEOSGeometry* gb = line(b);
    const bool meet = GEOSIntersects_r(context_, ga, gb) == 1;
    GEOSGeom_destroy_r(context_, ga);
    GEOSGeom_destroy_r(context_, gb);
    return meet;
  }

 private:
  static void quiet(const char*, ...) {}

  static void AppendPoints(std::string& text, const std::vector<GeoPoint>& ring) {
    char buffer[64];
    for (std::size_t i = 0; i < ring.size(); ++i) {
      std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", i == 0 ? "" : ",", ring[i].X,
                    ring[i].Y);
      text += buffer;
    }
  }

  // Relative to the first vertex: far from the origin the products of
  // whole coordinates lose a small ring's area, and with it its direction.
  static double signedArea(const std::vector<GeoPoint>& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
      const double x0 = ring[i].X - ring[0].X;
      const double y0 = ring[i].Y - ring[0].Y;
      const double x1 = ring[i + 1].X - ring[0].X;
      const double y1 = ring[i + 1].Y - ring[0].Y;
      sum += x0 * y1 - x1 * y0;
    }
    return sum / 2;
  }

  static std::string polygonText(const std::vector<std::vector<GeoPoint>>& rings,
                                 const std::vector<std::size_t>& members) {
    std::string text = "(";
    for (std::size_t i = 0; i < members.size(); ++i) {
      text += i == 0 ? "(" : ",(";
      AppendPoints(text, rings[members[i]]);
      text += ')';
    }
    return text + ")";
  }

  bool contains(const std::vector<GeoPoint>& outer, const std::vector<GeoPoint>& inner) {
    GEOSGeometry* a = read("POLYGON" + polygonText({outer}, {0}));
    GEOSGeometry* b = read("POLYGON" + polygonText({inner}, {0}));
    const bool result = a != nullptr && b != nullptr && GEOSContains_r(context_, a, b) == 1;
    if (a != nullptr) {
      GEOSGeom_destroy_r(context_, a);
    }
    if (b != nullptr) {
      GEOSGeom_destroy_r(context_, b);
    }
    return result;
  }

  GEOSGeometry* read(const std::string& text) {
    GEOSWKTReader* reader = GEOSWKTReader_create_r(context_);
    GEOSGeometry* g = GEOSWKTReader_read_r(context_, reader, text.c_str());
    GEOSWKTReader_destroy_r(context_, reader);
    return g;
  }

  GEOSGeometry* line(const std::vector<GeoPoint>& ring) {
    std::string text = "LINESTRING(";
    AppendPoints(text, ring);
    text += ')';
    GEOSGeometry* g = read(text);
    if (g == nullptr) {
      throw std::runtime_error("GEOS cannot read " + text);
    }
    return g;
  }

  GEOSContextHandle_t context_;
};

}  // namespace curvista
