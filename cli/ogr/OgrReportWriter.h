#pragma once
// The report of a run (JobReport) in a GDAL vector format: one feature per
// row, with the input's geometry of the feature it names, so that a map
// shows where each mended or missing feature lies. The file is written in a
// staging folder beside it and put in place as a new file (never through a
// name that is taken) or, with overwrite, through one replacement.

#include <span>
#include <string>
#include <vector>

#include "JobReport.h"

class OGRSpatialReference;

namespace curvista {

// Throws EGIS_Exception naming the report on every failure; nothing of the
// report's is left behind then. guardFiles: the run's input and output
// files, which no file GDAL names may be.
void WriteOgrReport(const std::string& path, std::span<const JobReportRow> rows, bool polygons,
                    const OGRSpatialReference* srs, bool overwrite,
                    const std::vector<std::string>& guardFiles);

}  // namespace curvista
