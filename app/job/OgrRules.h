#pragma once
// What the programs decide about sources in other formats without GDAL:
// which paths go through it, the proposed output, the note on dropped Z/M.
// Compiled into curvista-cli, the window and the GDAL module, so all follow
// the same rule. Owns nothing.

#include <string>

namespace curvista {

// `text` in lower case (ASCII letters only: extensions and driver names).
std::string OgrLowered(std::string text);

// The extension of the file name in `path`, with its dot ("a.b/c" has none).
std::string OgrExtensionOf(const std::string& path);

// True when the path is to be read or written through GDAL: anything but a
// local file name ending in ".shp" (any case).
bool OgrNeedsGdal(const std::string& path);

// The proposal for an output beside a file input: its name with "_"
// before the extension ("a/b.gpkg" -> "a/b_.gpkg"); empty when the input is
// not a plain file name with an extension (a connection string, a /vsi path).
std::string OgrProposeOutput(const std::string& input);

// Refuses, before GDAL opens it, a source that names a FIFO, a device or a
// socket: GDAL's open would wait on a FIFO for a writer, beyond the reach
// of a signal's stop, and read a device without end. Files, folders (some
// formats are folders) and names that are not local paths pass. Throws
// std::runtime_error naming the source and what it is.
void OgrRefuseSpecialSource(const std::string& path);

// The note that a layer's Z and M were dropped (--2d or --coverage).
std::string CliZMDroppedNote(const std::string& layerName);

}  // namespace curvista
