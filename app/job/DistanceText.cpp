/*
 * Converts a whole string to a double and wants every character used, so "12.5" gives 12.5 while
 * "12.5m", " 5" and "+5" give nothing.
 */
#include "DistanceText.h"

#include <charconv>
#include <cmath>

namespace curvista {

std::optional<double> ParseDistanceText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value) || !(value > 0.0))
    return std::nullopt;
  return value;
}

}  // namespace curvista
