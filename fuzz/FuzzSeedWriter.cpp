// Writes the seed corpus of each fuzz target named on the command line into
// <seed-dir>/<target>/, from valid files made by the project's own writers.
//   fuzz_seed_writer <seed-dir> fuzz_wkt fuzz_fld ...
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "GisFieldNameFile.h"

namespace curvista {
namespace {

void writeSeed(const std::string& dir, int number, std::span<const uint8_t> bytes) {
  writeWholeFile(dir + "/seed" + std::to_string(number), bytes);
}

void writeTextSeeds(const std::string& dir, const std::vector<std::string>& texts) {
  int number = 0;
  for (const auto& text : texts)
    writeSeed(dir, ++number,
              std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Geometry text as the smoothing writes it, plus the reader's other forms.
void wktSeeds(const std::string& dir) {
  writeTextSeeds(dir, {
      "LINESTRING(0 0,10 0,10 10)",
      "MULTILINESTRING((0 0,1 1),(2 2,3 3))",
      "POLYGON((0 0,10 0,10 10,0 0),(2 2,3 2,3 3,2 2))",
      "MULTIPOLYGON(((0 0,4 0,4 4,0 0)),((10 10,12 10,12 12,10 10),(11 11,11.5 11,11.5 11.5,11 11)))",
      "POINT(1 2)",
      "MULTIPOINT(1 2,3 4,-5.25 6e3)",
      "linestring ( 0.5 1.5 ; 2,5 3.5 )",
      "LINESTRING(-1.23456789012345E+003 4.5e-7,1e308 -1e-308)",
  });
}

void fldSeeds(const std::string& dir) {
  GisFieldNameFile names;
  names.Add("Ulica_Nr", "Ulica-Nr");
  names.Add("LONGFIELDNA", "LONGFIELDNAME1");
  names.Add("LONGFIELD01", "LONGFIELDNAME2");
  names.Save(dir + "/seed1");
  const std::string other = "; comment\n[Other]\nA=B\n[GIS Fields]\n  NAZWA = Nazwa ulicy  \nX=\n";
  writeSeed(dir, 2, std::span(reinterpret_cast<const uint8_t*>(other.data()), other.size()));
}

}  // namespace
}  // namespace curvista

int main(int argc, char** argv) {
  using namespace curvista;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seed-dir> <target>...\n", argv[0]);
    return 2;
  }
  try {
    for (int i = 2; i < argc; ++i) {
      const std::string target = argv[i];
      const std::string dir = std::string(argv[1]) + "/" + target;
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      if (target == "fuzz_wkt") {
        wktSeeds(dir);
      } else if (target == "fuzz_fld") {
        fldSeeds(dir);
      } else {
        std::fprintf(stderr, "fuzz_seed_writer: no seeds known for %s\n", target.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seed_writer: %s\n", e.what());
    return 1;
  }
  return 0;
}
