// Drives the field-name file with arbitrary bytes: its reader alone, whose
// result must survive a save and a second read unchanged (the layer writes
// back the long names it read), and a layer opened with it beside valid
// files, whose fields must keep distinct names and serve every value.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "EGIS_Exception.h"
#include "FuzzFiles.h"
#include "GisFieldNameFile.h"
#include "GisFileSystem.h"
#include "GisWKT.h"
#include "TGIS_LayerSHP.h"

namespace {

using namespace curvista;

FuzzTempDir& tempDir() {
  static FuzzTempDir dir;
  return dir;
}

// The .shp, .shx and .dbf of a small line layer, written once by our writer.
const std::string& layerPath() {
  static const std::string path = [] {
    TGIS_LayerVector source;
    source.AddField("NAZWA", FieldType::String, 16, 0);
    source.AddField("NUMER", FieldType::Number, 6, 0);
    source.AddField("Ulica-Nr", FieldType::String, 8, 0);
    for (int i = 1; i <= 3; ++i) {
      const auto line = CreateShapeFromWKT("LINESTRING(0 0," + std::to_string(i) + " 1)");
      TGIS_Shape* added = source.AddShape(line.get(), false);
      added->SetField("NAZWA", TGIS_Variant(std::string("droga ") + std::to_string(i)));
      added->SetField("NUMER", TGIS_Variant(int32_t{i}));
      added->SetField("Ulica-Nr", TGIS_Variant(std::string("A") + std::to_string(i)));
    }
    const std::string p = tempDir().Path() + "/layer.shp";
    TGIS_LayerSHP layer;
    layer.SetPath(p);
    layer.ImportLayer(&source, GisWholeWorld(), ShapeType::Unknown, "", false);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string shp = layerPath();
  const std::string fld = shp + ".fld";
  WriteWholeFile(fld, std::span<const uint8_t>(data, size));
  const GisFieldNameFile names = GisFieldNameFile::Load(fld);
  const std::string text = names.Text();
  for (const char* key : {"NAZWA", "ulica_nr", "LONGFIELD01", ""}) (void)names.Find(key);

  {
    TGIS_LayerSHP layer;
    layer.SetPath(shp);
    layer.Open();
    for (int i = 0; i < layer.FieldCount(); ++i)
      for (int j = i + 1; j < layer.FieldCount(); ++j)
        if (GisSamePath(layer.FieldInfo(i)->Name, layer.FieldInfo(j)->Name)) std::abort();
    for (int32_t uid = 1; uid <= layer.GetLastUid(); ++uid) {
      TGIS_Shape* shape = layer.GetShape(uid);
      if (!shape) std::abort();
      for (int i = 0; i < layer.FieldCount(); ++i)
        if (shape->GetField(layer.FieldInfo(i)->Name).IsUnassigned()) std::abort();
    }
  }

  GisDeleteFile(fld);  // a save creates its file new
  names.Save(fld);
  if (GisFieldNameFile::Load(fld).Text() != text) std::abort();
  return 0;
}
