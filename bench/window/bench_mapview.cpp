// The map view on a 1,000,000-vertex shapefile: a full redraw from the
// layer (at the full extent and zoomed in), and one frame of a pan, which
// only moves the cached picture. Run: bench_mapview [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <random>

#include "JobFixtures.h"
#include "TForm1.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_ViewerWnd.h"
#include "UserDialogs.h"
#include "WindowHost.h"

namespace {

using namespace curvista;
using namespace curvista::testing;

constexpr int viewWidth = 619;
constexpr int viewHeight = 510;

// Random-walk lines or wobbly rings, 1,000,000 vertices in all.
FixtureLayer bigLayer(bool polygons) {
  FixtureLayer layer;
  layer.shapeType = polygons ? 5 : 3;
  layer.fields = {{"NUMER", 'N', 8, 0}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> step(-1.0, 1.0);
  const int shapes = 1000;
  const int vertices = 1000;
  for (int s = 0; s < shapes; ++s) {
    const double cx = (s % 40) * 100.0;
    const double cy = (s / 40) * 100.0;
    Ring ring;
    ring.reserve(vertices);
    if (polygons) {
      for (int v = 0; v + 1 < vertices; ++v) {
        const double a = -2.0 * M_PI * v / (vertices - 1);
        const double r = 40.0 + 3.0 * step(rng);
        ring.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
      }
      ring.push_back(ring.front());
    } else {
      double x = cx, y = cy;
      for (int v = 0; v < vertices; ++v) {
        x += step(rng);
        y += step(rng);
        ring.emplace_back(x, y);
      }
    }
    layer.records.push_back({{ring}, {std::to_string(s)}});
  }
  return layer;
}

struct Scene {
  TempDir dir;
  TGIS_ViewerWnd view;
  explicit Scene(bool polygons) {
    const std::string path = dir / "big.shp";
    WriteShapefile(path, bigLayer(polygons));
    auto layer = std::make_unique<TGIS_LayerSHP>();
    layer->SetName("big.shp");
    layer->SetPath(path);
    TGIS_LayerVector& added = view.Add(std::move(layer));
    added.Params().Area.Color = 0xF0F0F0;
    added.Params().Area.OutlineColor = 10;
    added.Params().Line.Color = 10;
    view.resize(viewWidth, viewHeight);
    view.show();
    QCoreApplication::processEvents();
    view.FullExtentZoom();
  }
};

Scene& scene(bool polygons) {
  static Scene lines(false);
  static Scene rings(true);
  return polygons ? rings : lines;
}

void BM_FullRedraw(benchmark::State& state) {
  Scene& s = scene(state.range(0) != 0);
  s.view.FullExtentZoom();
  for (int zoomIn = 0; zoomIn < state.range(1); ++zoomIn) s.view.SetZoom(s.view.Zoom() * 2);
  for (auto _ : state) {
    s.view.Update();
    benchmark::DoNotOptimize(s.view.CachedPicture().constBits());
  }
}
// Arguments: polygons (0/1), zoom-in steps (0 = full extent, 3 = x8).
BENCHMARK(BM_FullRedraw)
    ->Args({0, 0})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PanFrame(benchmark::State& state) {
  Scene& s = scene(state.range(0) != 0);
  s.view.FullExtentZoom();
  int sign = 1;
  for (auto _ : state) {
    // One mouse move of a drag: shift the picture and paint the widget now.
    s.view.PanBy(QPoint(3 * sign, 2 * sign));
    s.view.repaint();
    sign = -sign;
  }
}
BENCHMARK(BM_PanFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class SilentDialogs : public UserDialogs {
 public:
  void ShowMessage(QWidget*, const std::string&) override {}
  std::optional<std::string> OpenLayer(QWidget*) override { return std::nullopt; }
  std::optional<std::string> SaveLayer(QWidget*, const std::string&) override {
    return std::nullopt;
  }
  std::optional<size_t> ChooseLayer(QWidget*, const std::string&,
                                    const std::vector<LayerChoice>&) override {
    return std::nullopt;
  }
};

// The job calls this once per vertex: it must cost next to nothing, yet
// serve the window every 15 ms (the pump count shows it does).
void BM_HostProcessMessages(benchmark::State& state) {
  SilentDialogs dialogs;
  TForm1 form(dialogs);
  form.show();
  WindowHost host(form);
  for (auto _ : state) {
    host.ProcessMessages();
  }
  state.counters["pumps_per_s"] =
      benchmark::Counter(static_cast<double>(host.Pumps()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostProcessMessages)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
