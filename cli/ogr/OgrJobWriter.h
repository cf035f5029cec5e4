#pragma once
// A job's output written through GDAL, into a staging folder of its own
// beside the output's name and put in place of the output's set in one
// replacement once complete, so a failed or stopped run leaves a previous
// output whole. Each smoothed shape becomes a feature the moment it is
// made, with what its source feature carried (attribute values, Z and M).
// A shapefile output's main file and index still come from our own writer;
// GDAL writes its table. A previous GeoPackage is held through SQLite from
// the checks until it is replaced, and only its layer of this name is
// replaced. Owns the staging folder, the output's lock and the hold.

#include <gdal_priv.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GisFileSet.h"
#include "JobWriter.h"
#include "MeasureSmoothing.h"
#include "OgrHandOff.h"
#include "OgrJobRequest.h"
#include "OgrSourceLayer.h"
#include "SmoothKernel.h"

namespace curvista {

class GeoPackageHold;
class GisFileSetLock;
class OgrJobHost;
class OgrJobReader;
class OgrStagingFolder;

// Refuses what the output's name alone tells, before the source is even
// opened: a database output (the input's own table, or any other), a
// folder, and with no --overwrite a file of the output's set that exists.
void OgrRefuseOutputName(const OgrJobRequest& request, const std::string& driverName);

class OgrJobWriter final : public JobWriter {
 public:
  OgrJobWriter(const OgrJobRequest& request, std::string driverName, OgrJobReader& reader,
               OgrJobHost& host);
  ~OgrJobWriter() override;

  // Takes the output's lock, clears the staging folders killed runs left,
  // and writes a trial output with the layer and its fields: what the
  // output cannot take (the folder, the driver, the layer's name, a field)
  // is found before the smoothing, and the names GDAL gives the output's
  // files are checked against the input's. Then holds a previous
  // GeoPackage that --overwrite is to replace.
  void Check(const std::vector<std::string>& inputFiles) override;
  void Begin(JobHost& host, JobReader& reader) override;
  TGIS_LayerVector& Layer() override;
  void Put(int32_t uid, const TGIS_Shape* shape, bool keepPlace) override;
  // Closes the staged output, reads it back (it must open and hold every
  // feature written) and puts it in place through the set's replacement.
  void Commit(JobHost& host) override;

 private:
  class StreamedOutput;
  class OwnShapefile;
  void writeLoop();
  // The output feature of a smoothed shape (none: a record kept without
  // geometry), with what its input feature carried.
  std::unique_ptr<OGRFeature> build(std::unique_ptr<TGIS_Shape> shape, OgrFeatureSource& from);
  // Waits until the writing thread has written every feature handed to it;
  // rethrows what failed it.
  void stopWriting();

  const OgrJobRequest& request_;
  std::string driverName_;
  OgrJobReader& reader_;
  OgrJobHost& host_;
  bool shapefile_ = false;
  SmoothingKind kind_ = SmoothingKind::Lines;
  bool promoted_ = false;
  std::vector<std::string> inputFiles_;
  GisFileSet outputSet_;
  std::string stagedPath_;
  // Released in the reverse order: the output first, then what the staging
  // folder holds, the hold on the previous GeoPackage, the folder, the lock.
  std::unique_ptr<GisFileSetLock> lock_;
  std::unique_ptr<OgrStagingFolder> staging_;
  std::unique_ptr<GeoPackageHold> previous_;
  std::unique_ptr<GDALDataset, OgrDatasetCloser> target_;
  OGRLayer* written_ = nullptr;
  OGRFeatureDefn* outputFields_ = nullptr;
  std::vector<int> fieldMap_;
  bool transaction_ = false;
  int64_t featuresWritten_ = 0;
  std::unique_ptr<OwnShapefile> own_;
  std::unique_ptr<StreamedOutput> output_;
  SmoothKernel measureKernel_;
  std::vector<std::vector<GeoMeasure>> measured_;
  std::unique_ptr<OgrHandOff<std::unique_ptr<OGRFeature>>> writing_;
  std::exception_ptr writeError_;
  std::thread writer_;  // last: joined before anything it uses goes
};

}  // namespace curvista
