#pragma once
// GEOS as the independent judge of the repair's tests: validity of one
// polygon given as rings (the first the outer ring, the others its holes),
// and whether two rings' lines meet.

#include <geos_c.h>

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

  // GEOSisValid_r of POLYGON((ring 0),(ring 1),...); false when GEOS cannot
  // read it at all.
  bool PolygonIsValid(const std::vector<std::vector<GeoPoint>>& rings) {
    std::string text = "POLYGON(";
    for (std::size_t r = 0; r < rings.size(); ++r) {
      text += r == 0 ? "(" : ",(";
      appendPoints(text, rings[r]);
      text += ')';
    }
    text += ')';
    GEOSGeometry* g = read(text);
    if (g == nullptr) {
      return false;
    }
    const bool valid = GEOSisValid_r(context_, g) == 1;
    GEOSGeom_destroy_r(context_, g);
    return valid;
  }

  // Whether the two closed rings, as lines, share any point.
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

  static void appendPoints(std::string& text, const std::vector<GeoPoint>& ring) {
    char buffer[64];
    for (std::size_t i = 0; i < ring.size(); ++i) {
      std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", i == 0 ? "" : ",", ring[i].X,
                    ring[i].Y);
      text += buffer;
    }
  }

  GEOSGeometry* read(const std::string& text) {
    GEOSWKTReader* reader = GEOSWKTReader_create_r(context_);
    GEOSGeometry* g = GEOSWKTReader_read_r(context_, reader, text.c_str());
    GEOSWKTReader_destroy_r(context_, reader);
    return g;
  }

  GEOSGeometry* line(const std::vector<GeoPoint>& ring) {
    std::string text = "LINESTRING(";
    appendPoints(text, ring);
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
