#pragma once
// The one rule that keeps a run from writing over its input, on every path:
// every file the run will write (the output's set, as the writer named its
// files, its backups and the job's staging names) against every file of the
// input's set. Owns nothing.

#include <string>
#include <vector>

namespace curvista {

// Throws the refusal to write over the input (GIS_RS_ERR_SAMENAME) when any
// of `written` is one of `inputFiles`, by identity (the same file under
// another name, or an input that is a link to it) or by name in the same
// folder, ignoring letter case: GDAL writes "in.shp" for a requested
// "in.SHP", and a file system that folds case makes both one file.
// `removed` are the names the run only deletes or renames away (backups,
// staging files of earlier runs): they count by name alone, as deleting a
// link or one name of a file leaves the input as it is.
void JobRefuseInputOverlap(const std::vector<std::string>& written,
                           const std::vector<std::string>& removed,
                           const std::vector<std::string>& inputFiles);

}  // namespace curvista
