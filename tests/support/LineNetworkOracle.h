#pragma once
// GEOS as the independent judge of a smoothed line network: the lines of an
// input and of its output, part for part in the same order, compared for
// what the network mode promises. A line end that lay on another line still
// lies on it (no detached junction), two lines meet nowhere the input's did
// not (no new crossing or contact), and a simple line stays simple.

#include <geos_c.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"

namespace curvista::line_oracle {

using Line = std::vector<GeoPoint>;

// Every part of every live shape of an in-memory layer, in order.
inline std::vector<Line> layerLines(const TGIS_LayerVector& layer) {
  std::vector<Line> lines;
  for (const auto& shape : layer.InMemoryShapes()) {
    if (shape->IsDeleted()) continue;
    for (int32_t part = 0; part < shape->GetNumParts(); ++part) {
      Line line;
      for (int32_t i = 0; i < shape->GetPartSize(part); ++i)
        line.push_back(shape->GetPoint(part, i));
      lines.push_back(line);
    }
  }
  return lines;
}

class NetworkJudge {
 public:
  NetworkJudge() : context_(GEOS_init_r()) {}
  ~NetworkJudge() { GEOS_finish_r(context_); }
  NetworkJudge(const NetworkJudge&) = delete;
  NetworkJudge& operator=(const NetworkJudge&) = delete;

  struct Facts {
    int junctions = 0;          // line ends lying on another line in the input
    int detachedJunctions = 0;  // of those, off that line in the output
    int movedEnds = 0;          // open line ends not where the input has them, closed lines opened
    int newContacts = 0;        // points where two output lines meet and the input's do not
    int newOverlaps = 0;        // pairs sharing a stretch in the output only
    int newSelfCrossings = 0;   // lines simple in the input and not in the output
  };

  Facts Compare(const std::vector<Line>& input, const std::vector<Line>& output) {
    if (input.size() != output.size()) throw std::runtime_error("judge: part counts differ");
    Facts facts;
    std::vector<GEOSGeometry*> in;
    std::vector<GEOSGeometry*> out;
    for (const Line& l : input) in.push_back(line(l));
    for (const Line& l : output) out.push_back(line(l));
    const std::size_t n = input.size();
    for (std::size_t i = 0; i < n; ++i) {
      // A closed line without node is smoothed all round: it stays closed.
      const bool closed = input[i].front() == input[i].back();
      if (closed ? output[i].front() != output[i].back()
                 : input[i].front() != output[i].front() || input[i].back() != output[i].back()) {
        ++facts.movedEnds;
      }
      if (GEOSisSimple_r(context_, in[i]) == 1 && GEOSisSimple_r(context_, out[i]) != 1) {
        ++facts.newSelfCrossings;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (const GeoPoint end : {input[i].front(), input[i].back()}) {
        GEOSGeometry* p = GEOSGeom_createPointFromXY_r(context_, end.X, end.Y);
        for (std::size_t j = 0; j < n; ++j) {
          if (j == i || !boxHolds(input[j], end)) continue;
          if (GEOSIntersects_r(context_, in[j], p) == 1) {
            ++facts.junctions;
            if (GEOSIntersects_r(context_, out[j], p) != 1) ++facts.detachedJunctions;
          }
        }
        GEOSGeom_destroy_r(context_, p);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        if (!boxesMeet(output[i], output[j])) continue;
        if (GEOSIntersects_r(context_, out[i], out[j]) != 1) continue;
        GEOSGeometry* now = GEOSIntersection_r(context_, out[i], out[j]);
        GEOSGeometry* before = GEOSIntersection_r(context_, in[i], in[j]);
        if (now == nullptr || before == nullptr) throw std::runtime_error("judge: no intersection");
        double nowLength = 0;
        double beforeLength = 0;
        GEOSLength_r(context_, now, &nowLength);
        GEOSLength_r(context_, before, &beforeLength);
        // GEOS's overlay of two whole lines can lose a stretch they share
        // where one of them crosses that stretch (the crossing point it
        // nodes in is rounded off the line): segment by segment it cannot.
        if (nowLength > 0 && beforeLength == 0) beforeLength = segmentsShared(input[i], input[j]);
        if (nowLength > 0 && beforeLength == 0) ++facts.newOverlaps;
        forEachPoint(now, [&](const GEOSGeometry* point) {
          if (GEOSIntersects_r(context_, point, before) != 1) ++facts.newContacts;
        });
        GEOSGeom_destroy_r(context_, now);
        GEOSGeom_destroy_r(context_, before);
      }
    }
    for (GEOSGeometry* g : in) GEOSGeom_destroy_r(context_, g);
    for (GEOSGeometry* g : out) GEOSGeom_destroy_r(context_, g);
    return facts;
  }

  bool LinesMeet(const Line& a, const Line& b) {
    GEOSGeometry* ga = line(a);
    GEOSGeometry* gb = line(b);
    const bool meet = GEOSIntersects_r(context_, ga, gb) == 1;
    GEOSGeom_destroy_r(context_, ga);
    GEOSGeom_destroy_r(context_, gb);
    return meet;
  }

 private:
  GEOSGeometry* line(const Line& points) {
    std::string text = "LINESTRING(";
    char buffer[64];
    for (std::size_t i = 0; i < points.size(); ++i) {
      std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", i == 0 ? "" : ",", points[i].X,
                    points[i].Y);
      text += buffer;
    }
    text += ')';
    GEOSWKTReader* reader = GEOSWKTReader_create_r(context_);
    GEOSGeometry* g = GEOSWKTReader_read_r(context_, reader, text.c_str());
    GEOSWKTReader_destroy_r(context_, reader);
    if (g == nullptr) throw std::runtime_error("GEOS cannot read " + text);
    return g;
  }

  // The isolated points of an intersection (a shared stretch's ends are
  // part of its linework, not points).
  template <class Visit>
  void forEachPoint(const GEOSGeometry* g, Visit&& visit) {
    const int type = GEOSGeomTypeId_r(context_, g);
    if (type == GEOS_POINT) {
      if (GEOSisEmpty_r(context_, g) != 1) visit(g);
      return;
    }
    if (type == GEOS_MULTIPOINT || type == GEOS_GEOMETRYCOLLECTION) {
      for (int k = 0; k < GEOSGetNumGeometries_r(context_, g); ++k) {
        forEachPoint(GEOSGetGeometryN_r(context_, g, k), visit);
      }
    }
  }

  // The length of the stretches two lines share, summed over their pairs
  // of segments.
  double segmentsShared(const Line& a, const Line& b) {
    double shared = 0;
    for (std::size_t k = 0; k + 1 < a.size(); ++k) {
      const Line s{a[k], a[k + 1]};
      for (std::size_t m = 0; m + 1 < b.size(); ++m) {
        const Line t{b[m], b[m + 1]};
        if (!boxesMeet(s, t)) continue;
        GEOSGeometry* gs = line(s);
        GEOSGeometry* gt = line(t);
        GEOSGeometry* both = GEOSIntersection_r(context_, gs, gt);
        double length = 0;
        if (both == nullptr) throw std::runtime_error("judge: no intersection");
        GEOSLength_r(context_, both, &length);
        shared += length;
        GEOSGeom_destroy_r(context_, both);
        GEOSGeom_destroy_r(context_, gs);
        GEOSGeom_destroy_r(context_, gt);
      }
    }
    return shared;
  }

  static bool boxHolds(const Line& l, GeoPoint p) {
    double x0 = l[0].X, x1 = l[0].X, y0 = l[0].Y, y1 = l[0].Y;
    for (const GeoPoint& q : l) {
      x0 = std::min(x0, q.X), x1 = std::max(x1, q.X), y0 = std::min(y0, q.Y),
      y1 = std::max(y1, q.Y);
    }
    return p.X >= x0 && p.X <= x1 && p.Y >= y0 && p.Y <= y1;
  }
  static bool boxesMeet(const Line& a, const Line& b) {
    const auto box = [](const Line& l) {
      double x0 = l[0].X, x1 = l[0].X, y0 = l[0].Y, y1 = l[0].Y;
      for (const GeoPoint& q : l) {
        x0 = std::min(x0, q.X), x1 = std::max(x1, q.X), y0 = std::min(y0, q.Y),
        y1 = std::max(y1, q.Y);
      }
      return std::vector<double>{x0, x1, y0, y1};
    };
    const auto p = box(a);
    const auto q = box(b);
    return !(p[1] < q[0] || q[1] < p[0] || p[3] < q[2] || q[3] < p[2]);
  }

  GEOSContextHandle_t context_;
};

}  // namespace curvista::line_oracle
