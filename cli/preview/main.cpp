// curvista-preview: draws an input layer in grey and its smoothed result in
// blue into a PNG picture. curvista-cli runs it for --preview, so that the
// command line itself loads no GUI library: a headless server needs none,
// and a small job is not charged the libraries' memory.
// Usage: curvista-preview INPUT.shp RESULT.shp PICTURE.png
// Exit codes: 0 written, 1 error, 2 usage.

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "GisFileSystem.h"
#include "PreviewRenderer.h"
#include "TGIS_LayerSHP.h"

namespace {

using namespace curvista;

std::unique_ptr<TGIS_LayerSHP> openLayer(const std::string& path) {
  auto layer = std::make_unique<TGIS_LayerSHP>();
  layer->SetName(path);
  layer->SetPath(path);
  layer->Open();
  return layer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("użycie: curvista-preview WEJŚCIE.shp WYNIK.shp OBRAZ.png\n", stderr);
    return 2;
  }
  try {
    const auto input = openLayer(argv[1]);
    // A job stopped before its first shape still leaves a result to show.
    std::unique_ptr<TGIS_LayerSHP> result;
    if (GisFileExists(argv[2])) result = openLayer(argv[2]);
    PreviewRenderer::Save(*input, result.get(), argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "curvista-preview: %s\n", e.what());
    return 1;
  }
  return 0;
}
