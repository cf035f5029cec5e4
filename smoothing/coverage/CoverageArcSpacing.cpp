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

// The grading of `line` handed to `sink`, point by point: Point(k) for the
// line's own point k, Along(from, to, t) for one put in t of the way from
// point `from` to point `to`.
template <class Sink>
void grade(std::span<const GeoPoint> line, bool closed, Sink& sink) {
  const std::size_t n = line.size();
  if (n < 2) {
    for (std::size_t k = 0; k < n; ++k) {
      sink.Point(k);
    }
    return;
  }
  const std::size_t segments = closed ? n : n - 1;
  const auto point = [&](std::size_t k) { return line[k % n]; };
  const auto length = [&](std::size_t s) { return segmentLength(point(s), point(s + 1)); };
  std::vector<double> fromEnd;
  for (std::size_t s = 0; s < segments; ++s) {
    const std::size_t from = s;
    const std::size_t to = (s + 1) % n;
    sink.Point(from);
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
        sink.Along(from, to, usedStart / total);
      } else {
        stepEnd *= 2;
        usedEnd += stepEnd;
        fromEnd.push_back(usedEnd / total);
      }
    }
    for (std::size_t k = fromEnd.size(); k-- > 0;) {
      sink.Along(to, from, fromEnd[k]);
    }
  }
  if (!closed) {
    sink.Point(n - 1);
  }
}

}  // namespace

void GradeArcSpacing(std::span<const GeoPoint> line, bool closed, std::vector<GeoPoint>& out) {
  struct Sink {
    std::span<const GeoPoint> line;
    std::vector<GeoPoint>& out;
    void Point(std::size_t k) { out.push_back(line[k]); }
    void Along(std::size_t from, std::size_t to, double t) {
      const GeoPoint a = line[from];
      const GeoPoint b = line[to];
      out.push_back({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t});
    }
  } sink{line, out};
  out.clear();
  grade(line, closed, sink);
}

void GradeArcSpacing(std::span<const GeoPoint> line, std::span<const GeoMeasure> measures,
                     bool closed, std::vector<GeoPoint>& out,
                     std::vector<GeoMeasure>& outMeasures) {
  struct Sink {
    std::span<const GeoPoint> line;
    std::span<const GeoMeasure> measures;
    std::vector<GeoPoint>& out;
    std::vector<GeoMeasure>& outMeasures;
    void Point(std::size_t k) {
      out.push_back(line[k]);
      outMeasures.push_back(measures[k]);
    }
    // Z and M change along the segment as X and Y do.
    void Along(std::size_t from, std::size_t to, double t) {
      const GeoPoint a = line[from];
      const GeoPoint b = line[to];
      out.push_back({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t});
      const GeoMeasure ma = measures[from];
      const GeoMeasure mb = measures[to];
      outMeasures.push_back({ma.Z + (mb.Z - ma.Z) * t, ma.M + (mb.M - ma.M) * t});
    }
  } sink{line, measures, out, outMeasures};
  out.clear();
  outMeasures.clear();
  grade(line, closed, sink);
}

}  // namespace curvista
