#pragma once
// Where the build put the command-line program the tests run.

#include <string>

namespace curvista::testing {

inline std::string CliPath() {
  return std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-cli";
}

}  // namespace curvista::testing
