#pragma once
// The --preview picture: the check of its name against the run's files, and
// the curvista-preview program beside this one that draws it (the command
// line loads no GUI library itself).

#include <string>

#include "GisFileSystem.h"

namespace curvista {

// The helper's path, or "" when it is not installed beside this program.
std::string PreviewProgramPath();

// Empty when the picture may be written at `picture`; else the file of the
// run it would replace. A picture is never any file of the input's set or
// the output's (with their staging, backup, journal and lock names), under
// any spelling of its path, through a link, or as another link to it.
std::string PreviewPathClash(const std::string& picture, const std::string& input,
                             const std::string& output);

// The picture's new file beside `picture`, made before the job writes
// anything, so that a folder taking no file fails the run first. Throws
// EGIS_Exception naming the picture.
GisNewFile CreatePreviewFile(const std::string& picture);

// Runs the helper on the given files without a shell, so no file name can
// change what is run; it draws into `file` (handed to it as a descriptor)
// and its messages go to this program's stderr. Then `file` takes the
// picture's name, replacing what stood there (a link itself, never what it
// points to). Returns true when the picture is in place, else false with
// why in `error`.
bool RunPreviewProgram(const std::string& program, const std::string& input,
                       const std::string& result, const GisNewFile& file,
                       const std::string& picture, std::string& error);

}  // namespace curvista
