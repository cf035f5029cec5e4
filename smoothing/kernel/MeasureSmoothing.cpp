#include "MeasureSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "CoordinateFormat.h"
#include "CoordinateRoundTrip.h"
#include "GisFloatText.h"
#include "SmoothedText.h"

namespace curvista {

namespace {

// The coordinate as the result holds it: what its 15-digit text reads back.
double readBack(double v) {
  double out;
  if (RoundTripCoordinate(v, out)) return out;
  char text[MaxCoordinateChars];
  const char* end = FormatCoordinate(v, text);
  return ParseFloatText(std::string_view(text, static_cast<std::size_t>(end - text)));
}

double distance(const GeoPoint& a, const GeoPoint& b) {
  return std::hypot(b.X - a.X, b.Y - a.Y);
}

}  // namespace

bool IsNoDataMeasure(double m) {
  // Below this an M is "no data" in a shapefile, not a value.
  return m < -1e38;
}

void MeasuresAlongResult(std::span<const GeoPoint> run, std::span<const GeoMeasure> runMeasures,
                         bool ring, std::span<const GeoPoint> smoothed,
                         std::vector<GeoMeasure>& out) {
  out.assign(smoothed.size(), GeoMeasure{});
  // The result keeps the run's vertices in order, some left out (repeats
  // of a first vertex, a loop cut away) and crossing points put in: each
  // result vertex is looked for from the last one found on.
  std::vector<bool> found(smoothed.size(), false);
  std::vector<std::size_t> at(smoothed.size(), 0);  // a found vertex's place in the run
  std::size_t next = 0;
  for (std::size_t j = 0; j < smoothed.size(); ++j) {
    for (std::size_t i = next; i < run.size(); ++i) {
      if (run[i] == smoothed[j]) {
        out[j] = runMeasures[i];
        found[j] = true;
        at[j] = i;
        next = i + 1;
        break;
      }
    }
    // A ring's closing vertex is its first.
    if (!found[j] && ring && j + 1 == smoothed.size() && j > 0 && smoothed[j] == smoothed[0]) {
      out[j] = out[0];
      found[j] = found[0];
      at[j] = at[0];
    }
  }
  // The Z and M at p on run segment k (from vertex k to k + 1), and how
  // far p lies from it.
  const auto onSegment = [&](std::size_t k, GeoPoint p, double& away) {
    const GeoPoint a = run[k];
    const GeoPoint b = run[k + 1];
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2 : 0.0;
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    away = distance({a.X + t * dx, a.Y + t * dy}, p);
    const GeoMeasure ma = runMeasures[k];
    const GeoMeasure mb = runMeasures[k + 1];
    return GeoMeasure{ma.Z + t * (mb.Z - ma.Z), ma.M + t * (mb.M - ma.M)};
  };
  for (std::size_t j = 0; j < smoothed.size(); ++j) {
    if (found[j]) continue;
    std::size_t before = j;
    while (before > 0 && !found[before]) --before;
    std::size_t after = j;
    while (after + 1 < smoothed.size() && !found[after]) ++after;
    // A crossing point the repair put in where it cut a loop away lies on
    // the segment that leaves the vertex before it or on the one that
    // reaches the vertex after it: it takes the Z and M there.
    const bool leaves = found[before] && at[before] + 1 < run.size();
    const bool reaches =
        found[after] && at[after] > 0 && (!found[before] || at[after] > at[before]);
    const bool cut = !found[before] || !found[after] || at[after] != at[before] + 1;
    if (cut && (leaves || reaches)) {
      double fromLeaving = INFINITY;
      double fromReaching = INFINITY;
      const GeoMeasure left =
          leaves ? onSegment(at[before], smoothed[j], fromLeaving) : GeoMeasure{};
      const GeoMeasure reached =
          reaches ? onSegment(at[after] - 1, smoothed[j], fromReaching) : GeoMeasure{};
      out[j] = fromLeaving <= fromReaching ? left : reached;
    } else if (!found[before]) {
      out[j] = out[after];
    } else if (!found[after]) {
      out[j] = out[before];
    } else {
      const double toBefore = distance(smoothed[before], smoothed[j]);
      const double total = toBefore + distance(smoothed[j], smoothed[after]);
      const double t = total > 0 ? toBefore / total : 0.0;
      out[j] = GeoMeasure{out[before].Z + t * (out[after].Z - out[before].Z),
                          out[before].M + t * (out[after].M - out[before].M)};
    }
  }
}

SmoothResult SmoothPartMeasures(SmoothKernel& kernel, std::span<const GeoPoint> points,
                                std::span<const GeoMeasure> measures, bool ring, int degree,
                                std::span<const GeoPoint> smoothed, std::vector<GeoMeasure>& out) {
  const std::size_t n = points.size();
  out.assign(smoothed.size(), GeoMeasure{});
  if (n == 0 || measures.size() != n) return srOk;
  // A no-data measure is run as NaN, which every weighted sum and every
  // interpolation passes on: a vertex whose weights touch one gets no data,
  // measured vertices are smoothed among themselves. At the end NaN becomes
  // the part's first no-data value again.
  double noData = std::nan("");
  for (const GeoMeasure& measure : measures) {
    if (IsNoDataMeasure(measure.M)) {
      noData = measure.M;
      break;
    }
  }
  auto add = [&](std::size_t i) {
    const double m = IsNoDataMeasure(measures[i].M) ? std::nan("") : measures[i].M;
    kernel.AddVertexWithMeasures(points[i].X, points[i].Y, measures[i].Z, m);
  };
  // A ring runs with the same context as SmoothRing gives it: the vertex
  // before the closing one in front, the second one behind, cut off again.
  if (!kernel.StartRunWithMeasures(ring ? n + 2 : n)) return srTooManyVertices;
  if (ring && n >= 2) add(n - 2);
  for (std::size_t i = 0; i < n; ++i) add(i);
  if (ring && n >= 2) add(1);
  if (kernel.SmoothRun(degree) != srOk) return srTooManyVertices;
  std::span<const TSmoothVertex> run = kernel.Run();
  std::span<const SmoothMeasure> runMeasures = kernel.Measures();
  if (ring && n >= 2) {
    const auto trim = static_cast<std::size_t>(RingTrimCount(degree));
    run = run.subspan(trim - 1, run.size() - 2 * trim + 1);
    runMeasures = runMeasures.subspan(trim - 1, run.size());
  }

  std::vector<GeoPoint> stored(run.size());
  std::vector<GeoMeasure> storedMeasures(run.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    stored[i] = {readBack(run[i].X), readBack(run[i].Y)};
    storedMeasures[i] = {runMeasures[i].Z, runMeasures[i].M};
  }
  MeasuresAlongResult(stored, storedMeasures, ring, smoothed, out);
  if (!std::isnan(noData)) {
    for (GeoMeasure& measure : out) {
      if (std::isnan(measure.M)) measure.M = noData;
    }
  }
  // Where the repair starts a ring at a crossing point, its first vertex is
  // interpolated only above, after its closing copy was made: readers take
  // a ring whose last Z or M differs from its first for an unclosed one.
  if (ring && smoothed.size() >= 2 && smoothed.front() == smoothed.back()) out.back() = out.front();
  return srOk;
}

}  // namespace curvista
