/*
 * Checks that the counts and part starts a record states fit the bytes it has. Each count is
 * tested before an offset is built from it, so the reads stay inside content, and the first rule
 * broken gives the returned reason.
 */
#include "GisShapeRules.h"

#include "GisByteOrder.h"

namespace curvista::shaperules {

std::string CheckRecordLayout(ShapeType type, std::span<const uint8_t> content) {
  const int64_t size = static_cast<int64_t>(content.size());
  switch (type) {
    case ShapeType::Point:
      if (size < static_cast<int64_t>(pointBytes)) return "point record shorter than one point";
      return {};
    case ShapeType::MultiPoint: {
      constexpr auto header = static_cast<int64_t>(multiPointHeaderBytes);
      if (size < header) return "multipoint record shorter than its header";
      const int32_t numPoints = ReadI32LE(content, multiPointCountOffset);
      if (numPoints < 0) return "negative point count";
      // The division rounds down, so a cut-off point does not count: 60 bytes leave 24 after the
      // header, room for 1 point.
      if (numPoints > (size - header) / static_cast<int64_t>(pointBytes)) {
        return "point count beyond the record content";
      }
      return {};
    }
    case ShapeType::Arc:
    case ShapeType::Polygon: {
      constexpr auto fixed = static_cast<int64_t>(partStartsOffset);
      if (size < fixed) return "record shorter than its geometry header";
      const int32_t numParts = ReadI32LE(content, partsOffset);
      const int32_t numPoints = ReadI32LE(content, partPointsCountOffset);
      if (numParts < 0 || numPoints < 0) return "negative part or point count";
      if (numParts > (size - fixed) / static_cast<int64_t>(partStartBytes)) {
        return "part count beyond the record content";
      }
      // numParts is bounded by now, so pointsAt is at most size: 2 parts in 80 bytes put the
      // points at 48, leaving room for 2.
      const int64_t pointsAt = fixed + static_cast<int64_t>(partStartBytes) * numParts;
      if (numPoints > (size - pointsAt) / static_cast<int64_t>(pointBytes)) {
        return "point count beyond the record content";
      }
      int32_t previous = 0;
      for (int32_t i = 0; i < numParts; ++i) {
        const int32_t start =
            ReadI32LE(content, partStartsOffset + partStartBytes * static_cast<size_t>(i));
        if (i == 0 && start != 0) return "first part does not start at point 0";
        // previous begins at 0, so a negative start is refused too. Equal starts pass: 0, 3, 3
        // with 5 points gives an empty middle part.
        if (start < previous) return "part starts decrease";
        if (start > numPoints) return "part start beyond the point count";
        previous = start;
      }
      return {};
    }
    case ShapeType::Unknown:
      break;
  }
  return {};
}

}  // namespace curvista::shaperules
