#pragma once
// Shape geometry as the tests write it: parts of x/y pairs, and the bytes of
// a polyline or polygon record built from them, the way a file holds it.
// Written field by field, independent of the layer's own record code, so a
// fault there cannot hide in the fixtures.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ByteFields.h"

namespace curvista::testing {

using Ring = std::vector<std::pair<double, double>>;
using Parts = std::vector<Ring>;

// The bounding box of the points added; all zero while none is.
struct FixtureBox {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool any = false;
  void add(double x, double y) {
    if (!any) {
      xmin = xmax = x;
      ymin = ymax = y;
      any = true;
      return;
    }
    xmin = std::min(xmin, x);
    ymin = std::min(ymin, y);
    xmax = std::max(xmax, x);
    ymax = std::max(ymax, y);
  }
};

// Appends the content of a polyline or polygon record after its shape type:
// the box of the points, the part count, the point count, the part starts,
// then the points.
template <class Bytes>
void AppendPartsRecord(Bytes& out, const Parts& parts) {
  FixtureBox box;
  int32_t points = 0;
  for (const auto& part : parts) {
    for (const auto& [x, y] : part) box.add(x, y);
    points += static_cast<int32_t>(part.size());
  }
  AppendDouble(out, box.xmin);
  AppendDouble(out, box.ymin);
  AppendDouble(out, box.xmax);
  AppendDouble(out, box.ymax);
  AppendLE32(out, static_cast<int32_t>(parts.size()));
  AppendLE32(out, points);
  int32_t start = 0;
  for (const auto& part : parts) {
    AppendLE32(out, start);
    start += static_cast<int32_t>(part.size());
  }
  for (const auto& part : parts) {
    for (const auto& [x, y] : part) {
      AppendDouble(out, x);
      AppendDouble(out, y);
    }
  }
}

// The record content alone, as a shape borrows it from a read buffer.
inline std::vector<uint8_t> PartsRecord(const Parts& parts) {
  std::vector<uint8_t> record;
  AppendPartsRecord(record, parts);
  return record;
}

}  // namespace curvista::testing
