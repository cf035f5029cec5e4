#pragma once
// Builds a free line or polygon shape from whole parts at once: the points
// of a part are kept by the same rules as TGIS_Shape::AddPoint (a reader
// adding them one by one would get the same shape), the box by the same
// rule as unlocking after the reading, and the blocks are written in their
// final size. The builder keeps its buffers from shape to shape; the shape
// Build hands out belongs to the caller.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "GisShapeRules.h"
#include "GisTypes.h"

namespace curvista {

class TGIS_Shape;

class TGIS_ShapeBuilder {
 public:
  // Drops what was added and starts a shape of type (Arc or Polygon).
  void Start(ShapeType type);

  // Adds one part of at least one point: after AddPart, AddPoint of each of
  // the points on an Arc keeps a line part, on a Polygon a closed ring.
  // Throws EGIS_Exception (0035) when the shape would hold more points than
  // a record can count.
  void AddPart(std::span<const GeoPoint> points);

  // The parts as kept so far, for whoever looks at or mends them before the
  // shape is built.
  std::size_t PartCount() const { return partEnds_.size(); }
  std::span<const GeoPoint> Part(std::size_t part) const;
  std::size_t PointCount() const { return points_.size(); }

  // The shape (uid -1, no layer, not borrowed). At least one part must have
  // been added. The builder is empty afterwards.
  std::unique_ptr<TGIS_Shape> Build();

 private:
  ShapeType type_ = ShapeType::Arc;
  shaperules::PartKind kind_ = shaperules::PartKind::Line;
  std::vector<GeoPoint> points_;
  std::vector<std::size_t> partEnds_;
  GeoExtent box_;
};

}  // namespace curvista
