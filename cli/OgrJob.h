#pragma once
// A smoothing job whose input or output is not a plain shapefile: read and
// written through GDAL/OGR, smoothed by the same procedures as the
// shapefile job, between two layers held in memory. The output is written
// into a folder of its own beside the output's name and moved into place
// when complete, so a failed or interrupted run leaves a previous output
// whole. Owns nothing beyond the run.

#include <cstdint>
#include <string>

#include "CliProgress.h"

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
  bool KeepZM = false;  // Z and M smoothed with X and Y; else a note that they were dropped
  bool Exact = false;   // the raw smoothing: polygons made invalid are not mended
};

struct OgrJobResult {
  bool StoppedAtLimit = false;
  int32_t ShapesWritten = 0;
  int32_t SkippedEmpty = 0;  // features without a line or polygon point
  int64_t VerticesIn = 0;
  int64_t VerticesOut = 0;
  int64_t RingsRepaired = 0;
};

// The note that a layer's Z and M were dropped (no --keep-zm).
std::string CliZMDroppedNote(const std::string& layerName);

// True when the path is to be read or written through GDAL: anything but a
// local file name ending in ".shp" (any case).
bool OgrNeedsGdal(const std::string& path);

// The proposal for an output beside a file input: its name with "_"
// before the extension ("a/b.gpkg" -> "a/b_.gpkg"); empty when the input is
// not a plain file name with an extension (a connection string, a /vsi path).
std::string OgrProposeOutput(const std::string& input);

// The driver's name for an output: `driver` when it names a vector driver
// that can create files, else the one that claims the output's extension.
// Empty with the reason in `error` when there is none.
std::string OgrOutputDriver(const std::string& output, const std::string& driver,
                            std::string& error);

// Runs the job. Notes for the user (curves linearised, Z/M dropped) go to
// stderr as they arise. Throws EGIS_Exception, or std::runtime_error with a
// Polish message naming the source, on any failure; nothing is left under
// the output's name then but what was there before.
OgrJobResult RunOgrJob(const OgrJobRequest& request, CliProgress& progress);

}  // namespace curvista
