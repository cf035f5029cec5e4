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

// Whether `name` is one a write may leave behind when it is cut short: a
// temporary file, a backup or one of the job's staging files.
inline bool IsLeftoverName(const std::string& name) {
  return name.find("~tmp") != std::string::npos || name.find(".~") != std::string::npos ||
         name.find("~job") != std::string::npos;
}

// Names in `s` of the leftovers a write may leave behind.
inline std::vector<std::string> LeftoverNames(const Snapshot& s) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : s)
    if (IsLeftoverName(name)) names.push_back(name);
  return names;
}

// The table header carries the day of writing (bytes 1 to 3): two runs a
// midnight apart must still count as the same content.
inline Snapshot WithoutTableDates(Snapshot s) {
  for (auto& [name, bytes] : s)
    if (name.ends_with(".dbf") && bytes.size() >= 4) bytes[1] = bytes[2] = bytes[3] = 0;
  return s;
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
