#pragma once
// A distance typed by the user (the deviation bound): a finite number above
// 0, read the way C reads it, whatever the locale.

#include <optional>
#include <string_view>

namespace curvista {

// The distance `text` spells, or nothing when it is not a finite number
// above 0 (an empty text, a unit after it, "nan", "inf").
std::optional<double> ParseDistanceText(std::string_view text);

}  // namespace curvista
