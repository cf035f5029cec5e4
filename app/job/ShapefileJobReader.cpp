#include "ShapefileJobReader.h"

#include <algorithm>
#include <utility>

#include "EGIS_Exception.h"
#include "GisFileSet.h"
#include "JobRun.h"
#include "SmoothingJob.h"
#include "TGIS_LayerSHP.h"

namespace curvista {

namespace {

const char* shapeTypeName(ShapeType type) {
  switch (type) {
    case ShapeType::Point:
      return "point";
    case ShapeType::MultiPoint:
      return "multipoint";
    case ShapeType::Arc:
      return "polyline";
    case ShapeType::Polygon:
      return "polygon";
    default:
      return "shape of unknown type";
  }
}

}  // namespace

ShapefileJobReader::ShapefileJobReader(TGIS_LayerSHP& layer, std::string inputPath, int kind)
    : layer_(layer), inputPath_(std::move(inputPath)), kind_(kind) {}

SmoothingKind ShapefileJobReader::Kind() {
  if (kind_ == SmoothingJob::KindLines) return SmoothingKind::Lines;
  if (kind_ == SmoothingJob::KindPolygons) return SmoothingKind::Polygons;
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, layer_.Name());
}

std::vector<std::string> ShapefileJobReader::Files() {
  std::vector<std::string> files = {inputPath_, layer_.Path(), layer_.IndexPath(),
                                    layer_.TablePath(), layer_.FieldNamePath()};
  const GisFileSet input(layer_.Path());
  for (GisSetMember member : GisSetMembers) files.push_back(input.Name(member));
  return files;
}

void ShapefileJobReader::Prepare(JobHost& host, bool) {
  // A file holds shapes of one type, and smoothing a line as a ring (or a
  // point as a line) would hand the user geometry that was never in the
  // input.
  const ShapeType kind = Kind() == SmoothingKind::Lines ? ShapeType::Arc : ShapeType::Polygon;
  vertices_.assign(static_cast<size_t>(std::max(layer_.GetLastUid(), 0)) + 1, 0);
  layer_.MoveFirst(GisWholeWorld(), {}, ShapeType::Unknown, false);
  for (; !layer_.Eof(); layer_.MoveNext()) {
    const TGIS_Shape* shape = layer_.CurrentShape();
    if (!shape || shape->Uid() < 1) continue;
    if (shape->Type() != kind)
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, layer_.Path(), 0,
                           "record " + std::to_string(shape->Uid()) + " is a " +
                               shapeTypeName(shape->Type()) + " in a layer of " +
                               shapeTypeName(kind) + "s");
    const auto uid = static_cast<size_t>(shape->Uid());
    if (uid >= vertices_.size()) vertices_.resize(uid + 1, 0);
    vertices_[uid] = shape->GetNumPoints();
  }
  // The pass may have found more records than counted before it (an index
  // that disagrees with the main file is dropped while reading).
  const auto last = static_cast<size_t>(std::max(layer_.GetLastUid(), 0));
  if (last + 1 > vertices_.size()) vertices_.resize(last + 1, 0);
  // How the input was read, when the user should know (an index that
  // disagreed with the main file and was not used).
  for (const std::string& warning : layer_.Warnings()) host.ShowMessage("Ostrzeżenie: " + warning);
}

TGIS_LayerVector& ShapefileJobReader::Layer() {
  return layer_;
}

JobRecord ShapefileJobReader::Finished(int32_t uid) {
  JobRecord record;
  if (uid >= 1 && static_cast<size_t>(uid) < vertices_.size()) {
    record.Vertices = vertices_[static_cast<size_t>(uid)];
    record.Read = true;
  }
  return record;
}

}  // namespace curvista
