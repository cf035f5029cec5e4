#pragma once
// The curvista-preview program beside this one, which draws the --preview
// picture (the command line loads no GUI library itself). The picture's
// name and file are PreviewPicture's.

#include <string>

#include "PreviewPicture.h"

namespace curvista {

// The helper's path, or "" when it is not installed beside this program.
std::string PreviewProgramPath();

// Runs the helper on the given files without a shell, so no file name can
// change what is run; it draws into `file` (handed to it as a descriptor)
// and its messages go to this program's stderr. Returns true when it drew
// the picture, else false with why in `error`. The picture takes its name
// only in the file's Commit. `layer`: the layer of a source read through
// GDAL, and the result's of that name ("" for a source's only one).
bool RunPreviewProgram(const std::string& program, const std::string& input,
                       const std::string& result, const std::string& layer,
                       const PreviewPictureFile& file, const std::string& picture,
                       std::string& error);

}  // namespace curvista
