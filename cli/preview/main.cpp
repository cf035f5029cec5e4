// curvista-preview: draws an input layer in grey and its smoothed result in
// blue into a PNG picture. curvista-cli runs it for --preview, so that the
// command line itself loads no GUI library: a headless server needs none,
// and a small job is not charged the libraries' memory.
// Usage: curvista-preview [--overwrite] [--layer NAME] INPUT RESULT PICTURE.png
// The picture's name follows the rule of curvista-cli's --preview, and the
// picture takes it only once it is complete. curvista-cli, which has
// checked the name and made the picture's file itself, runs
//   curvista-preview --descriptor FD [--layer NAME] INPUT RESULT
// to have it drawn into that open file. A shapefile is read by our own
// storage; any other source through the GDAL module, as the job read it
// (NAME: the layer of a source of several, and the result's of that name).
// Exit codes: 0 written, 1 error, 2 usage.

#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GisFileSystem.h"
#include "OgrModuleLoader.h"
#include "OgrRules.h"
#include "PreviewPicture.h"
#include "PreviewRenderer.h"
#include "TGIS_LayerSHP.h"

namespace {

using namespace curvista;

constexpr const char* kUsage =
    "użycie: curvista-preview [--overwrite] [--layer NAZWA] WEJŚCIE WYNIK OBRAZ.png\n";

std::unique_ptr<TGIS_LayerVector> openLayer(const std::string& path, const std::string& layerName) {
  if (OgrNeedsGdal(path)) {
    std::string error;
    const OgrModule* gdal = OgrModule::Load(error);
    if (gdal == nullptr) throw std::runtime_error(error);
    // Nothing stops the drawing but the end of the process.
    static const std::atomic<bool> never{false};
    return gdal->ReadLayer(path, layerName, path, never);
  }
  auto layer = std::make_unique<TGIS_LayerSHP>();
  layer->SetName(path);
  layer->SetPath(path);
  layer->Open();
  return layer;
}

void draw(const std::string& input, const std::string& result, const std::string& layerName,
          const std::string& into) {
  const auto inputLayer = openLayer(input, layerName);
  // A job stopped before its first shape still leaves a result to show.
  std::unique_ptr<TGIS_LayerVector> resultLayer;
  if (GisFileExists(result)) resultLayer = openLayer(result, layerName);
  PreviewRenderer::Save(*inputLayer, resultLayer.get(), into);
}

int fail(const std::string& text, int code = 1) {
  std::fprintf(stderr, "curvista-preview: %s\n", text.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  GisReportFileSizeLimitAsError();
  std::vector<std::string> args(argv + 1, argv + argc);
  bool overwrite = false;
  std::optional<int> descriptor;
  if (!args.empty() && args[0] == "--overwrite") {
    overwrite = true;
    args.erase(args.begin());
  } else if (args.size() >= 2 && args[0] == "--descriptor") {
    int fd = -1;
    const std::string& text = args[1];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (ec != std::errc() || end != text.data() + text.size() || fd < 3) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    descriptor = fd;
    args.erase(args.begin(), args.begin() + 2);
  }
  std::string layerName;
  if (args.size() >= 2 && args[0] == "--layer") {
    layerName = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != (descriptor ? 2u : 3u)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    if (descriptor) {
      // Drawn into the caller's file, which must be a regular one: the
      // picture of a FIFO or a device is nobody's.
      struct stat st {};
      if (::fstat(*descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return fail("deskryptor " + std::to_string(*descriptor) + " nie jest zwykłym plikiem");
      draw(args[0], args[1], layerName, "/proc/self/fd/" + std::to_string(*descriptor));
      return 0;
    }
    const std::string& picture = args[2];
    if (const auto refusal = PreviewPictureRefusal(picture, args[0], args[1], overwrite))
      return fail(refusal->Message, refusal->ExitCode);
    PreviewPictureFile file(picture);
    draw(args[0], args[1], layerName, file.DescriptorPath());
    if (const std::string error = file.Commit(overwrite); !error.empty()) return fail(error);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}
