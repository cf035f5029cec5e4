// Drives the dBASE table reader with arbitrary bytes: the header and column
// descriptors are read, then every value of every record the file can hold
// (and the records just outside). A damaged table may only end in
// EGIS_Exception.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "EGIS_Exception.h"
#include "FuzzFiles.h"
#include "TGIS_FileDBF.h"
#include "TGIS_LayerVector.h"

namespace {

curvista::FuzzTempDir& tempDir() {
  static curvista::FuzzTempDir dir;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace curvista;
  const std::string path = tempDir().Path() + "/layer.dbf";
  WriteWholeFile(path, std::span<const uint8_t>(data, size));
  TGIS_LayerVector layer;
  try {
    TGIS_FileDBF table(path, &layer, false);
    const auto& header = table.Header();
    // A header may claim far more records than the file holds; reading the
    // ones that cannot exist only repeats the short-read path.
    const int64_t recordLength = std::max<int32_t>(header.RecordLength, 1);
    const int64_t fits = (static_cast<int64_t>(size) - header.HeaderLength) / recordLength;
    const int64_t last = std::min<int64_t>(header.RecordCount, std::max<int64_t>(fits, 0) + 2);
    for (int64_t record = 0; record <= last + 1; ++record) {
      for (int i = 0; i < layer.FieldCount(); ++i) {
        try {
          (void)table.ReadValue(static_cast<int32_t>(record), i).ToText();
          const TGIS_FieldInfo* field = layer.FieldInfo(i);
          (void)table.ReadValue(static_cast<int32_t>(record), field->LoadedName);
        } catch (const EGIS_Exception&) {
        }
      }
    }
  } catch (const EGIS_Exception&) {
  }
  return 0;
}
