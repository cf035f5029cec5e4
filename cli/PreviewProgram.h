#pragma once
// The --preview picture is drawn by the curvista-preview program beside this
// one (the command line loads no GUI library itself).

#include <string>

namespace curvista {

// The helper's path, or "" when it is not installed beside this program.
std::string PreviewProgramPath();

// Runs the helper on the given files without a shell, so no file name can
// change what is run; its messages go to this program's stderr. Returns
// true when it wrote the picture, else false with why in `error`.
bool RunPreviewProgram(const std::string& program, const std::string& input,
                       const std::string& result, const std::string& picture, std::string& error);

}  // namespace curvista
