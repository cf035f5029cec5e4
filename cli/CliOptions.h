#pragma once
// The command line of curvista-cli, parsed into plain values. Owns nothing.

#include <string>
#include <vector>

namespace curvista {

struct CliOptions {
  int Degree = 2;
  std::string Output;  // empty: the proposal beside the input
  bool Overwrite = false;
  // Attribute values and Z/M are kept unless dropped on request; the
  // --keep-* flags of earlier versions are accepted and change nothing.
  bool KeepAttributes = false;
  bool NoAttributes = false;  // --no-attributes: the input's fields, with empty values
  // --coverage: neighbouring polygons keep their shared boundaries, lines
  // their junctions
  bool Coverage = false;
  bool MeasureDeviation = false;
  // --max-deviation D: no result further than D from its input (layer
  // units); 0: no bound.
  double MaxDeviation = 0.0;
  bool Quiet = false;
  int Threads = 0;      // 0: one per core
  std::string Preview;  // --preview FILE.png: a picture of input and result
  std::string Report;   // --report FILE: the features mended or left out (.csv or a GDAL format)
  bool Help = false;
  bool Version = false;
  bool ProgressLines = false;  // "P 0.42" lines on stderr, for programs
  std::string Layer;           // -l NAME: the layer of a source with several (GDAL formats)
  std::string Driver;          // -of DRIVER: the output's GDAL format, else from its extension
  bool KeepZM = false;         // --keep-zm: Z and M smoothed with X and Y (the default)
  bool Flat = false;           // --2d: Z and M dropped, with a note
  bool Exact = false;          // --exact: the raw smoothing, polygons not mended
  bool ViaText = false;        // smooth through the geometry text (the reference path)
  std::string Input;
};

// Whether the run keeps attribute values and Z/M: unless dropped on request.
inline bool CliKeepsAttributes(const CliOptions& options) {
  return !options.NoAttributes;
}
inline bool CliKeepsZM(const CliOptions& options) {
  return !options.Flat;
}

// Parses argv[1..]; on a usage error returns false and puts the message
// (Polish, without the usage text) in `error`.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The --help text.
const char* CliUsageText();
// The line after a usage error, in place of the whole --help text.
const char* CliUsageHint();
// The --version line: the program's name and the version it was built as.
std::string CliVersionText();

}  // namespace curvista
