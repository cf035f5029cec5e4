// Writes the seed corpus of each fuzz target named on the command line into
// <seed-dir>/<target>/, from valid files made by the project's own writers.
//   fuzz_seed_writer <seed-dir> fuzz_wkt fuzz_fld ...
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "GisFieldNameFile.h"
// The build defines CURVISTA_SEEDS_<target> for each reader that exists.
#ifdef CURVISTA_SEEDS_DBF
#include "TGIS_FileDBF.h"
#include "TGIS_LayerVector.h"
#endif
#if defined(CURVISTA_SEEDS_SHP) || defined(CURVISTA_SEEDS_JOB)
#include "GisWKT.h"
#include "TGIS_LayerSHP.h"
#endif

namespace curvista {
namespace {

void writeSeed(const std::string& dir, int number, std::span<const uint8_t> bytes) {
  WriteWholeFile(dir + "/seed" + std::to_string(number), bytes);
}

void writeTextSeeds(const std::string& dir, const std::vector<std::string>& texts) {
  int number = 0;
  for (const auto& text : texts)
    writeSeed(dir, ++number, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Geometry text as the smoothing writes it, plus the reader's other forms.
void wktSeeds(const std::string& dir) {
  writeTextSeeds(dir, {
                          "LINESTRING(0 0,10 0,10 10)",
                          "MULTILINESTRING((0 0,1 1),(2 2,3 3))",
                          "POLYGON((0 0,10 0,10 10,0 0),(2 2,3 2,3 3,2 2))",
                          "MULTIPOLYGON(((0 0,4 0,4 4,0 0)),((10 10,12 10,12 12,10 10),(11 11,11.5 "
                          "11,11.5 11.5,11 11)))",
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
  const std::string text = names.Text();
  writeSeed(dir, 1, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  const std::string other = "; comment\n[Other]\nA=B\n[GIS Fields]\n  NAZWA = Nazwa ulicy  \nX=\n";
  writeSeed(dir, 2, std::span(reinterpret_cast<const uint8_t*>(other.data()), other.size()));
}

#ifdef CURVISTA_SEEDS_DBF
// A table with every column type, holding ordinary, empty and extreme values.
void writeSampleTable(const std::string& path, int records) {
  TGIS_LayerVector layer;
  layer.AddField("NAZWA", FieldType::String, 20, 0);
  layer.AddField("AREA", FieldType::Number, 10, 2);
  layer.AddField("CNT", FieldType::Number, 9, 0);
  layer.AddField("BIG", FieldType::Number, 12, 0);
  layer.AddField("RATIO", FieldType::Float, 20, 5);
  layer.AddField("FLAG", FieldType::Boolean, 1, 0);
  layer.AddField("DAY", FieldType::Date, 8, 0);
  for (int i = 0; i < layer.FieldCount(); ++i)
    layer.FieldInfo(i)->StoredName = layer.FieldInfo(i)->Name;
  TGIS_FileDBF table(path, &layer, true);
  table.WriteTableHeader();
  table.WriteFieldDescriptors();
  for (int r = 0; r < records; ++r) {
    TGIS_ShapeArc line(nullptr, {}, false, -1, nullptr);
    line.AddPart();
    line.AddPoint({0.0, 0.0});
    line.AddPoint({1.0, r + 1.0});
    TGIS_Shape* shape = layer.AddShape(&line, false);
    if (r == 1) {
      table.AppendRecord(*shape);  // no values at all: every column empty
      continue;
    }
    shape->SetField("NAZWA", TGIS_Variant(r == 0 ? std::string("Ulica \xa3\xf3"
                                                               "d\xbc")
                                                 : std::string(20, 'x')));
    shape->SetField("AREA", TGIS_Variant(r == 0 ? 1234.5 : -99999.99));
    shape->SetField("CNT", TGIS_Variant(int32_t{r == 0 ? 7 : -12345678}));
    shape->SetField("BIG", TGIS_Variant(int64_t{123456789012}));
    shape->SetField("RATIO", TGIS_Variant(r == 0 ? -0.001 : 1e150));
    shape->SetField("FLAG", TGIS_Variant(r == 0));
    shape->SetField("DAY", TGIS_Variant::FromDateTime(40807.0));
    table.AppendRecord(*shape);
  }
  table.WriteTableHeader();
  table.Finish();
}

void dbfSeeds(const std::string& dir) {
  writeSampleTable(dir + "/seed1", 3);
  writeSampleTable(dir + "/seed2", 0);
}
#endif

#if defined(CURVISTA_SEEDS_SHP) || defined(CURVISTA_SEEDS_JOB)
// A layer of one kind written by the shapefile layer itself, as one fuzz
// input: flag byte, .shp and .shx chunks, .dbf rest. An empty text becomes a
// shape without points, which is stored as a Null record.
std::vector<uint8_t> writtenLayer(const std::string& scratch, const std::vector<std::string>& wkts,
                                  uint8_t flags) {
  TGIS_LayerVector source;
  source.AddField("NAZWA", FieldType::String, 16, 0);
  source.AddField("Ulica-Nr", FieldType::Number, 6, 0);
  source.AddField("POW", FieldType::Float, 20, 5);
  int n = 0;
  for (const std::string& wkt : wkts) {
    std::unique_ptr<TGIS_Shape> shape = CreateShapeFromWKT(wkt);
    if (!shape) throw std::runtime_error("seed text not read: " + wkt);
    TGIS_Shape* added = source.AddShape(shape.get(), false);
    added->SetField("NAZWA", TGIS_Variant(std::string("obiekt ") + std::to_string(++n)));
    added->SetField("Ulica-Nr", TGIS_Variant(int32_t{n * 7}));
    added->SetField("POW", TGIS_Variant(n * 0.5));
  }
  const std::string path = scratch + "/seed.shp";
  {
    TGIS_LayerSHP layer;
    layer.SetPath(path);
    layer.ImportLayer(&source, GisWholeWorld(), ShapeType::Unknown, "", false);
  }
  std::vector<uint8_t> input{flags};
  const auto joined = JoinFuzzChunks({ReadWholeFile(path), ReadWholeFile(scratch + "/seed.shx"),
                                      ReadWholeFile(scratch + "/seed.dbf")});
  input.insert(input.end(), joined.begin(), joined.end());
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  return input;
}
#endif

#ifdef CURVISTA_SEEDS_SHP
void shpSeeds(const std::string& dir) {
  const std::string scratch = dir + "/.scratch";
  std::filesystem::create_directories(scratch);
  const std::vector<std::vector<std::string>> layers = {
      {"LINESTRING(0 0,10 0,10 10)", "MULTILINESTRING((0 0,1 1),(2 2,3 3,4 2))"},
      {"POLYGON((0 0,10 0,10 10,0 0),(2 2,3 2,3 3,2 2))", "POLYGON((20 20,30 20,30 30,20 20))"},
      {"POINT(1 2)", "POINT(-3.5 4e5)"},
      {"MULTIPOINT(1 2,3 4,5 6)"},
  };
  int number = 0;
  for (const auto& wkts : layers) {
    writeSeed(dir, ++number, writtenLayer(scratch, wkts, 0));
    writeSeed(dir, ++number, writtenLayer(scratch, wkts, 1));  // the same without .shx
  }
  std::filesystem::remove_all(scratch);
}
#endif

#ifdef CURVISTA_SEEDS_JOB
// Line and polygon layers for the whole job, under several of its flag
// settings (index or not, threads, degree, kept attributes).
void jobSeeds(const std::string& dir) {
  const std::string scratch = dir + "/.scratch";
  std::filesystem::create_directories(scratch);
  const std::vector<std::vector<std::string>> layers = {
      {"LINESTRING(0 0,10 0,10 10)", "MULTILINESTRING((0 0,1 1),(2 2,3 3,4 2))",
       "LINESTRING(500000.25 5000000.5,500010.75 5000003.125)"},
      {"POLYGON((0 0,10 0,10 10,0 0),(2 2,3 2,3 3,2 2))", "POLYGON((20 20,30 20,30 30,20 20))",
       "MULTIPOLYGON(((0 0,4 0,4 4,0 0)),((10 10,12 10,12 12,10 10)))"},
  };
  const uint8_t flagSets[] = {0, 1, 4 | 8, 16 | 32, 4 | 16 | 32};
  int number = 0;
  for (const auto& wkts : layers)
    for (const uint8_t flags : flagSets)
      writeSeed(dir, ++number, writtenLayer(scratch, wkts, flags));
  std::filesystem::remove_all(scratch);
}
#endif

// Inputs of the read-back target (see fuzz_readback.cpp for the layout):
// coordinates of a real layer, decimals on a tie of the 15-digit rounding,
// powers of ten a few ulps off, and values in the scientific notation.
void readbackSeeds(const std::string& dir) {
  struct Value {
    uint8_t how;
    uint64_t word;
  };
  auto raw = [](double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return Value{0, bits};
  };
  auto encode = [](uint8_t head, const std::vector<uint8_t>& layout,
                   const std::vector<Value>& values, const std::vector<uint8_t>& tail) {
    std::vector<uint8_t> out{head};
    out.insert(out.end(), layout.begin(), layout.end());
    for (const Value& v : values) {
      out.push_back(v.how);
      for (int b = 0; b < 8; ++b) out.push_back(static_cast<uint8_t>(v.word >> (8 * b)));
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  const std::vector<Value> line = {
      raw(500000.125), raw(5000000.5),   raw(500010.3),     raw(5000003.7), raw(500020.0),
      raw(5000001.0),  raw(500031.4159), raw(5000009.2653), raw(500040.0),  raw(5000000.0)};
  // Way 1 with parameter 14 is a decimal of 16 digits: 1234567890123455e-10
  // and its kind sit on a tie. Way 2 steps a power of ten (parameter - 8
  // ulps), way 4 the previous value; bit 7 is the sign.
  auto decimal16 = [](uint64_t exponentCode, uint64_t digits) {
    return Value{1 | 14 << 3, exponentCode << 58 | digits};
  };
  const std::vector<Value> awkward = {decimal16(14, 1234567890123455),
                                      {2 | 11 << 3, 10},
                                      decimal16(20, 9999999999999995),
                                      {4 | 9 << 3, 0},
                                      {0x80 | 2 | 5 << 3, 4},
                                      {3, 0x123456789abcdef},
                                      raw(1e-5),
                                      raw(1.5e15),
                                      {4 | 6 << 3, 0},
                                      {1 | 1 << 3, 42}};
  const std::vector<std::vector<uint8_t>> seeds = {
      encode(0, {0, 5}, line, {}),
      encode(1 | 2, {0, 5}, line, {1}),
      encode(4 | 8, {1, 3, 2}, awkward, {}),
      encode(1 | 8, {0, 5}, awkward, {0}),
  };
  int number = 0;
  for (const auto& seed : seeds) writeSeed(dir, ++number, seed);
}

// Polygons for fuzz_validity (its header says what the bytes mean): a
// spiky outer ring at each degree, with and without holes, near the origin
// and far from it, alone and beside a copy of itself, clockwise and not.
void validitySeeds(const std::string& dir) {
  for (int seed = 0; seed < 9; ++seed) {
    const int flags = (seed & 1) | (seed >= 6 ? 2 : 0) | (seed == 8 ? 4 : 0) | (seed == 7 ? 8 : 0);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(seed % 3), 30,
                                  static_cast<uint8_t>(seed % 4), static_cast<uint8_t>(3 + seed),
                                  static_cast<uint8_t>(flags)};
    for (int i = 0; i < 33; ++i) {
      bytes.push_back(static_cast<uint8_t>(i % 3 == 0 ? 250 : 10 * (i % 5)));
      bytes.push_back(static_cast<uint8_t>(37 * i));
    }
    for (int h = 0; h < seed % 4; ++h) {
      bytes.push_back(static_cast<uint8_t>(5 + h));
      bytes.push_back(static_cast<uint8_t>(10 + 9 * h));
      bytes.push_back(static_cast<uint8_t>(20 + 5 * h));
      for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<uint8_t>(3 + i % 7));
    }
    bytes.push_back(static_cast<uint8_t>(8 * seed));  // the gap, where there is a copy
    writeSeed(dir, seed + 1, bytes);
  }
}

// Grids for fuzz_coverage (its header says what the bytes mean): every
// degree and size, near the origin, far from it and in scientific notation,
// with vertices crowded at the nodes and spread along the edges.
void coverageSeeds(const std::string& dir) {
  for (int seed = 0; seed < 9; ++seed) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(seed % 3), static_cast<uint8_t>(seed / 3),
                                  static_cast<uint8_t>(seed % 8)};
    uint32_t state = 2654435761u * static_cast<uint32_t>(seed + 1);
    for (int i = 0; i < 400; ++i) {
      state = state * 1664525u + 1013904223u;
      bytes.push_back(static_cast<uint8_t>(state >> 24));
    }
    writeSeed(dir, seed + 1, bytes);
  }
}

// Networks for fuzz_line_coverage (its header says what the bytes mean):
// every degree, near the origin and far from it, on one thread and two, with
// lines that share vertices, end on segments and go their own way.
void lineCoverageSeeds(const std::string& dir) {
  for (int seed = 0; seed < 9; ++seed) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(seed % 3), static_cast<uint8_t>(seed / 3)};
    uint32_t state = 2246822519u * static_cast<uint32_t>(seed + 1);
    for (int i = 0; i < 120; ++i) {
      state = state * 1664525u + 1013904223u;
      bytes.push_back(static_cast<uint8_t>(state >> 24));
    }
    writeSeed(dir, seed + 1, bytes);
  }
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
#ifdef CURVISTA_SEEDS_SHP
      } else if (target == "fuzz_shp") {
        shpSeeds(dir);
#endif
#ifdef CURVISTA_SEEDS_JOB
      } else if (target == "fuzz_job") {
        jobSeeds(dir);
#endif
      } else if (target == "fuzz_readback") {
        readbackSeeds(dir);
      } else if (target == "fuzz_validity") {
        validitySeeds(dir);
      } else if (target == "fuzz_coverage") {
        coverageSeeds(dir);
      } else if (target == "fuzz_line_coverage") {
        lineCoverageSeeds(dir);
#ifdef CURVISTA_SEEDS_DBF
      } else if (target == "fuzz_dbf") {
        dbfSeeds(dir);
#endif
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
