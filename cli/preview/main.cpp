// curvista-preview: draws an input layer in grey and its smoothed result in
// blue into a PNG picture. curvista-cli runs it for --preview, so that the
// command line itself loads no GUI library: a headless server needs none,
// and a small job is not charged the libraries' memory.
// Usage: curvista-preview [--overwrite] INPUT.shp RESULT.shp PICTURE.png
// The picture's name follows the rule of curvista-cli's --preview, and the
// picture takes it only once it is complete. curvista-cli, which has
// checked the name and made the picture's file itself, runs
//   curvista-preview --descriptor FD INPUT.shp RESULT.shp
// to have it drawn into that open file.
// Exit codes: 0 written, 1 error, 2 usage.

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GisFileSystem.h"
#include "PreviewPicture.h"
#include "PreviewRenderer.h"
#include "TGIS_LayerSHP.h"

namespace {

using namespace curvista;

constexpr const char* kUsage =
    "użycie: curvista-preview [--overwrite] WEJŚCIE.shp WYNIK.shp OBRAZ.png\n";

std::unique_ptr<TGIS_LayerSHP> openLayer(const std::string& path) {
  auto layer = std::make_unique<TGIS_LayerSHP>();
  layer->SetName(path);
  layer->SetPath(path);
  layer->Open();
  return layer;
}

void draw(const std::string& input, const std::string& result, const std::string& into) {
  const auto inputLayer = openLayer(input);
  // A job stopped before its first shape still leaves a result to show.
  std::unique_ptr<TGIS_LayerSHP> resultLayer;
  if (GisFileExists(result)) resultLayer = openLayer(result);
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
      draw(args[0], args[1], "/proc/self/fd/" + std::to_string(*descriptor));
      return 0;
    }
    const std::string& picture = args[2];
    if (const auto refusal = PreviewPictureRefusal(picture, args[0], args[1], overwrite))
      return fail(refusal->Message, refusal->ExitCode);
    PreviewPictureFile file(picture);
    draw(args[0], args[1], file.DescriptorPath());
    if (const std::string error = file.Commit(overwrite); !error.empty()) return fail(error);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}
