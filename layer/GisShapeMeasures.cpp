/*
 * Walks the consecutive point pairs of each part in one shared loop; area and length supply the
 * per-edge term and the per-part finish as lambdas.
 */
#include "GisShapeMeasures.h"

#include <cmath>
#include <cstdint>

#include "TGIS_Shape.h"

namespace curvista {

namespace {

// Adds step(a, b) over every edge of each part, each part's sum passed
// through finishPart first.
template <class Step, class FinishPart>
double sumOverEdges(const TGIS_Shape& shape, Step step, FinishPart finishPart) {
  double sum = 0.0;
  if (shape.IsEmpty()) return sum;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    const int32_t size = shape.GetPartSize(part);
    double partSum = 0.0;
    // No edge joins the last point to the first, so a ring must repeat its first point to count in
    // full.
    for (int32_t k = 1; k < size; ++k) {
      partSum += step(shape.GetPoint(part, k - 1), shape.GetPoint(part, k));
    }
    sum += finishPart(partSum);
  }
  return sum;
}

}  // namespace

double GisShapeArea(const TGIS_Shape& shape) {
  if (shape.Type() != ShapeType::Polygon) return 0.0;
  // The ring (0,0) (1,0) (1,1) (0,1) (0,0) sums to 0+1+1+0 = 2, halved to 1; fabs waits for the
  // total so that opposite windings still cancel.
  return std::fabs(sumOverEdges(
      shape, [](const GeoPoint& a, const GeoPoint& b) { return a.X * b.Y - b.X * a.Y; },
      [](double partSum) { return partSum / 2.0; }));
}

double GisShapeLength(const TGIS_Shape& shape) {
  if (shape.Type() != ShapeType::Arc && shape.Type() != ShapeType::Polygon) return 0.0;
  return sumOverEdges(
      shape,
      [](const GeoPoint& a, const GeoPoint& b) {
        return std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y));
      },
      [](double partSum) { return partSum; });
}

}  // namespace curvista
