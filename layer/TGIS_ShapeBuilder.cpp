#include "TGIS_ShapeBuilder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>

#include "EGIS_Exception.h"
#include "GisByteOrder.h"
#include "TGIS_Shape.h"

namespace curvista {

using namespace shaperules;

void TGIS_ShapeBuilder::Start(ShapeType type) {
  assert((type == ShapeType::Arc || type == ShapeType::Polygon) && "only parts have parts");
  type_ = type;
  kind_ = PartKindOf(type);
  points_.clear();
  partEnds_.clear();
}

void TGIS_ShapeBuilder::AddPart(std::span<const GeoPoint> points) {
  assert(!points.empty() && "a part holds at least one point");
  // The record counts its points in 32 bits; the closing copy comes on top.
  constexpr auto maxPoints = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  if (points.size() >= maxPoints - points_.size() ||
      partEnds_.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILETOOLARGE, "shape", 0,
                         "more points than a record can count");
  }
  const GeoPoint first = points[0];
  // Every point kept goes into the box in the order the shape holds them,
  // as unlocking after the reading finds it.
  if (points_.empty()) {
    box_ = BoxStart(first);
  } else {
    BoxAdd(box_, first.X, first.Y);
  }
  // Grown by doubling: a reservation of the exact size for each part would
  // copy the shape's points once per part, which a shape of ten thousand
  // islands turns into minutes.
  const std::size_t needed = points_.size() + points.size() + 1;
  if (needed > points_.capacity()) points_.reserve(std::max(needed, 2 * points_.capacity()));
  points_.push_back(first);
  bool holdsOther = false;
  std::size_t i = 1;
  for (; i < points.size(); ++i) {
    const GeoPoint& p = points[i];
    if (!PartKeepsPoint(kind_, first, p, holdsOther)) continue;
    points_.push_back(p);
    BoxAdd(box_, p.X, p.Y);
    holdsOther = holdsOther || !(p == first);
    if (holdsOther && kind_ == PartKind::Line) break;
  }
  // A line part that holds another point keeps every point after it.
  for (++i; i < points.size(); ++i) {
    const GeoPoint& p = points[i];
    points_.push_back(p);
    BoxAdd(box_, p.X, p.Y);
  }
  if (PartEndsWithFirst(kind_, holdsOther)) {
    points_.push_back(first);
    BoxAdd(box_, first.X, first.Y);
  }
  partEnds_.push_back(points_.size());
}

std::span<const GeoPoint> TGIS_ShapeBuilder::Part(std::size_t part) const {
  const std::size_t start = part == 0 ? 0 : partEnds_[part - 1];
  return std::span<const GeoPoint>(points_).subspan(start, partEnds_[part] - start);
}

std::unique_ptr<TGIS_Shape> TGIS_ShapeBuilder::Build() {
  assert(!partEnds_.empty() && "a shape is built of at least one part");
  std::vector<uint8_t> header(partStartsOffset + partStartBytes * partEnds_.size());
  const std::span<uint8_t> h(header);
  WriteF64LE(h, 0, box_.XMin);
  WriteF64LE(h, 8, box_.YMin);
  WriteF64LE(h, 16, box_.XMax);
  WriteF64LE(h, 24, box_.YMax);
  WriteI32LE(h, partsOffset, static_cast<int32_t>(partEnds_.size()));
  WriteI32LE(h, partPointsCountOffset, static_cast<int32_t>(points_.size()));
  std::size_t start = 0;
  for (std::size_t i = 0; i < partEnds_.size(); ++i) {
    WriteI32LE(h, partStartsOffset + partStartBytes * i, static_cast<int32_t>(start));
    start = partEnds_[i];
  }

  std::vector<uint8_t> block;
  if constexpr (std::endian::native == std::endian::little && sizeof(GeoPoint) == pointBytes) {
    // The points are already laid out as the block holds them.
    const auto* bytes = reinterpret_cast<const uint8_t*>(points_.data());
    block.assign(bytes, bytes + pointBytes * points_.size());
  } else {
    block.resize(pointBytes * points_.size());
    const std::span<uint8_t> b(block);
    for (std::size_t i = 0; i < points_.size(); ++i) {
      WriteF64LE(b, pointBytes * i, points_[i].X);
      WriteF64LE(b, pointBytes * i + 8, points_[i].Y);
    }
  }

  std::unique_ptr<TGIS_Shape> shape;
  if (type_ == ShapeType::Polygon) {
    shape = std::make_unique<TGIS_ShapePolygon>(nullptr, std::span<const uint8_t>{}, false, -1,
                                                nullptr);
  } else {
    shape =
        std::make_unique<TGIS_ShapeArc>(nullptr, std::span<const uint8_t>{}, false, -1, nullptr);
  }
  shape->adoptBlocks(std::move(header), std::move(block));
  points_.clear();
  partEnds_.clear();
  return shape;
}

}  // namespace curvista
