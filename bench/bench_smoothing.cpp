// Speed of the smoothing engine: the kernel per degree, the cost of the
// per-vertex message hook, the coordinate formatter, and the procedures end to
// end on an in-memory layer.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "CoordinateFormat.h"
#include "TSmoothKernel.h"
#include "TSmoothingHost.h"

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

void runKernel(benchmark::State& state, TSmoothKernel& kernel) {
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
  state.counters["out_vertices_per_s"] = benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kIsRate);
}

// Without a host: no call in the loop at all. The baseline for the hook cost.
void BM_Kernel(benchmark::State& state) {
  TSmoothKernel kernel;
  runKernel(state, kernel);
}
BENCHMARK(BM_Kernel)->Arg(1)->Arg(2)->Arg(3);

// A host whose ProcessMessages has nothing to do, called through the virtual
// interface as the command line's and the window's hosts are.
class IdleHost final : public TSmoothingHost {
 public:
  TGIS_LayerVector& InputLayer() override { throw std::logic_error("unused"); }
  TGIS_LayerVector& OutputLayer() override { throw std::logic_error("unused"); }
  int SmoothingDegree() const override { return 3; }
  void ProcessMessages() override {
    // What a window host does per call: count, and look at the clock only
    // every few thousand calls.
    if (++calls_ % 4096 == 0) {
      benchmark::ClobberMemory();
    }
  }
  void ShowMessage(const std::string&) override {}
  void GaugeSetup(int, int, int) override {}
  void GaugeAdvance() override {}
  void UpdateView() override {}

 private:
  std::uint64_t calls_ = 0;
};

void BM_KernelWithHostHook(benchmark::State& state) {
  IdleHost host;
  TSmoothKernel kernel([](void* h) { static_cast<TSmoothingHost*>(h)->ProcessMessages(); }, &host);
  runKernel(state, kernel);
}
BENCHMARK(BM_KernelWithHostHook)->Arg(1)->Arg(2)->Arg(3);

std::vector<double> coordinates(bool mixedMagnitudes) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> decade(-6, 17);
  std::vector<double> values(1 << 16);
  for (double& v : values) {
    v = mixedMagnitudes ? (unit(random) + 0.1) * std::pow(10.0, decade(random)) : 400000 + unit(random) * 600000;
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

void BM_FormatCoordinate(benchmark::State& state) { formatValues<&FormatCoordinate>(state); }
void BM_FormatCoordinateGeneral(benchmark::State& state) { formatValues<&FormatCoordinateGeneral>(state); }
BENCHMARK(BM_FormatCoordinate)->Arg(0)->Arg(1);
BENCHMARK(BM_FormatCoordinateGeneral)->Arg(0)->Arg(1);

}  // namespace
}  // namespace curvista

BENCHMARK_MAIN();
