#pragma once
// The measured mode of the coverage targets: every input vertex gets Z and
// M affine in its X and Y. Smoothing with the weights of X and Y keeps them
// that function of each output vertex's own X and Y, and carrying them
// through the shared arcs gives every shape through a point the same Z and
// M there. Header only, for the fuzz targets.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "FakeSmoothingHost.h"
#include "GisWKT.h"

namespace curvista::fuzz_measures {

inline GeoMeasure Affine(GeoPoint p) {
  return {2 * p.X - p.Y + 3, 0.5 * p.X + p.Y};
}

// Adds the shape of wkt to the host's input with affine Z and M, and has
// the host keep them.
inline void AddMeasuredInput(FakeSmoothingHost& host, const std::string& wkt) {
  const auto shape = CreateShapeFromWKT(wkt);
  std::vector<GeoMeasure> values;
  for (int32_t part = 0; part < shape->GetNumParts(); ++part) {
    for (int32_t i = 0; i < shape->GetPartSize(part); ++i) {
      values.push_back(Affine(shape->GetPoint(part, i)));
    }
  }
  shape->SetMeasures(MeasureKind::Z, values, true);
  host.input.AddShape(shape.get(), false);
  host.settings.KeepMeasures = true;
}

// What is wrong with the output's Z and M, or null.
inline const char* MeasuresFault(const TGIS_LayerVector& output) {
  std::vector<std::pair<GeoPoint, GeoMeasure>> seen;
  for (const TGIS_Shape* shape : FakeSmoothingHost::liveShapes(output)) {
    if (shape->Measures() != MeasureKind::Z || !shape->HasM()) return "a shape lost its Z and M";
    for (int32_t part = 0; part < shape->GetNumParts(); ++part) {
      for (int32_t i = 0; i < shape->GetPartSize(part); ++i) {
        const GeoPoint p = shape->GetPoint(part, i);
        const GeoMeasure m = shape->GetMeasure(part, i);
        const GeoMeasure want = Affine(p);
        // The stored X and Y are rounded to 15 digits.
        const double scale = 1 + std::fabs(p.X) + std::fabs(p.Y);
        if (!(std::fabs(m.Z - want.Z) <= 1e-9 * scale) ||
            !(std::fabs(m.M - want.M) <= 1e-9 * scale)) {
          return "a vertex's Z or M is not smoothed with its X and Y";
        }
        seen.emplace_back(p, m);
      }
    }
  }
  std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
    return a.first.X != b.first.X ? a.first.X < b.first.X : a.first.Y < b.first.Y;
  });
  for (std::size_t k = 1; k < seen.size(); ++k) {
    if (seen[k].first == seen[k - 1].first && !(seen[k].second == seen[k - 1].second)) {
      return "two shapes through one point with other Z or M there";
    }
  }
  return nullptr;
}

}  // namespace curvista::fuzz_measures
