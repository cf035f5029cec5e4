// A whole job on files, one thread or pooled, against the reference path
// through the geometry text: the three output files must be byte-identical,
// for lines and polygons, every degree and several thread counts, and a job
// stopped at the vertex limit must stop at the same shape.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FakeJobHost.h"
#include "JobFixtures.h"
#include "SmoothedText.h"
#include "SmoothingJob.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_Viewer.h"

namespace curvista {
namespace {

using namespace curvista::testing;

// What one run leaves behind: the bytes of its three files and what its host was told. Two runs
// count as equal when all five members match.
struct JobOutcome {
  std::string shp, shx, dbf;
  std::vector<std::string> shown;
  int gaugeSteps = 0;
};

JobOutcome runJob(const std::string& input, const std::string& output, int degree, int threads,
                  bool viaText = false) {
  SmoothingJob job;
  FakeJobHost host;
  auto layer = std::make_unique<TGIS_LayerSHP>();
  layer->SetName(JobFileNamePart(input));
  layer->SetPath(input);
  job.SetInput(input, static_cast<TGIS_LayerSHP*>(&host.viewer.Add(std::move(layer))));
  job.OutputPath = output;
  job.SmoothingDegree = degree;
  job.Threads = threads;
  job.ViaText = viaText;
  job.Run(host);
  const std::string base = output.substr(0, output.size() - 4);
  return {ReadBytes(output), ReadBytes(base + ".shx"), ReadBytes(base + ".dbf"), host.shown,
          host.gaugeSteps};
}

// Wiggly lines (some of several parts) or blobs with holes, with a Null
// record among them: enough shapes to keep a pool of workers busy.
FixtureLayer wigglyLayer(bool polygons) {
  FixtureLayer layer;
  layer.shapeType = polygons ? 5 : 3;
  layer.fields = AllKindsOfFields();
  // A fixed seed for each kind makes the layer the same on every call, so a mismatch can be
  // reproduced.
  std::uint64_t state = polygons ? 5 : 3;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Dropping 11 of the 64 bits leaves 53, as many as a double holds exactly; scaled by 2^-53
    // they give a value from 0 up to but not including 1.
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  };
  for (int i = 0; i < 120; ++i) {
    FixtureRecord record;
    record.values = AllKindsValues(i);
    const double x0 = 500000.0 + 1000.0 * (i % 10);
    const double y0 = 5000000.0 + 1000.0 * (i / 10);
    if (i == 17) {
      layer.records.push_back(record);  // a Null shape keeps its uid
      continue;
    }
    const int parts = i % 5 == 0 ? 3 : 1;
    for (int p = 0; p < parts; ++p) {
      // Gives 4 to 303 vertices, so a ring has at least three distinct corners before its closing
      // one, and neighbouring records differ widely in the work they need.
      const int n = 4 + static_cast<int>(next() * 300);
      Ring ring;
      if (polygons) {
        const double radius = p == 0 ? 400.0 : 60.0;
        const double cx = x0 + (p == 0 ? 500.0 : 350.0 + 250.0 * p);
        for (int k = 0; k < n - 1; ++k) {
          const double a = 6.283185307179586 * k / (n - 1);
          const double r = radius * (0.75 + 0.25 * next());
          ring.push_back({cx + r * std::cos(a), y0 + 500.0 + r * std::sin(a)});
        }
        // The closing vertex is copied, not computed: a new random radius would leave the ring
        // open. It brings the n - 1 corners to n vertices.
        ring.push_back(ring.front());
      } else {
        double x = x0 + 300.0 * p;
        double y = y0;
        double heading = next() * 6.28;
        for (int k = 0; k < n; ++k) {
          ring.push_back({x, y});
          // Each step turns by at most 0.7 radians either way, which makes the line wander instead
          // of jumping about.
          heading += (next() - 0.5) * 1.4;
          x += 9.7 * std::cos(heading);
          y += 9.7 * std::sin(heading);
        }
      }
      record.parts.push_back(ring);
    }
    layer.records.push_back(record);
  }
  return layer;
}

TEST(ParallelJob, OutputFilesAreByteIdenticalToTheSequentialJob) {
  TempDir dir;
  for (const bool polygons : {false, true}) {
    const std::string input = dir / (polygons ? "bloby.shp" : "linie.shp");
    WriteShapefile(input, wigglyLayer(polygons));
    for (int degree = 1; degree <= 3; ++degree) {
      const std::string tag = std::string(polygons ? "p" : "l") + std::to_string(degree);
      SCOPED_TRACE(tag);
      // The reference: one thread through the geometry text.
      const JobOutcome one = runJob(input, dir / (tag + "_text.shp"), degree, 1, true);
      // Guards the comparisons below, which would also pass if every run wrote almost nothing.
      ASSERT_GT(one.shp.size(), 100000u);
      for (const int threads : {1, 2, 7}) {
        SCOPED_TRACE(threads);
        const JobOutcome many =
            runJob(input, dir / (tag + "_t" + std::to_string(threads) + ".shp"), degree, threads);
        // The files are compared inside EXPECT_TRUE because EXPECT_EQ would print their binary
        // contents on a mismatch.
        EXPECT_TRUE(one.shp == many.shp);
        EXPECT_TRUE(one.shx == many.shx);
        EXPECT_TRUE(one.dbf == many.dbf);
        EXPECT_EQ(one.gaugeSteps, many.gaugeSteps);
        EXPECT_EQ(one.shown, many.shown);
      }
    }
  }
}

TEST(ParallelJob, VertexLimitStopsAtTheSameShapeOnFiles) {
  TempDir dir;
  FixtureLayer layer = wigglyLayer(false);
  // Record 9 is too long for degree 3 (more than 625,001 vertices).
  Ring longLine;
  // At degree 3 the passes turn 625,002 vertices into 1,250,002, then 2,500,002, then 5,000,002,
  // just over the limit of 5,000,000. One vertex fewer would end at 4,999,994 and pass.
  for (int k = 0; k < 625002; ++k) {
    longLine.push_back({k * 0.5, (k % 3) * 0.25});
  }
  layer.records[8].parts = {longLine};
  const std::string input = dir / "dluga.shp";
  WriteShapefile(input, layer);
  const JobOutcome one = runJob(input, dir / "d_t1.shp", 3, 1);
  const JobOutcome many = runJob(input, dir / "d_t6.shp", 3, 6);
  EXPECT_EQ(one.shown, std::vector<std::string>{
                           "Zbyt wiele węzłów w pojedyńczym obiekcie. Aplikacja przerwana."});
  // The eight records before the long one advance the gauge; the one that hits the limit does not.
  EXPECT_EQ(one.gaugeSteps, 8);
  EXPECT_TRUE(one.shp == many.shp);
  EXPECT_TRUE(one.shx == many.shx);
  EXPECT_TRUE(one.dbf == many.dbf);
  // The pooled run must also show the message just once, however many workers it has.
  EXPECT_EQ(one.shown, many.shown);
  EXPECT_EQ(one.gaugeSteps, many.gaugeSteps);
}

}  // namespace
}  // namespace curvista
