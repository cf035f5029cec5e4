#pragma once
// Helpers of the fault tests: the names a write may leave behind and a
// layer large enough to take a while. Snapshots and the child-process runner
// come from the shared test support. Header-only; results are owned by the
// caller.

#include <cmath>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliPath.h"
#include "FolderSnapshot.h"
#include "JobFixtures.h"

namespace curvista::testing {

// Names in `s` of the leftovers a write may leave behind: temporary files,
// backups and the job's staging files.
inline std::vector<std::string> LeftoverNames(const Snapshot& s) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : s) {
    const bool temp = name.size() > 4 && name.compare(name.size() - 4, 4, "~tmp") == 0;
    const bool backup = name.find(".~") != std::string::npos;
    const bool staging = name.find("~job") != std::string::npos;
    if (temp || backup || staging) names.push_back(name);
  }
  return names;
}

// A polygon layer of `count` rings of `vertices` vertices each, with every
// field kind: large enough that its smoothed output takes a while to write.
inline FixtureLayer PolygonLayer(int count, int vertices) {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = AllKindsOfFields();
  for (int i = 0; i < count; ++i) {
    FixtureRecord rec;
    Ring ring;
    const double cx = (i % 100) * 10.0;
    const double cy = (i / 100) * 10.0;
    for (int k = 0; k < vertices; ++k) {
      const double a = -2.0 * 3.14159265358979 * k / vertices;  // clockwise: an outer ring
      ring.emplace_back(cx + 4.0 * std::cos(a), cy + 4.0 * std::sin(a) * (1.0 + 0.2 * (k % 3)));
    }
    ring.push_back(ring.front());
    rec.parts.push_back(ring);
    rec.values = AllKindsValues(i);
    layer.records.push_back(std::move(rec));
  }
  return layer;
}

}  // namespace curvista::testing
