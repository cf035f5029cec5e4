// Drives the geometry-text reader and the tolerant number reader with
// arbitrary text. The reader may refuse text only with its own two error
// kinds; any other exception escapes and is reported as a fault.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "EGIS_Exception.h"
#include "GisFloatText.h"
#include "GisWKT.h"

namespace {

volatile double sink = 0;

// Visits every point the shape claims to have, so that a part table that
// disagrees with the point block is read and caught by the sanitizers.
void visitShape(const curvista::TGIS_Shape& shape) {
  int64_t total = 0;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    const int32_t count = shape.GetPartSize(part);
    if (count < 0) std::abort();
    for (int32_t i = 0; i < count; ++i) {
      const curvista::GeoPoint p = shape.GetPoint(part, i);
      sink = sink + p.X + p.Y;
    }
    total += count;
  }
  const bool hasParts = shape.Type() == curvista::ShapeType::Arc ||
                        shape.Type() == curvista::ShapeType::Polygon;
  // A record may hold points no part refers to (a part count of 0); with
  // parts, the parts must cover the point block exactly.
  if (hasParts && shape.GetNumParts() > 0 && total != shape.GetNumPoints()) std::abort();
  (void)shape.GetExtent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace curvista;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto shape = ParseWKT(text, nullptr, {}, false, -1, nullptr);
    if (shape) visitShape(*shape);
  } catch (const EGIS_Exception&) {
  } catch (const GisWktAbort&) {
  }
  if (const auto shape = CreateShapeFromWKT(text)) visitShape(*shape);
  try {
    (void)ParseFloatText(text.substr(0, 64));
  } catch (const EGIS_Exception&) {
  }
  return 0;
}
