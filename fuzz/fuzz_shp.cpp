// Drives the shapefile layer with arbitrary main, index and attribute files.
// Input: one flag byte (bit 0: no index file, bit 1: no attribute file), then
// the .shp and .shx as length-prefixed chunks and the .dbf as the rest. Every
// shape is read by iteration and by uid, every point and value visited; a
// damaged file may only end in EGIS_Exception. A layer that reads without
// error is written out and must read back with the same geometry: what we
// write, we must be able to read.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "EGIS_Exception.h"
#include "FuzzFiles.h"
#include "TGIS_LayerSHP.h"

namespace {

curvista::FuzzTempDir& tempDir() {
  static curvista::FuzzTempDir dir;
  return dir;
}

void visitShape(curvista::TGIS_LayerSHP& layer, const curvista::TGIS_Shape& shape) {
  curvista::VisitShapeGeometry(shape);
  for (int i = 0; i < layer.FieldCount(); ++i) {
    const curvista::TGIS_Variant value = shape.GetField(layer.FieldInfo(i)->Name);
    (void)value.ToText();
  }
}

// The geometry of a shape as plain numbers, for comparing two layers.
std::vector<double> geometryOf(const curvista::TGIS_Shape& shape) {
  std::vector<double> g{static_cast<double>(shape.Type()),
                        static_cast<double>(shape.GetNumParts())};
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    g.push_back(shape.GetPartSize(part));
    for (int32_t i = 0; i < shape.GetPartSize(part); ++i) {
      const curvista::GeoPoint p = shape.GetPoint(part, i);
      g.push_back(p.X);
      g.push_back(p.Y);
    }
  }
  return g;
}

bool sameNumbers(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i]) && !(a[i] != a[i] && b[i] != b[i])) return false;  // NaN equals NaN here
  return true;
}

// Writes the layer to a second name and reads it back: every shape of the
// written kind that has points must come back with the same geometry, and
// nothing written may fail to read.
void roundTrip(curvista::TGIS_LayerSHP& layer, const std::string& outPath) {
  using namespace curvista;
  std::vector<std::vector<double>> written;
  ShapeType kind = ShapeType::Unknown;
  for (layer.MoveFirst(GisWholeWorld()); !layer.Eof(); layer.MoveNext()) {
    const TGIS_Shape* shape = layer.CurrentShape();
    if (kind == ShapeType::Unknown) kind = shape->Type();
    if (shape->Type() == kind && !shape->IsEmpty()) written.push_back(geometryOf(*shape));
  }
  // Coordinates beyond 1e100 pass in a file whose header box is empty (the
  // extent is then taken from the shapes) but not in the header we write:
  // the layer refuses such an extent when it opens the written files.
  try {
    TGIS_LayerSHP out;
    out.SetPath(outPath);
    out.ImportLayer(&layer, GisWholeWorld(), ShapeType::Unknown, "", false);
  } catch (const EGIS_Exception& e) {
    if (e.Key() == GisMessage::GIS_RS_ERR_LAYERBADEXTENT) return;
    throw;
  }
  TGIS_LayerSHP back;
  back.SetPath(outPath);
  back.Open();
  size_t k = 0;
  for (back.MoveFirst(GisWholeWorld()); !back.Eof(); back.MoveNext(), ++k) {
    if (k >= written.size() || !sameNumbers(geometryOf(*back.CurrentShape()), written[k]))
      std::abort();
  }
  if (k != written.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace curvista;
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const auto chunks = SplitFuzzChunks(std::span<const uint8_t>(data + 1, size - 1), 3);
  const FuzzTempDir& dir = tempDir();
  dir.Clear();
  const std::string base = dir.Path() + "/layer";
  WriteWholeFile(base + ".shp", chunks[0]);
  if (!(flags & 1)) WriteWholeFile(base + ".shx", chunks[1]);
  if (!(flags & 2)) WriteWholeFile(base + ".dbf", chunks[2]);

  TGIS_LayerSHP layer;
  layer.SetPath(base + ".shp");
  try {
    layer.Open();
  } catch (const EGIS_Exception&) {
    return 0;
  }
  bool readAll = true;
  try {
    for (layer.MoveFirst(GisWholeWorld()); !layer.Eof(); layer.MoveNext()) {
      if (TGIS_Shape* shape = layer.CurrentShape()) visitShape(layer, *shape);
    }
  } catch (const EGIS_Exception&) {
    readAll = false;
  }
  int32_t last = 0;
  try {
    last = layer.GetLastUid();
  } catch (const EGIS_Exception&) {
  }
  for (int32_t uid = 0; uid <= last + 1; ++uid) {
    try {
      if (TGIS_Shape* shape = layer.GetShape(uid)) visitShape(layer, *shape);
    } catch (const EGIS_Exception&) {
    }
  }
  if (readAll) roundTrip(layer, dir.Path() + "/written.shp");
  return 0;
}
