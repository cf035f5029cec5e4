// Drives the reader of the field-name file with arbitrary bytes. Whatever it
// accepts must survive a save and a second read unchanged, because the layer
// writes back the long names it read.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "EGIS_Exception.h"
#include "FuzzFiles.h"
#include "GisFieldNameFile.h"

namespace {

curvista::FuzzTempDir& tempDir() {
  static curvista::FuzzTempDir dir;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace curvista;
  const std::string path = tempDir().Path() + "/layer.shp.fld";
  writeWholeFile(path, std::span<const uint8_t>(data, size));
  const GisFieldNameFile names = GisFieldNameFile::Load(path);
  const std::string text = names.Text();
  names.Save(path);
  const GisFieldNameFile again = GisFieldNameFile::Load(path);
  if (again.Text() != text) std::abort();
  for (const char* key : {"NAME", "ulica_nr", "LONGFIELD01", ""}) (void)names.Find(key);
  return 0;
}
