// Speed of the smoothing engine: the kernel per degree, the cost of the
// per-vertex message hook, the coordinate formatter, and the procedures end to
// end on an in-memory layer.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoordinateFormat.h"
#include "GisWKT.h"
#include "SmoothKernel.h"
#include "SmoothedText.h"
#include "SmoothingHost.h"
#include "TGIS_LayerVector.h"
#include "poligony.h"

namespace curvista {
namespace {

// A wiggly line in projected metres, like a river or a road.
std::vector<std::pair<double, double>> wigglyRun(std::size_t n) {
  std::vector<std::pair<double, double>> points;
  points.reserve(n);
  std::mt19937_64 random(42);
  std::normal_distribution<double> jitter(0, 3);
  double x = 500000;
  double y = 5500000;
  double heading = 0;
  for (std::size_t i = 0; i < n; ++i) {
    heading += jitter(random) * 0.1;
    x += 10 * std::cos(heading);
    y += 10 * std::sin(heading);
    points.emplace_back(x, y);
  }
  return points;
}

void runKernel(benchmark::State& state, SmoothKernel& kernel) {
  const int degree = static_cast<int>(state.range(0));
  const auto points = wigglyRun(100'000);
  std::size_t produced = 0;
  for (auto _ : state) {
    kernel.StartRun(points.size());
    for (const auto& [x, y] : points) {
      kernel.AddVertex(x, y);
    }
    if (kernel.SmoothRun(degree) != srOk) {
      state.SkipWithError("run too large");
      return;
    }
    produced += kernel.Run().size();
    benchmark::DoNotOptimize(kernel.Run().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(produced));
  state.counters["out_vertices_per_s"] =
      benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kIsRate);
}

// Without a host: no call in the loop at all. The baseline for the hook cost.
void BM_Kernel(benchmark::State& state) {
  SmoothKernel kernel;
  runKernel(state, kernel);
}
BENCHMARK(BM_Kernel)->Arg(1)->Arg(2)->Arg(3);

// A host whose ProcessMessages has nothing to do, called through the virtual
// interface as the command line's and the window's hosts are.
class IdleHost final : public SmoothingHost {
 public:
  // A window host would raise the flag from its event dispatcher or a timer.
  explicit IdleHost(bool withPendingFlag = false)
      : SmoothingHost(withPendingFlag ? &pending_ : nullptr) {}
  void ProcessMessages() override {
    // What a window host does per call: count, and look at its event loop
    // only every few thousand calls.
    if (++calls_ % 4096 == 0) {
      benchmark::ClobberMemory();
    }
  }
  void ShowMessage(const std::string&) override {}
  void GaugeSetup(int, int, int) override {}
  void GaugeAdvance() override {}
  void UpdateView() override {}

 private:
  std::atomic<bool> pending_{false};
  std::uint64_t calls_ = 0;
};

void BM_KernelWithHostHook(benchmark::State& state) {
  IdleHost host;
  SmoothKernel kernel(host);
  runKernel(state, kernel);
}
BENCHMARK(BM_KernelWithHostHook)->Arg(1)->Arg(2)->Arg(3);

// The hook's share of the kernel's time: a host called once per vertex
// through its virtual ProcessMessages, and a host with a pending flag that is
// only looked at. Runs of the three alternate, and the fastest of each is
// compared, so that a busy machine does not decide the figure.
void BM_HookOverhead(benchmark::State& state) {
  const int degree = static_cast<int>(state.range(0));
  // Small enough to stay in cache, where the hook's share is the largest.
  const auto points = wigglyRun(10'000);
  IdleHost host;
  IdleHost flaggedHost(true);
  SmoothKernel bare;
  SmoothKernel hooked(host);
  SmoothKernel flagged(flaggedHost);
  auto timeOnce = [&](SmoothKernel& kernel) {
    const auto start = std::chrono::steady_clock::now();
    kernel.StartRun(points.size());
    for (const auto& [x, y] : points) {
      kernel.AddVertex(x, y);
    }
    kernel.SmoothRun(degree);
    benchmark::DoNotOptimize(kernel.Run().data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double bestBare = 1e300;
  double bestHooked = 1e300;
  double bestFlagged = 1e300;
  for (auto _ : state) {
    bestBare = std::min(bestBare, timeOnce(bare));
    bestHooked = std::min(bestHooked, timeOnce(hooked));
    bestFlagged = std::min(bestFlagged, timeOnce(flagged));
  }
  state.counters["bare_ms"] = bestBare * 1e3;
  state.counters["call_overhead_pct"] = (bestHooked - bestBare) / bestBare * 100;
  state.counters["flag_overhead_pct"] = (bestFlagged - bestBare) / bestBare * 100;
}
BENCHMARK(BM_HookOverhead)->Arg(1)->Arg(2)->Arg(3)->Iterations(400)->Unit(benchmark::kMillisecond);

std::vector<double> coordinates(bool mixedMagnitudes) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> decade(-6, 17);
  std::vector<double> values(1 << 16);
  for (double& v : values) {
    v = mixedMagnitudes ? (unit(random) + 0.1) * std::pow(10.0, decade(random))
                        : 400000 + unit(random) * 600000;
  }
  return values;
}

template <char* (*format)(double, char*)>
void formatValues(benchmark::State& state) {
  const auto values = coordinates(state.range(0) != 0);
  char buffer[MaxCoordinateChars];
  std::size_t i = 0;
  for (auto _ : state) {
    char* end = format(values[i++ & (values.size() - 1)], buffer);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) != 0 ? "mixed magnitudes" : "projected metres");
}

void BM_FormatCoordinate(benchmark::State& state) {
  formatValues<&FormatCoordinate>(state);
}
void BM_FormatCoordinateGeneral(benchmark::State& state) {
  formatValues<&FormatCoordinateGeneral>(state);
}
BENCHMARK(BM_FormatCoordinate)->Arg(0)->Arg(1);
BENCHMARK(BM_FormatCoordinateGeneral)->Arg(0)->Arg(1);

// A blob: a closed ring of n vertices around (cx, cy), wobbling in radius.
std::string blobRing(double cx, double cy, double radius, int n, std::mt19937_64& random) {
  std::uniform_real_distribution<double> wobble(0.9, 1.1);
  std::string text;
  std::string first;
  for (int i = 0; i < n - 1; ++i) {
    const double a = 2 * 3.141592653589793 * i / (n - 1);
    const double r = radius * wobble(random);
    const std::string vertex = FormatCoordinateString(cx + r * std::cos(a)) + " " +
                               FormatCoordinateString(cy + r * std::sin(a));
    text += vertex + ",";
    if (i == 0) {
      first = vertex;
    }
  }
  return text + first;
}

// The smoothed text of one ring of 100,000 vertices at degree 3: 800,000
// vertices of geometry text, read back into a shape.
void BM_CreateShapeFromWKT(benchmark::State& state) {
  std::mt19937_64 random(3);
  const auto input =
      CreateShapeFromWKT("POLYGON((" + blobRing(500000, 5500000, 1000, 100'000, random) + "))");
  SmoothKernel kernel;
  std::string text;
  BuildPolygonText(kernel, *input, 3, text);
  std::size_t vertices = 0;
  for (auto _ : state) {
    const auto shape = CreateShapeFromWKT(text);
    vertices += static_cast<std::size_t>(shape->GetNumPoints());
    benchmark::DoNotOptimize(shape.get());
  }
  state.SetItemsProcessed(static_cast<int64_t>(vertices));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CreateShapeFromWKT)->Unit(benchmark::kMillisecond);

// The polygon procedure on an in-memory layer of 1,000,000 input vertices:
// 1,000 blobs of 1,000 vertices, every fourth with a hole of 200.
void BM_PoligonyEndToEnd(benchmark::State& state) {
  const int degree = static_cast<int>(state.range(0));
  TGIS_LayerVector input;
  std::mt19937_64 random(11);
  std::size_t inputVertices = 0;
  for (int i = 0; i < 1000; ++i) {
    const double cx = 400000 + (i % 40) * 5000.0;
    const double cy = 5500000 + (i / 40) * 5000.0;
    std::string text = "POLYGON((" + blobRing(cx, cy, 2000, i % 4 == 0 ? 800 : 1000, random) + ")";
    inputVertices += i % 4 == 0 ? 800u : 1000u;
    if (i % 4 == 0) {
      text += ",(" + blobRing(cx, cy, 500, 200, random) + ")";
      inputVertices += 200;
    }
    input.AddShape(CreateShapeFromWKT(text + ")").get(), false);
  }
  std::size_t outputVertices = 0;
  for (auto _ : state) {
    TGIS_LayerVector output;
    IdleHost host;
    SmoothingSettings settings;
    settings.Degree = degree;
    settings.ReadBack = ReadBackPath::Text;
    poligony(input, output, settings, host);
    state.PauseTiming();
    outputVertices = 0;
    for (const auto& shape : output.InMemoryShapes()) {
      outputVertices += static_cast<std::size_t>(shape->GetNumPoints());
    }
    state.ResumeTiming();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["input_vertices"] = static_cast<double>(inputVertices);
  state.counters["output_vertices"] = static_cast<double>(outputVertices);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PoligonyEndToEnd)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace curvista

BENCHMARK_MAIN();
