#pragma once
// What a line or polygon record's content holds and how a shape keeps the
// points added to it: the byte layout of the geometry blocks, the rule that
// finds their box, and the point rules of a line part and a ring. The shapes,
// the shapefile reader and the shape builder all go by these.
//
// Content layout (little-endian), after the record's type word:
//   Arc, Polygon: box (4 doubles) | numParts i32 | numPoints i32 | part starts i32 x numParts
//   MultiPoint:   box (4 doubles) | numPoints i32
//   Point:        no header
//   then the points block: numPoints x (X double, Y double)

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "GisTypes.h"

namespace curvista::shaperules {

inline constexpr std::size_t boxBytes = 32;
inline constexpr std::size_t partsOffset = 32;            // Arc, Polygon
inline constexpr std::size_t partPointsCountOffset = 36;  // Arc, Polygon
inline constexpr std::size_t partStartsOffset = 40;       // Arc, Polygon
inline constexpr std::size_t multiPointCountOffset = 32;  // MultiPoint
inline constexpr std::size_t multiPointHeaderBytes = 36;
inline constexpr std::size_t partStartBytes = 4;
inline constexpr std::size_t pointBytes = 16;

// Checks that content holds a complete two-dimensional geometry of type:
// counts non-negative, blocks within the span, part starts from 0,
// non-decreasing, at most the point count. Trailing bytes (Z, M) are
// allowed. Returns an empty string when it does, else the reason. A type
// without geometry has nothing to check.
std::string CheckRecordLayout(ShapeType type, std::span<const uint8_t> content);

// The box of a run of points: the first point opens it, and every later one
// moves the minimum when it is not at least the minimum (so that a NaN
// coordinate shows in the box) or else the maximum when it is beyond it.
inline GeoExtent BoxStart(const GeoPoint& p) {
  return GeoExtent{p.X, p.Y, p.X, p.Y};
}
inline void BoxAdd(GeoExtent& box, double x, double y) {
  if (!(x >= box.XMin)) {
    box.XMin = x;
  } else if (x > box.XMax) {
    box.XMax = x;
  }
  if (!(y >= box.YMin)) {
    box.YMin = y;
  } else if (y > box.YMax) {
    box.YMax = y;
  }
}

// The point rules of a part, for points added one by one after the part's
// first point. A line part keeps further copies of its first point only once
// another point came; a part of nothing but copies of its first point is
// stored doubled. A ring keeps no other copy of its first point and is
// closed with it. holdsOther: the part already keeps a point other than its
// first.
enum class PartKind { Line, Ring };

inline bool PartKeepsPoint(PartKind kind, const GeoPoint& first, const GeoPoint& point,
                           bool holdsOther) {
  return !(point == first) || (kind == PartKind::Line && holdsOther);
}

// Whether the part ends with one more copy of its first point.
inline bool PartEndsWithFirst(PartKind kind, bool holdsOther) {
  return kind == PartKind::Ring || !holdsOther;
}

inline PartKind PartKindOf(ShapeType type) {
  return type == ShapeType::Polygon ? PartKind::Ring : PartKind::Line;
}

}  // namespace curvista::shaperules
