// The pooled procedures against the sequential ones on in-memory layers: the
// same shapes, bytes and uids in the output, the same gauge steps and
// messages, the same shape stopping the job, and a failing read ending the
// job after exactly the shapes before it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeSmoothingHost.h"
#include "RecordBytes.h"
#include "SmoothedText.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"
#include "linie.h"
#include "poligony.h"

namespace curvista {
namespace {

// A layer whose read of one uid fails, like a damaged record would.
class FailingLayer : public TGIS_LayerVector {
 public:
  explicit FailingLayer(int32_t failingUid) : failingUid_(failingUid) {}
  TGIS_Shape* GetShape(int32_t uid) override {
    if (uid == failingUid_) {
      throw std::runtime_error("record cannot be read");
    }
    return TGIS_LayerVector::GetShape(uid);
  }

 private:
  int32_t failingUid_;
};

struct Lcg {
  std::uint64_t state;
  double Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  }
};

// A shape holding exactly the given vertices, as a record read from a file
// would (adding them point by point would already drop some repeats).
template <class Shape>
void addShape(TGIS_LayerVector& layer, const std::vector<std::vector<GeoPoint>>& parts) {
  testing::Parts xy;
  for (const auto& part : parts) {
    xy.emplace_back();
    for (const GeoPoint& p : part) xy.back().emplace_back(p.X, p.Y);
  }
  const std::vector<uint8_t> record = testing::PartsRecord(xy);
  Shape shape(nullptr, record, false, 0, nullptr);
  layer.AddShape(&shape, false);
}

void addLine(TGIS_LayerVector& layer, const std::vector<std::vector<GeoPoint>>& parts) {
  addShape<TGIS_ShapeArc>(layer, parts);
}

void addPolygon(TGIS_LayerVector& layer, const std::vector<std::vector<GeoPoint>>& rings) {
  addShape<TGIS_ShapePolygon>(layer, rings);
}

std::vector<GeoPoint> wiggle(Lcg& rng, int count, double x, double y) {
  std::vector<GeoPoint> points;
  double heading = rng.Next() * 6.28;
  for (int i = 0; i < count; ++i) {
    points.push_back({x, y});
    heading += (rng.Next() - 0.5) * 1.5;
    x += 7.3 * std::cos(heading);
    y += 7.3 * std::sin(heading);
  }
  return points;
}

std::vector<GeoPoint> blob(Lcg& rng, int count, double cx, double cy, double radius) {
  std::vector<GeoPoint> ring;
  for (int i = 0; i < count - 1; ++i) {
    const double a = 6.283185307179586 * i / (count - 1);
    const double r = radius * (0.7 + 0.3 * rng.Next());
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  ring.push_back(ring.front());
  return ring;
}

// Many shapes of mixed sizes with the awkward ones among them: two-vertex
// and multi-part lines, repeated vertices, coordinates that need the
// scientific notation, polygons with holes.
void fillLines(TGIS_LayerVector& layer, int shapes) {
  Lcg rng{7};
  for (int s = 0; s < shapes; ++s) {
    const double x = 500000.0 + 1000.0 * (s % 17);
    const double y = 5000000.0 + 1000.0 * (s / 17);
    switch (s % 9) {
      case 0:
        addLine(layer, {{{x, y}, {x + 10, y}}});
        break;
      case 1:
        addLine(layer,
                {wiggle(rng, 5, x, y), wiggle(rng, 40, x + 300, y), wiggle(rng, 3, x, y + 300)});
        break;
      case 2:
        addLine(layer, {{{x, y}, {x, y}, {x + 5, y + 5}, {x + 5, y + 5}, {x + 9, y}}});
        break;
      case 3:
        addLine(layer, {{{1e-5, 2e-5}, {3e15, -4e-7}, {1.5e-5, 7.0}, {0.0, -0.0}}});
        break;
      case 4:
        // Every vertex the same, and a line running back and forth.
        addLine(layer, {{{x, y}, {x, y}, {x, y}}, {{x, y}, {x + 10, y}, {x, y}, {x + 10, y}}});
        break;
      case 5:
        addLine(layer, {});  // a shape without parts adds nothing
        break;
      default:
        addLine(layer, {wiggle(rng, 2 + static_cast<int>(rng.Next() * 600), x, y)});
    }
  }
}

void fillPolygons(TGIS_LayerVector& layer, int shapes) {
  Lcg rng{11};
  for (int s = 0; s < shapes; ++s) {
    const double x = 500000.0 + 1000.0 * (s % 17);
    const double y = 5000000.0 + 1000.0 * (s / 17);
    switch (s % 7) {
      case 0:
        addPolygon(layer, {{{x, y}, {x, y + 10}, {x + 10, y + 10}, {x + 10, y}, {x, y}}});
        break;
      case 1:
        addPolygon(layer, {blob(rng, 300, x, y, 400), blob(rng, 30, x - 100, y, 50),
                           blob(rng, 20, x + 100, y, 40)});
        break;
      case 2:
        addPolygon(layer, {blob(rng, 4, x, y, 100), blob(rng, 60, x + 500, y + 500, 200)});
        break;
      case 3:
        // A ring of one repeated vertex, and one that runs back and forth
        // over its closing edge, so that inner vertices land on its start.
        addPolygon(layer, {{{x, y}, {x, y}, {x, y}, {x, y}},
                           {{x, y}, {x + 10, y}, {x, y}, {x + 10, y}, {x, y}}});
        break;
      case 4:
        addPolygon(layer, {});
        break;
      default:
        addPolygon(layer, {blob(rng, 8 + static_cast<int>(rng.Next() * 500), x, y, 450)});
    }
  }
}

// The output layer's shapes as the writer would see them.
struct OutputShape {
  int32_t uid;
  ShapeType type;
  std::vector<uint8_t> header;
  std::vector<uint8_t> points;
};

std::vector<OutputShape> snapshot(const TGIS_LayerVector& layer) {
  std::vector<OutputShape> shapes;
  for (const auto& s : layer.InMemoryShapes()) {
    if (s->IsDeleted()) {
      continue;
    }
    shapes.push_back({s->Uid(),
                      s->Type(),
                      {s->HeaderData(), s->HeaderData() + s->HeaderBytes()},
                      {s->PointsData(), s->PointsData() + s->PointsBytes()}});
  }
  return shapes;
}

void expectSameOutput(const FakeSmoothingHost& sequential, const FakeSmoothingHost& pooled) {
  const auto a = snapshot(sequential.output);
  const auto b = snapshot(pooled.output);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("output shape " + std::to_string(i));
    EXPECT_EQ(a[i].uid, b[i].uid);
    EXPECT_EQ(a[i].type, b[i].type);
    EXPECT_TRUE(a[i].header == b[i].header);
    EXPECT_TRUE(a[i].points == b[i].points);
  }
  EXPECT_EQ(sequential.shownMessages, pooled.shownMessages);
  EXPECT_EQ(sequential.gaugeMax, pooled.gaugeMax);
  EXPECT_EQ(sequential.gaugePosition, pooled.gaugePosition);
  EXPECT_EQ(sequential.finished, pooled.finished);
}

// Smooths `input` into the host's output with `threads` threads.
SmoothResult smooth(FakeSmoothingHost& host, TGIS_LayerVector& input, bool polygons, int threads,
                    ReadBackPath path) {
  host.settings.Threads = threads;
  host.settings.ReadBack = path;
  return (polygons ? host.Polygons(input) : host.Lines(input)).Status;
}

struct Case {
  const char* name;
  bool polygons;
  int degree;
  int threads;
  ReadBackPath path;
};

// The text path of the sequential procedures is the reference: one thread
// with the direct read-back and no pool, the pool with either path, give
// the same bytes.
TEST(ParallelSmoothing, PooledOutputEqualsSequentialOutput) {
  constexpr ReadBackPath direct = ReadBackPath::Direct;
  const Case cases[] = {
      {"lines d1 t1", false, 1, 1, direct},
      {"lines d3 t1", false, 3, 1, direct},
      {"lines d1 t2", false, 1, 2, direct},
      {"lines d2 t3", false, 2, 3, direct},
      {"lines d3 t8", false, 3, 8, direct},
      {"lines d2 t4 text", false, 2, 4, ReadBackPath::Text},
      {"polygons d1 t1", true, 1, 1, direct},
      {"polygons d3 t1", true, 3, 1, direct},
      {"polygons d1 t2", true, 1, 2, direct},
      {"polygons d2 t5", true, 2, 5, direct},
      {"polygons d3 t8", true, 3, 8, direct},
      {"polygons d3 t3 text", true, 3, 3, ReadBackPath::Text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIS_LayerVector input;
    if (c.polygons) {
      fillPolygons(input, 150);
    } else {
      fillLines(input, 300);
    }
    FakeSmoothingHost one(c.degree);
    EXPECT_EQ(smooth(one, input, c.polygons, 1, ReadBackPath::Text), srOk);
    FakeSmoothingHost many(c.degree);
    EXPECT_EQ(smooth(many, input, c.polygons, c.threads, c.path), srOk);
    ASSERT_GT(snapshot(one.output).size(), 100u);
    expectSameOutput(one, many);
    EXPECT_GT(many.messageCalls, 0);
  }
}

TEST(ParallelSmoothing, VertexLimitStopsAtTheSameShape) {
  // Shape 5 has a part too large for the runs; shapes 1-4 are saved, the
  // ones after it are not, although the pool may have smoothed them already.
  for (const bool polygons : {false, true}) {
    SCOPED_TRACE(polygons ? "polygons" : "lines");
    TGIS_LayerVector input;
    Lcg rng{3};
    for (int s = 1; s <= 40; ++s) {
      if (s == 5) {
        std::vector<GeoPoint> huge(MaxRunVertices + 1);
        for (size_t i = 0; i < huge.size(); ++i) {
          huge[i] = {static_cast<double>(i), static_cast<double>(i % 7)};
        }
        if (polygons) {
          huge.back() = huge.front();
          addPolygon(input, {huge});
        } else {
          addLine(input, {huge});
        }
      } else if (polygons) {
        addPolygon(input, {blob(rng, 50, 100.0 * s, 0, 40)});
      } else {
        addLine(input, {wiggle(rng, 50, 100.0 * s, 0)});
      }
    }
    FakeSmoothingHost one(3);
    EXPECT_EQ(smooth(one, input, polygons, 1, ReadBackPath::Text), srTooManyVertices);
    ASSERT_EQ(snapshot(one.output).size(), 4u);
    ASSERT_EQ(
        one.shownMessages,
        std::vector<std::string>{"Zbyt wiele węzłów w pojedyńczym obiekcie. Aplikacja przerwana."});
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      FakeSmoothingHost many(3);
      EXPECT_EQ(smooth(many, input, polygons, threads, ReadBackPath::Direct), srTooManyVertices);
      expectSameOutput(one, many);
    }
  }
}

TEST(ParallelSmoothing, ReadFailureEndsTheJobAfterTheShapesBeforeIt) {
  // Uid 23 cannot be read. The pool has read past it before the shapes in
  // front of it are added, but must fail only after exactly those.
  FailingLayer input(23);
  fillLines(input, 60);
  FakeSmoothingHost one(2);
  EXPECT_THROW(one.Lines(input), std::runtime_error);
  EXPECT_EQ(one.gaugePosition, 22);
  ASSERT_GT(snapshot(one.output).size(), 15u);
  for (const int threads : {1, 6}) {
    SCOPED_TRACE(threads);
    FakeSmoothingHost many(2);
    EXPECT_THROW(smooth(many, input, false, threads, ReadBackPath::Direct), std::runtime_error);
    expectSameOutput(one, many);
  }
}

TEST(ParallelSmoothing, AHostThatStopsTheJobWhilePumpingEndsItAfterTheSameShapes) {
  // Closing the window mid-job: the host's event pump raises once 30 shapes
  // are done, with workers busy and later shapes read ahead. The job ends
  // with that error, the workers are gone, and the output is what the
  // sequential procedures leave.
  struct Stop {};
  class StoppingHost : public FakeSmoothingHost {
   public:
    using FakeSmoothingHost::FakeSmoothingHost;
    void ProcessMessages() override {
      ++messageCalls;
      if (gaugePosition >= 30) throw Stop{};
    }
  };
  TGIS_LayerVector input;
  fillPolygons(input, 200);
  StoppingHost one(3);
  EXPECT_THROW(one.Polygons(input), Stop);
  ASSERT_GT(snapshot(one.output).size(), 20u);
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    StoppingHost many(3);
    EXPECT_THROW(smooth(many, input, true, threads, ReadBackPath::Direct), Stop);
    expectSameOutput(one, many);
  }
}

}  // namespace
}  // namespace curvista
