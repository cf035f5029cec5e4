#include "StoredCoordinate.h"

#include <cmath>
#include <string_view>

#include "CoordinateFormat.h"
#include "CoordinateRoundTrip.h"
#include "GisFloatText.h"

namespace curvista {

double StoredCoordinate(double v) {
  double stored;
  if (RoundTripCoordinate(v, stored)) {
    return stored;
  }
  // No text stands for a NaN or an infinity: such a value, which only a
  // repair of a degenerate ring can make, stays as it is, and the validity
  // check that follows every repair refuses the ring.
  if (!std::isfinite(v)) {
    return v;
  }
  // Scientific notation and the like: through the text itself, read the way
  // the geometry text is read.
  char text[MaxCoordinateChars];
  const char* end = FormatCoordinate(v, text);
  return ParseFloatText(std::string_view(text, static_cast<std::size_t>(end - text)));
}

}  // namespace curvista
