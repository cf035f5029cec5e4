// Shapefile storage throughput: reading every shape of a polygon layer and
// writing it back through ImportLayer. The layer is CURVISTA_BENCH_SHP when
// set (bench/storage_compare.sh passes a GDAL-made one), otherwise 1,000
// polygons of 1,000 vertices written here.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "GisFileSystem.h"
#include "TGIS_LayerSHP.h"

namespace {

using namespace curvista;
namespace fs = std::filesystem;

// The directory is created on the first call and the same path returned afterwards. The process id
// in its name keeps runs going on at the same time apart; main removes it at the end.
const fs::path& workDir() {
  static const fs::path dir = [] {
    fs::path d =
        fs::temp_directory_path() / ("curvista-bench-storage-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string makeLayer() {
  const std::string path = (workDir() / "generated.shp").string();
  TGIS_LayerVector source;
  source.AddField("ID", FieldType::Number, 9, 0);
  source.AddField("NAME", FieldType::String, 16, 0);
  for (int s = 0; s < 1000; ++s) {
    TGIS_ShapePolygon ring(nullptr, {}, false, 0, nullptr);
    ring.Lock(3);
    ring.AddPart();
    // The angle stops one step short of a full turn, so this loop does not repeat the starting
    // point.
    for (int i = 0; i < 999; ++i) {
      const double a = 2 * 3.141592653589793 * i / 999;
      // Unit circles with centres 10 apart never touch: ring 0 spans x from -1 to 1, ring 1 from 9
      // to 11.
      ring.AddPoint(GeoPoint{s * 10 + std::cos(a), std::sin(a)});
    }
    ring.Unlock();
    TGIS_Shape* copy = source.AddShape(&ring, false);
    copy->SetField("ID", TGIS_Variant(int32_t{s}));
    copy->SetField("NAME", TGIS_Variant("polygon " + std::to_string(s)));
  }
  TGIS_LayerSHP out;
  out.SetPath(path);
  out.ImportLayer(&source, GisWholeWorld(), ShapeType::Unknown, {}, false);
  return path;
}

// Chosen once per process, so both benchmarks work on the same layer and a generated one is
// written a single time. An empty variable counts as unset.
const std::string& layerPath() {
  static const std::string path = [] {
    const char* given = std::getenv("CURVISTA_BENCH_SHP");
    return given && *given ? std::string(given) : makeLayer();
  }();
  return path;
}

// All three files must exist, since file_size throws for a missing one.
int64_t layerBytes(const std::string& shp) {
  return static_cast<int64_t>(fs::file_size(shp) + fs::file_size(GisChangeFileExt(shp, ".shx")) +
                              fs::file_size(GisChangeFileExt(shp, ".dbf")));
}

void BM_ReadEveryShape(benchmark::State& state) {
  const std::string path = layerPath();
  int64_t vertices = 0;
  for (auto _ : state) {
    // A fresh layer per pass keeps the cost of opening inside the measured time.
    TGIS_LayerSHP layer;
    layer.SetPath(path);
    layer.Open();
    double sum = 0;
    // Reset per pass, so the counter reports the vertices of one reading, not the total over the
    // iterations.
    vertices = 0;
    const int32_t last = layer.GetLastUid();
    for (int32_t uid = 1; uid <= last; ++uid) {
      TGIS_Shape* shape = layer.GetShape(uid);
      // A uid without a shape is skipped and adds nothing to the count.
      if (!shape) continue;
      for (int32_t p = 0; p < shape->GetNumParts(); ++p) {
        const int32_t n = shape->GetPartSize(p);
        for (int32_t i = 0; i < n; ++i) sum += shape->GetPoint(p, i).X;
        vertices += n;
      }
      sum += shape->GetField("ID").ToDouble().value_or(0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetBytesProcessed(state.iterations() * layerBytes(path));
}
BENCHMARK(BM_ReadEveryShape)->Unit(benchmark::kMillisecond);

void BM_WriteThroughImportLayer(benchmark::State& state) {
  const std::string path = layerPath();
  TGIS_LayerSHP source;
  source.SetPath(path);
  source.Open();
  const std::string out = (workDir() / "written.shp").string();
  for (auto _ : state) {
    TGIS_LayerSHP target;
    target.SetPath(out);
    target.ImportLayer(&source, GisWholeWorld(), ShapeType::Unknown, {}, false);
  }
  // The output is measured after the loop because it is the loop that writes it.
  state.SetBytesProcessed(state.iterations() * layerBytes(out));
}
BENCHMARK(BM_WriteThroughImportLayer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload does not throw, so a failed removal leaves the exit status at 0.
  fs::remove_all(workDir(), ec);
  return 0;
}
