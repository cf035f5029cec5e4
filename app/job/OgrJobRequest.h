#pragma once
// What a job through GDAL is asked to do and what it reports: plain values,
// shared by curvista-cli and the GDAL module it loads. Owns nothing.

#include <cstdint>
#include <string>

#include "JobResult.h"

namespace curvista {

struct OgrJobRequest {
  std::string Input;      // a file, a /vsi path or a connection string such as "PG:dbname=x"
  std::string LayerName;  // -l; empty: the source's only layer
  std::string Output;     // a file name; never empty here
  std::string Driver;     // -of; empty: from the output's extension
  int Degree = 2;
  int Threads = 1;
  bool KeepAttributes = false;
  bool Overwrite = false;
  bool KeepZM = false;    // Z and M smoothed with X and Y; else a note that they were dropped
  bool Exact = false;     // the raw smoothing: polygons made invalid are not mended
  bool Coverage = false;  // neighbours keep their shared boundaries, lines their junctions
  bool MeasureDeviation = false;  // the largest Hausdorff distance of a result from its input
  // The most a line or ring may move from its input; 0: no bound.
  double MaxDeviation = 0.0;
  bool ViaText = false;  // through the geometry text, the reference path: the same bytes
  // The report of the features mended or left out; empty for none.
  std::string Report;
};

// The figures of the run: the same as the shapefile job's, as the job is
// the same.
using OgrJobResult = SmoothingJobResult;

}  // namespace curvista
