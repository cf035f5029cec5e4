/*
 * Turns the argument list into a CliOptions value, or into one Polish error message, and holds the
 * help and version texts. ParseCliOptions walks the arguments once: options with a value have
 * their own branches, which check it on the spot, while valueless ones are looked up in a table
 * that maps a name to a bool member. Input names are collected on the side, and rules spanning
 * several options are checked only after the walk. No state is kept between calls, and nothing
 * here opens a file or prints.
 */
#include "CliOptions.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "DistanceText.h"

namespace curvista {

namespace {

// Accepts the text only if the whole of it is one decimal number that fits an int: from_chars
// skips no leading blanks and takes no plus sign, and the ptr == end test refuses a tail. So "3"
// passes, while "3x", " 3", "+3" and "99999999999" fail. After "3x" value already holds 3, so a
// caller must not use it when the result is false.
bool parseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// The options that take no value, each setting one flag: a new flag is one
// row here (and its line in the --help text).
struct FlagOption {
  const char* Name;
  const char* ShortName;  // or null
  // A pointer to member, not to a bool: the table is constant and shared, and the parser applies
  // each row to the options object it was given.
  bool CliOptions::*Flag;
};

constexpr FlagOption flagOptions[] = {
    {"--overwrite", nullptr, &CliOptions::Overwrite},
    {"--keep-attributes", nullptr, &CliOptions::KeepAttributes},
    {"--no-attributes", nullptr, &CliOptions::NoAttributes},
    {"--2d", nullptr, &CliOptions::Flat},
    {"--coverage", nullptr, &CliOptions::Coverage},
    {"--deviation", nullptr, &CliOptions::MeasureDeviation},
    {"--quiet", "-q", &CliOptions::Quiet},
    {"--help", "-h", &CliOptions::Help},
    {"--version", nullptr, &CliOptions::Version},
    {"--progress-lines", nullptr, &CliOptions::ProgressLines},
    {"--keep-zm", nullptr, &CliOptions::KeepZM},
    {"--exact", nullptr, &CliOptions::Exact},
    {"--via-text", nullptr, &CliOptions::ViaText},
};

// Matches whole names only, so an abbreviation such as "--over" is not found. ShortName is tested
// for null first, because comparing a std::string with a null pointer is undefined. The returned
// pointer refers to the static table and stays valid; null makes the parser report an unknown
// option.
const FlagOption* findFlag(const std::string& arg) {
  for (const FlagOption& flag : flagOptions) {
    if (arg == flag.Name || (flag.ShortName != nullptr && arg == flag.ShortName)) return &flag;
  }
  return nullptr;
}

}  // namespace

// The text is written by hand and not built from the parser, so defaults and ranges quoted in it
// must be changed together with the code; "domyślnie 2" for the degree, for instance, repeats the
// initial value of CliOptions::Degree. The pointer is to a string literal, so the caller must not
// free it.
const char* CliUsageText() {
  return "Użycie: curvista-cli [-d 1|2|3] [-o WYNIK.shp] [--overwrite] [--no-attributes]\n"
         "                    [-q] [--threads N] [--preview OBRAZ.png] [--progress-lines]\n"
         "                    [--2d] [-l NAZWA] [-of STEROWNIK] [--coverage]\n"
         "                    [--deviation] [--max-deviation D] [--report RAPORT.csv]\n"
         "                    [--exact] [--via-text] WEJŚCIE\n"
         "\n"
         "Wygładza linie lub krawędzie poligonów warstwy ArcView Shapefile i zapisuje\n"
         "wynik jako nową warstwę. Typ obiektów (linie lub poligony) rozpoznawany jest\n"
         "automatycznie; inne warstwy nie są przetwarzane. Topologia warstwy nie zostanie\n"
         "zachowana (poligony leżące bardzo blisko siebie mogą na siebie zachodzić).\n"
         "\n"
         "Opcje:\n"
         "  -d 1|2|3           stopień wygładzenia (domyślnie 2): warstwa wygładzona\n"
         "                     zawiera około 2, 4 lub 8 razy więcej węzłów\n"
         "  -o WYNIK.shp       plik wynikowy (domyślnie nazwa wejścia z \"_\" na końcu,\n"
         "                     w tym samym katalogu); rozszerzenie .shp, albo inne\n"
         "                     dla formatów GDAL (.gpkg, .geojson, .fgb, ...)\n"
         "  --overwrite        zastępuje istniejący plik wynikowy\n"
         "  --no-attributes    zapisuje pola tabeli bez wartości (domyślnie wartości\n"
         "                     atrybutów obiektów wejściowych są przenoszone)\n"
         "  --keep-attributes  przenosi wartości atrybutów (domyślne; dla zgodności)\n"
         "  --coverage         zachowuje wspólne granice poligonów sąsiednich: każda\n"
         "                     wspólna granica jest wygładzana raz, dla obu sąsiadów;\n"
         "                     w warstwie liniowej zachowuje połączenia linii: węzły\n"
         "                     zostają na miejscu, a wspólny odcinek jest wygładzany\n"
         "                     raz, dla wszystkich linii\n"
         "  --deviation        podaje w podsumowaniu największe odchylenie wyniku od\n"
         "                     wejścia (odległość Hausdorffa, w jednostkach warstwy)\n"
         "  --max-deviation D  żadna linia ani pierścień wyniku nie odchodzi od wejścia\n"
         "                     dalej niż D (w jednostkach warstwy): odcinki, które\n"
         "                     odeszłyby dalej, są wygładzane słabiej, w razie potrzeby\n"
         "                     zostają jak w wejściu; podsumowanie podaje największe\n"
         "                     odchylenie i liczbę przytrzymanych odcinków\n"
         "  --report RAPORT.csv  zapisuje raport: wiersz dla każdego obiektu wejściowego,\n"
         "                     którego wynik naprawiono lub pominięto (numer obiektu,\n"
         "                     co zrobiono, liczba części, zmiana pola w %, odchylenie);\n"
         "                     .csv, albo inny format GDAL (.gpkg, ...) z geometrią\n"
         "                     obiektu wejściowego; --overwrite zastępuje też raport\n"
         "  -q, --quiet        bez paska postępu i podsumowania\n"
         "  --threads N        liczba wątków (N >= 1; domyślnie tyle, ile rdzeni)\n"
         "  --preview OBRAZ.png  zapisuje obraz warstwy wejściowej (szarej) i wyniku\n"
         "                     (niebieskiego), szerokości 1200 pikseli\n"
         "  --progress-lines   postęp dla innych programów: wiersz \"P 0.42\" na stderr\n"
         "                     przy każdym kolejnym procencie całej pracy\n"
         "  --2d               zapisuje wynik dwuwymiarowy, bez współrzędnych Z i M\n"
         "                     (domyślnie są zachowywane i wygładzane jak X i Y)\n"
         "  --keep-zm          zachowuje Z i M (domyślne; dla zgodności)\n"
         "  --exact            surowy wynik wygładzania: pierścienie poligonów, które\n"
         "                     przecinają się po wygładzeniu, nie są naprawiane\n"
         "  -l NAZWA           warstwa źródła o kilku warstwach (formaty GDAL)\n"
         "  -of STEROWNIK      format wyniku według nazw GDAL (np. GPKG, GeoJSON,\n"
         "                     FlatGeobuf); domyślnie wynika z rozszerzenia\n"
         "  --via-text         wygładza przez tekst geometrii zapisany i odczytany\n"
         "                     (ścieżka wzorcowa: wolniej, ten sam wynik)\n"
         "  -h, --help         wyświetla ten opis\n"
         "  --version          wyświetla wersję programu\n"
         "\n"
         "Pliki .prj i .cpg warstwy wejściowej są kopiowane obok wyniku.\n"
         "Wejście lub wynik w innym formacie niż .shp (GeoPackage, GeoJSON, FlatGeobuf,\n"
         "GML, /vsizip/..., źródło PG:...) jest czytane i zapisywane przez GDAL.\n"
         "\n"
         "Kody wyjścia: 0 zakończono, 1 błąd, 2 niepoprawne wywołanie,\n"
         "3 przerwano z powodu zbyt wielu węzłów w obiekcie (wcześniejsze obiekty\n"
         "zostały zapisane).\n"
         "Przerwany sygnałem (SIGTERM, SIGINT) program kończy się tym sygnałem;\n"
         "poprzedni plik wynikowy pozostaje wtedy nienaruszony, a sygnał w trakcie\n"
         "podmiany plików czeka na jej koniec (wynik jest wtedy już nowy); komunikat\n"
         "mówi, który z nich jest na dysku.\n";
}

const char* CliUsageHint() {
  return "Więcej informacji: curvista-cli --help\n";
}

std::string CliVersionText() {
  // Starting from a std::string makes each + join text; two bare literals could not be added.
  return std::string("curvista-cli ") + CURVISTA_VERSION + "\n";
}

// The first error ends the parse, leaving options partly filled, so use them only after true. On
// success error is not touched. When an option with a value is repeated, the last one wins.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options,
                     std::string& error) {
  // Starts again from the defaults, so a reused object carries nothing over from an earlier parse.
  options = CliOptions{};
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // optionsEnded is tested first, so after "--" even "-x.shp" or a second "--" counts as an
    // input name. A lone "-" is an input name too.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--threads=4" and "-d2" are the same as "--threads 4" and "-d 2".
    std::string inlineValue;
    // Kept apart from the text because an empty value is still a value: "--output=" must reach the
    // empty-name error and not swallow the next argument.
    bool hasInlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      if (const size_t eq = arg.find('='); eq != std::string::npos) {
        // The value is taken before arg is cut. For "--threads=4" eq is 9, giving "4" and then
        // "--threads"; in the other order substr(10) on nine characters would throw. Only the
        // first '=' splits, so "--output=a=b.shp" yields "a=b.shp".
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    } else if (arg.size() > 2 && (arg[1] == 'd' || arg[1] == 'o') && arg != "-of") {
      // Only -d and -o take an attached value: "-owynik.shp" becomes "-o" and "wynik.shp". Without
      // the exception for "-of", that option would be read as "-o" with the value "f".
      inlineValue = arg.substr(2);
      arg = arg.substr(0, 2);
      hasInlineValue = true;
    }
    auto takeValue = [&](std::string& value) {
      if (hasInlineValue) {
        value = inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = "brak wartości opcji " + arg;
        return false;
      }
      // Moving i here keeps the loop from reading the value again as an argument. The next
      // argument is taken whatever it looks like, so "-d -1" reaches the degree's range check and
      // gets its message.
      value = args[++i];
      return true;
    };
    // Flags refuse even an empty inline value: both "--quiet=1" and "--quiet=" are errors.
    auto noValue = [&]() {
      if (!hasInlineValue) return true;
      error = "opcja " + arg + " nie przyjmuje wartości";
      return false;
    };

    std::string value;
    if (arg == "-d" || arg == "--degree") {
      if (!takeValue(value)) return false;
      if (!parseInt(value, options.Degree) || options.Degree < 1 || options.Degree > 3) {
        error = "stopień wygładzenia musi wynosić 1, 2 lub 3, podano \"" + value + "\"";
        return false;
      }
    } else if (arg == "-o" || arg == "--output") {
      if (!takeValue(value)) return false;
      if (value.empty()) {
        error = "pusta nazwa pliku wynikowego";
        return false;
      }
      options.Output = value;
    } else if (arg == "--threads") {
      if (!takeValue(value)) return false;
      // 0 is refused because Threads uses it for "one per core", which is requested by leaving the
      // option out.
      if (!parseInt(value, options.Threads) || options.Threads < 1 || options.Threads > 1024) {
        error = "liczba wątków musi być liczbą całkowitą od 1 do 1024, podano \"" + value + "\"";
        return false;
      }
    } else if (arg == "--max-deviation") {
      if (!takeValue(value)) return false;
      const std::optional<double> bound = ParseDistanceText(value);
      // ParseDistanceText alone decides what counts as a distance; an empty result returns here,
      // so *bound is read only when it exists.
      if (!bound) {
        error = "największe odchylenie musi być liczbą dodatnią, podano \"" + value + "\"";
        return false;
      }
      options.MaxDeviation = *bound;
    } else if (arg == "--preview") {
      if (!takeValue(value)) return false;
      if (value.empty()) {
        error = "pusta nazwa pliku obrazu";
        return false;
      }
      options.Preview = value;
    } else if (arg == "--report") {
      if (!takeValue(value)) return false;
      if (value.empty()) {
        error = "pusta nazwa pliku raportu";
        return false;
      }
      options.Report = value;
    } else if (arg == "-l" || arg == "-of") {
      if (!takeValue(value)) return false;
      if (value.empty()) {
        error = "pusta wartość opcji " + arg;
        return false;
      }
      (arg == "-l" ? options.Layer : options.Driver) = value;
    } else if (const FlagOption* flag = findFlag(arg)) {
      if (!noValue()) return false;
      options.*(flag->Flag) = true;
    } else {
      error = "nieznana opcja " + arg;
      return false;
    }
  }
  // Help and version need no input, so they skip the checks below and Input stays empty; the
  // caller has to handle both before using it. An unknown option anywhere on the line has already
  // failed by now, even after "--help".
  if (options.Help || options.Version) return true;
  // Checked after the loop so that the order of the two flags does not matter. KeepAttributes
  // matters only here: CliKeepsAttributes looks at NoAttributes alone.
  if (options.KeepAttributes && options.NoAttributes) {
    error = "opcje --keep-attributes i --no-attributes wykluczają się";
    return false;
  }
  if (options.KeepZM && options.Flat) {
    error = "opcje --keep-zm i --2d wykluczają się";
    return false;
  }
  if (positional.empty()) {
    error = "nie podano warstwy wejściowej";
    return false;
  }
  if (positional.size() > 1) {
    // Names the second input, the first one too many: for "a.shp b.shp" the message shows b.shp.
    error = "podano więcej niż jedną warstwę wejściową: " + positional[1];
    return false;
  }
  options.Input = positional[0];
  return true;
}

}  // namespace curvista
