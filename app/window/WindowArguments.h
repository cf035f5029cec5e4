#pragma once
// The window program's command line: at most one layer to open, or --help
// or --version, which are answered on stdout without opening a window (so
// they work with no display too). A name starting with "-" is a layer after
// "--".

#include <string>
#include <vector>

namespace curvista {

struct WindowArguments {
  enum class Action { Open, Help, Version, Refuse };
  Action What = Action::Open;
  std::string Layer;  // Open: the layer given, or empty for none
  std::string Text;   // Help, Version: what to print; Refuse: why
};

// args without the program's name.
WindowArguments ParseWindowArguments(const std::vector<std::string>& args);

}  // namespace curvista
