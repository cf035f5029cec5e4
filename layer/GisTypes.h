#pragma once
// Plain value types shared by every layer, shape and storage: points,
// extents, shape and field kinds. Nothing here owns anything.

#include <cstdint>

namespace curvista {

struct GeoPoint {
  double X = 0.0;
  double Y = 0.0;
  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// Z and M of a vertex, for the layers that carry them.
struct GeoMeasure {
  double Z = 0.0;
  double M = 0.0;
  friend bool operator==(const GeoMeasure&, const GeoMeasure&) = default;
};

// What a line or polygon record holds beside its X and Y: nothing, Z
// (PolyLineZ, PolygonZ: Z, then M when present) or M (PolyLineM, PolygonM).
enum class MeasureKind : uint8_t { None = 0, Z = 1, M = 2 };

struct GeoExtent {
  double XMin = 1.0;
  double YMin = 1.0;
  double XMax = -1.0;
  double YMax = -1.0;

  // Written as a negation so that a NaN bound also makes the extent empty.
  bool IsEmpty() const { return !(XMax >= XMin && YMax >= YMin); }
  friend bool operator==(const GeoExtent&, const GeoExtent&) = default;
};

// The empty extent (1, 1, -1, -1).
constexpr GeoExtent GisNoWorld() {
  return GeoExtent{1.0, 1.0, -1.0, -1.0};
}
// The extent that means "no spatial restriction".
constexpr GeoExtent GisWholeWorld() {
  return GeoExtent{-8.5e307, -8.5e307, 8.5e307, 8.5e307};
}

// The largest magnitude a coordinate or extent bound may have. Beyond it a
// squared distance overflows (from about 1.4e154) and geometry is no longer
// computable; such values come from damaged files, never from real data.
constexpr double GisMaxCoordinate = 1e100;
// False for NaN, infinities and magnitudes beyond GisMaxCoordinate.
constexpr bool GisIsSaneCoordinate(double v) {
  return v <= GisMaxCoordinate && v >= -GisMaxCoordinate;
}

// Union: an empty side yields the other side (the second when the first is
// empty, else the first); otherwise smaller minima and larger maxima.
GeoExtent GisMaxExtent(const GeoExtent& a, const GeoExtent& b);
// Intersection: (0, 0, 0, 0) when the two do not overlap.
GeoExtent GisCommonExtent(const GeoExtent& a, const GeoExtent& b);
// True when the two overlap or touch.
bool GisIsCommonExtent(const GeoExtent& a, const GeoExtent& b);
// True when the point lies inside or on the border of the extent.
bool GisIsPointInsideExtent(const GeoPoint& p, const GeoExtent& e);

enum class ShapeType : uint8_t { Unknown = 0, Point = 2, MultiPoint = 3, Arc = 4, Polygon = 5 };

enum class FieldType : uint8_t { String = 0, Number = 1, Float = 2, Boolean = 3, Date = 4 };

// Bit of a shape type in a layer's SupportedTypes set: 1 << type.
constexpr uint32_t GisShapeTypeBit(ShapeType type) {
  return 1u << static_cast<unsigned>(type);
}

}  // namespace curvista
