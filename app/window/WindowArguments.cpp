/*
 * Walks the arguments once, left to right. Help, version or a refusal returns at once, so the
 * first of them decides: "a --help" prints the help, but "a b --help" is refused at "b".
 */
#include "WindowArguments.h"

namespace curvista {

namespace {

// Ends with its own newline, as do the other texts built here.
const char* usageText =
    "Użycie: curvista [WARSTWA]\n"
    "Otwiera okno wygładzania linii i krawędzi poligonów; podana warstwa jest\n"
    "otwierana tak, jakby została wybrana przyciskiem \"Wskaż warstwę\".\n"
    "Nazwę zaczynającą się od \"-\" podaje się po \"--\".\n"
    "\n"
    "  -h, --help   ten opis\n"
    "  --version    wersja programu\n"
    "\n"
    "Wygładzanie bez okna: curvista-cli --help\n";

}  // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& args) {
  WindowArguments parsed;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      // Only the first "--" is consumed; a second one falls through to the last branches and
      // counts as a layer name.
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
      return {WindowArguments::Action::Help, {}, usageText};
    } else if (!optionsEnded && arg == "--version") {
      // The size test below lets a lone "-" through as a layer name.
      return {
          WindowArguments::Action::Version, {}, std::string("curvista ") + CURVISTA_VERSION + "\n"};
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return {WindowArguments::Action::Refuse,
              {},
              "nieznana opcja " + arg + "\nWięcej informacji: curvista --help\n"};
    } else if (!parsed.Layer.empty()) {
      return {WindowArguments::Action::Refuse,
              {},
              "okno otwiera jedną warstwę, podano więcej: " + arg +
                  "\nWięcej informacji: curvista --help\n"};
    } else {
      parsed.Layer = arg;
    }
  }
  return parsed;
}

}  // namespace curvista
