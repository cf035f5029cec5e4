#pragma once
// The source layer of a run through GDAL as the smoothing procedures read
// it: feature n of the source is the shape of uid n (a feature without a
// line or polygon is a gap), read from GDAL in order as the procedures ask
// for it, so that only the shapes on their way through the smoothing are in
// memory, as on the shapefile path. What the writer needs of a feature
// besides its geometry waits, per uid, until the writer takes it. For the
// procedures that need the whole layer at once (--coverage), ReadAll holds
// every shape. A failed read, a geometry that cannot be decoded or a source
// that ends before its feature count throws EGIS_Exception naming the
// source and the feature. Borrows the GDAL layer.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OgrGeometry.h"
#include "OgrHandOff.h"
#include "TGIS_LayerVector.h"

class GDALDataset;
class OGRFeature;
class OGRLayer;

namespace curvista {

// What the writer needs of an input feature besides its smoothed shape.
struct OgrFeatureSource {
  std::unique_ptr<TGIS_Shape> shape;  // the input shape, with Z/M kept only
  std::vector<OgrRingOrigin> origins;
  bool multi = false;
  std::vector<std::vector<GeoMeasure>> measures;  // per part, with Z/M kept
  std::unique_ptr<OGRFeature> attributes;         // with attributes kept only
  int64_t Vertices = 0;                           // of the shape as read
  bool NullRecord = false;                        // a feature without a line or polygon point
  bool OtherKind = false;                         // a geometry of another kind, left out
  int64_t Fid = 0;                                // the source's feature id, for the report
};

// Closes a dataset the job opened (a source, a staged output).
struct OgrDatasetCloser {
  void operator()(GDALDataset* dataset) const;
};

// 0 lines, 1 polygons (SmoothingKind), -1 neither.
int OgrKindOf(int wkbType);
// The last GDAL call reported a failure.
bool OgrLastCallFailed();
// GDAL's last message as ": message", or "" when it gave none.
std::string OgrLastCause();

class OgrSourceLayer final : public TGIS_LayerVector {
 public:
  // kind: a SmoothingKind as int, or -1 for a layer of any type (the first
  // line or polygon decides). Counts the features (GDAL may read the whole
  // source for that).
  OgrSourceLayer(OGRLayer& layer, std::string sourceName, int kind, bool keepZM,
                 bool keepAttributes, bool keepNullRecords);
  ~OgrSourceLayer() override;

  // The kind of the layer: for a layer of any type, from its first line or
  // polygon (-1 when it has none).
  int Kind();
  // True when a feature holds a multi-geometry: a pass over the geometries
  // alone (the attributes are not read), before the procedures' reading,
  // so that the output's layer type can say what it will hold.
  bool AnyMultiGeometry();
  // Reads every feature now (for the procedures that need them all).
  void ReadAll();
  // The feature of uid n: the procedures ask in rising order.
  TGIS_Shape* GetShape(int32_t uid) override;
  int32_t GetLastUid() override { return count_; }
  // ReadAll adds each shape under its feature's number.
  int32_t GetNewUid() override { return nextUid_; }
  // What feature `uid` was, until the writer takes it; null once taken.
  const OgrFeatureSource* Peek(int32_t uid) const;
  // The writer's part of feature `uid` (and every earlier one's is
  // dropped); none once taken.
  std::optional<OgrFeatureSource> Take(int32_t uid);
  // The source holds no feature beyond those counted (one that grew or was
  // read wrongly would be half smoothed); throws otherwise.
  void CheckEnd();

  // Set before the first read, for the run's report: every feature with a
  // shape keeps it (OgrFeatureSource::shape) until the writer takes it.
  bool KeepInputShapes = false;

  int64_t Linearised = 0;
  int64_t OtherKind = 0;
  bool AnyMulti = false;

 private:
  struct Decoded;
  // Takes feature read_ + 1 from the reading thread (started by the first
  // call); false at the end of the source.
  bool readNext();
  Decoded decode(int32_t uid, std::unique_ptr<OGRFeature> feature);
  void readLoop();
  // Stops the reading thread and waits for it.
  void stopReading();

  OGRLayer& layer_;
  std::string source_;
  int kind_;
  bool keepZM_;
  bool keepAttributes_;
  bool keepNullRecords_;
  int32_t count_ = 0;
  int32_t read_ = 0;  // features read so far
  int32_t nextUid_ = 1;
  bool holdAll_ = false;
  std::unique_ptr<TGIS_Shape> current_;
  std::map<int32_t, OgrFeatureSource> pending_;
  std::unique_ptr<OgrHandOff<Decoded>> reading_;
  std::thread reader_;  // last: joined before anything it uses goes
};

}  // namespace curvista
