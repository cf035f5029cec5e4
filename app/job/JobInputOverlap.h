#pragma once
// The one rule that keeps a run from writing over its input, on every path:
// every file the run will write (the output's set, as the writer named its
// files, its backups and the job's staging names) against every file of the
// input's set. Owns nothing.

#include <string>
#include <vector>

namespace curvista {

// Throws the refusal to write over the input (GIS_RS_ERR_SAMENAME, naming
// both files) when any of `written` is one of `inputFiles`, by identity
// (the same file under another name or through a link) or by name in the
// same folder, ignoring letter case: GDAL writes "in.shp" for a requested
// "in.SHP", and a file system that folds case makes both one file.
void JobRefuseInputOverlap(const std::vector<std::string>& written,
                           const std::vector<std::string>& inputFiles);

}  // namespace curvista
