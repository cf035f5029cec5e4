// Drives the geometry-text reader and the tolerant number reader with
// arbitrary text. The reader may refuse text only with its own two error
// kinds; any other exception escapes and is reported as a fault.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "EGIS_Exception.h"
#include "FuzzFiles.h"
#include "GisFloatText.h"
#include "GisWKT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace curvista;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto shape = ParseWKT(text, nullptr, {}, false, -1, nullptr);
    if (shape) VisitShapeGeometry(*shape);
  } catch (const EGIS_Exception&) {
  } catch (const GisWktAbort&) {
  }
  if (const auto shape = CreateShapeFromWKT(text)) VisitShapeGeometry(*shape);
  try {
    (void)ParseFloatText(text.substr(0, 64));
  } catch (const EGIS_Exception&) {
  }
  return 0;
}
