#pragma once
// The command line of curvista-cli, parsed into plain values. Owns nothing.

#include <string>
#include <vector>

namespace curvista {

struct CliOptions {
  int Degree = 2;
  std::string Output;  // empty: the proposal beside the input
  bool Overwrite = false;
  bool KeepAttributes = false;
  bool Quiet = false;
  int Threads = 0;      // 0: one per core
  std::string Preview;  // --preview FILE.png: a picture of input and result
  bool Help = false;
  std::string Input;
};

// Parses argv[1..]; on a usage error returns false and puts the message
// (Polish, without the usage text) in `error`.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The --help text.
const char* CliUsageText();

}  // namespace curvista
