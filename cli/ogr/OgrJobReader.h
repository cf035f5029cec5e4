#pragma once
// A job's source read through GDAL (a file, a /vsi path or a connection
// string): the dataset opened, its layer picked, and its features served
// to the procedures in order by an OgrSourceLayer, within their
// read-ahead. What the writer needs of each feature besides its shape
// (attribute values, ring origins, Z and M) waits in the source layer until
// the writer takes it. Owns the dataset for the run.

#include <ogr_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "JobReader.h"
#include "OgrJobRequest.h"
#include "OgrSourceLayer.h"

class GDALDataset;
class OGRLayer;

namespace curvista {

class OgrJobReader final : public JobReader {
 public:
  // Opens the request's source and picks its layer; throws, naming the
  // source, when it cannot be opened, has no such layer (or several and
  // none chosen), or its layer holds neither lines nor polygons. The note
  // that Z and M are dropped goes to stderr here.
  explicit OgrJobReader(const OgrJobRequest& request);
  ~OgrJobReader() override;

  // The declared kind, or for a layer of any type its first line's or
  // polygon's (read now).
  SmoothingKind Kind() override;
  // The files GDAL reads the source from, a GeoPackage's sidecars with them.
  std::vector<std::string> Files() override { return files_; }
  // Counts the features (GDAL may read the whole source for that); `whole`
  // reads every one now.
  void Prepare(JobHost& host, bool whole) override;
  TGIS_LayerVector& Layer() override;
  JobRecord Finished(int32_t uid) override;
  // A shapefile's features by their record numbers, as the run without
  // GDAL names them (GDAL counts them from 0); other sources' by their
  // feature ids. The shape is kept for the report (KeepInputShapes).
  int64_t FeatureId(int32_t uid) override;
  const TGIS_Shape* InputShape(int32_t uid) override;
  // Every feature's shape waits for the report until the writer takes it.
  void KeepInputShapes() { keepInputShapes_ = true; }
  void End(JobHost& host, bool stoppedAtLimit) override;

  // For the writer.
  OGRLayer& SourceLayer() const { return *layer_; }
  // The source's own name (for messages) and its layer's.
  const std::string& Name() const { return name_; }
  const std::string& LayerName() const { return layerName_; }
  // The source layer's declared type, curves as lines, with Z and M only
  // when they are kept.
  OGRwkbGeometryType DeclaredType() const;
  // The size of the source's files, 0 for a source without files.
  int64_t SourceBytes() const;
  bool HasZ() const { return hasZ_; }
  bool HasM() const { return hasM_; }
  bool KeepZM() const { return keepZM_; }
  // True when a feature may hold a multi-geometry: any shapefile's, whose
  // layer type says Polygon whatever its records; a multi-geometry read so
  // far; or, for another source's single-typed layer (ogr2ogr copies a
  // shapefile's type as it is), one found by a pass over the geometries.
  bool MayHoldMulti();
  // The writer's part of feature `uid` (OgrSourceLayer::Take).
  std::optional<OgrFeatureSource> Take(int32_t uid) { return source().Take(uid); }

 private:
  OgrSourceLayer& source();

  std::unique_ptr<GDALDataset, OgrDatasetCloser> dataset_;
  OGRLayer* layer_ = nullptr;
  std::string name_;
  std::string layerName_;
  std::vector<std::string> files_;
  OGRwkbGeometryType layerType_ = wkbUnknown;
  bool sourceIsShapefile_ = false;
  bool hasZ_ = false;
  bool hasM_ = false;
  bool keepZM_ = false;
  bool keepAttributes_ = false;
  bool keepInputShapes_ = false;
  int kind_ = -1;
  std::unique_ptr<OgrSourceLayer> source_;
};

}  // namespace curvista
