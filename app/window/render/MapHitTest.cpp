/*
 * Answers a click by walking the layer's shapes around the point and testing each according to its
 * type. Areas combine a ring test with an outline test, lines use the outline alone, and markers
 * compare point by point. Distances stay squared throughout, so the tolerance is squared once up
 * front.
 */
#include "MapHitTest.h"

#include <algorithm>
#include <cmath>

#include "GisSegmentDistance.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"

namespace curvista {

namespace {

bool nearOutline(const TGIS_Shape& shape, const GeoPoint& p, double tolerance2) {
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    const int32_t count = shape.GetPartSize(part);
    // A part of one point has no segment for the loop below, so it is measured as a segment of
    // zero length.
    if (count == 1 &&
        GisSegmentDistance2(p, shape.GetPoint(part, 0), shape.GetPoint(part, 0)) <= tolerance2) {
      return true;
    }
    for (int32_t i = 1; i < count; ++i) {
      if (GisSegmentDistance2(p, shape.GetPoint(part, i - 1), shape.GetPoint(part, i)) <=
          tolerance2) {
        return true;
      }
    }
  }
  return false;
}

// Even-odd over every ring, as the view fills areas: a point in a hole is
// outside.
bool insideRings(const TGIS_Shape& shape, const GeoPoint& p) {
  bool inside = false;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    const int32_t count = shape.GetPartSize(part);
    if (count < 3) {
      continue;
    }
    // Starting from the last point closes the ring even when its first point is not repeated.
    GeoPoint previous = shape.GetPoint(part, count - 1);
    for (int32_t i = 0; i < count; ++i) {
      const GeoPoint current = shape.GetPoint(part, i);
      // Counts edges crossing the horizontal line through p to its right. The strict comparison on
      // both ends skips level edges, so the division never meets zero, and counts a vertex at p's
      // height once. In a square from 0 to 10, p (4, 5) crosses only the side at X = 10: inside.
      if ((current.Y > p.Y) != (previous.Y > p.Y) &&
          p.X < previous.X +
                    (p.Y - previous.Y) * (current.X - previous.X) / (current.Y - previous.Y)) {
        inside = !inside;
      }
      previous = current;
    }
  }
  return inside;
}

bool markerHit(const TGIS_Shape& shape, const GeoPoint& p, double tolerance2) {
  const int32_t count = shape.GetNumPoints();
  for (int32_t i = 0; i < count; ++i) {
    const GeoPoint q =
        shape.Type() == ShapeType::Point ? shape.GetPoint(0, 0) : shape.GetPoint(0, i);
    if (GisSegmentDistance2(p, q, q) <= tolerance2) {
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t MapHitTest::FindShapeAt(TGIS_LayerVector& layer, const GeoPoint& at, double tolerance) {
  const double tolerance2 = tolerance * tolerance;
  const GeoExtent around{at.X - tolerance, at.Y - tolerance, at.X + tolerance, at.Y + tolerance};
  int32_t found = 0;
  for (layer.MoveFirst(around, {}, ShapeType::Unknown, true); !layer.Eof(); layer.MoveNext()) {
    const TGIS_Shape* shape = layer.CurrentShape();
    if (!shape || shape->IsEmpty() || shape->IsDeleted() || shape->IsHidden()) {
      continue;
    }
    bool hit = false;
    switch (shape->Type()) {
      case ShapeType::Polygon:
        // The outline test also catches a point just outside the area or just within a hole.
        hit = insideRings(*shape, at) || nearOutline(*shape, at, tolerance2);
        break;
      case ShapeType::Arc:
        hit = nearOutline(*shape, at, tolerance2);
        break;
      case ShapeType::Point:
      case ShapeType::MultiPoint:
        hit = markerHit(*shape, at, tolerance2);
        break;
      default:
        break;
    }
    if (hit) {
      // No early exit: a later hit replaces an earlier one, so hits on 3 and then 8 give 8.
      found = shape->Uid();
    }
  }
  return found;
}

}  // namespace curvista
