#pragma once
// Where the build put the command-line program the tests run, and a run of it.

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace curvista::testing {

inline std::string CliPath() {
  return std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-cli";
}

// Runs curvista-cli with `args`.
inline ChildResult RunCli(const std::vector<std::string>& args, const ChildOptions& options = {}) {
  return RunProgram(CliPath(), args, options);
}

}  // namespace curvista::testing
