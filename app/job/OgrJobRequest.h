#pragma once
// What a job through GDAL is asked to do and what it reports: plain values,
// shared by curvista-cli and the GDAL module it loads. Owns nothing.

#include <cstdint>
#include <string>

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
};

struct OgrJobResult {
  bool StoppedAtLimit = false;
  int32_t ShapesWritten = 0;
  int32_t SkippedEmpty = 0;  // features without a line or polygon point
  int64_t VerticesIn = 0;
  int64_t VerticesOut = 0;
  int64_t RingsRepaired = 0;
  int32_t InvalidInputPolygons = 0;
  int32_t UnrepairedPolygons = 0;
  int64_t BoundaryCrossings = 0;  // --coverage on polygons
  int64_t LineCrossings = 0;      // --coverage on lines
  // The largest Hausdorff distance of an output part from its input;
  // negative when not measured.
  double MaxDeviation = -1.0;
};

}  // namespace curvista
