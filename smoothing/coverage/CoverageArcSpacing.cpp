#include "CoverageArcSpacing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace curvista {

namespace {

// A run of tiny segments beside a huge one would otherwise put thousands of
// points into it; past this many doublings the rest stays one segment.
constexpr int maxSteps = 60;

double segmentLength(GeoPoint a, GeoPoint b) {
  return std::hypot(b.X - a.X, b.Y - a.Y);
}

// A length that can start a grading: positive and finite. Others (no
// neighbour, a degenerate or overflowing one) grade nothing.
double usable(double length) {
  return length > 0 && std::isfinite(length) ? length : INFINITY;
}

}  // namespace

void GradeArcSpacing(std::span<const GeoPoint> line, bool closed, std::vector<GeoPoint>& out) {
  out.clear();
  const std::size_t n = line.size();
  if (n < 2) {
    out.assign(line.begin(), line.end());
    return;
  }
  const std::size_t segments = closed ? n : n - 1;
  const auto point = [&](std::size_t k) { return line[k % n]; };
  const auto length = [&](std::size_t s) { return segmentLength(point(s), point(s + 1)); };
  std::vector<double> fromEnd;
  for (std::size_t s = 0; s < segments; ++s) {
    const GeoPoint a = point(s);
    const GeoPoint b = point(s + 1);
    out.push_back(a);
    const double total = length(s);
    if (!(total > 0) || !std::isfinite(total)) {
      continue;
    }
    const bool hasBefore = closed || s > 0;
    const bool hasAfter = closed || s + 1 < segments;
    const double before = hasBefore ? length(s == 0 ? segments - 1 : s - 1) : INFINITY;
    double stepStart = usable(before);
    // The kernel never splits a line's last segment and moves the vertex
    // before it toward the line's end itself, so a long last segment hands
    // that vertex a displacement as a long next segment would: it is graded
    // down to the length of the segment before it, toward the end.
    double stepEnd = usable(hasAfter ? length(s + 1) : closed ? INFINITY : before / 2);
    double usedStart = 0;
    double usedEnd = 0;
    fromEnd.clear();
    int steps = 0;
    // Each step doubles the smaller side's last step, so the part left in
    // the middle is never shorter than the step beside it.
    while (steps < maxSteps) {
      const double smaller = std::min(stepStart, stepEnd);
      const double left = total - usedStart - usedEnd;
      if (!(left > MaxGradedSpacingRatio * smaller)) {
        break;
      }
      ++steps;
      if (stepStart <= stepEnd) {
        stepStart *= 2;
        usedStart += stepStart;
        const double t = usedStart / total;
        out.push_back({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t});
      } else {
        stepEnd *= 2;
        usedEnd += stepEnd;
        fromEnd.push_back(usedEnd / total);
      }
    }
    for (std::size_t k = fromEnd.size(); k-- > 0;) {
      const double t = fromEnd[k];
      out.push_back({b.X + (a.X - b.X) * t, b.Y + (a.Y - b.Y) * t});
    }
  }
  if (!closed) {
    out.push_back(line[n - 1]);
  }
}

}  // namespace curvista
