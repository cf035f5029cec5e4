#pragma once
// A job's source in our own shapefile storage: the open input layer, read by
// the procedures directly. Borrows the layer.

#include <string>
#include <vector>

#include "JobReader.h"

namespace curvista {

class TGIS_LayerSHP;

class ShapefileJobReader final : public JobReader {
 public:
  // `kind`: SmoothingJob::KindLines or KindPolygons, anything else refused
  // by Kind(). `inputPath`: the name the user gave the input.
  ShapefileJobReader(TGIS_LayerSHP& layer, std::string inputPath, int kind);

  SmoothingKind Kind() override;
  std::vector<std::string> Files() override;
  // Reads every record once: its vertex count for the figures, and a shape
  // of another kind than the layer's is refused here, before anything is
  // written. The warnings on how the input was read go to the host.
  void Prepare(JobHost& host, bool whole) override;
  TGIS_LayerVector& Layer() override;
  JobRecord Finished(int32_t uid) override;
  void End(JobHost&, bool) override {}

 private:
  TGIS_LayerSHP& layer_;
  std::string inputPath_;
  int kind_;
  std::vector<int32_t> vertices_;  // by uid
};

}  // namespace curvista
