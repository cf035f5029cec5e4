#pragma once
// Fixture layers of the job, command-line and window suites: a small,
// independent shapefile writer for input fixtures (so a fault in our own
// writer cannot hide in the fixtures) and a reader of outputs through GDAL's
// Python binding. Header-only; everything returned is owned by the caller.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ByteFields.h"
#include "ChildProcess.h"
#include "FileBytes.h"
#include "RecordBytes.h"
#include "TempDir.h"

namespace curvista::testing {

namespace fs = std::filesystem;

struct FixtureField {
  std::string name;
  char type;  // C, N, F, L, D
  int width;
  int decimals;
};

// One record: its parts (empty = a Null shape) and the field texts as they
// go into the table.
struct FixtureRecord {
  Parts parts;
  std::vector<std::string> values;
};

struct FixtureLayer {
  int shapeType = 3;  // 1 point, 3 polyline, 5 polygon
  std::vector<FixtureField> fields;
  std::vector<FixtureRecord> records;
};

namespace detail {

inline std::string header(int shapeType, size_t fileBytes, const FixtureBox& box) {
  std::string h;
  AppendBE32(h, 9994);
  for (int i = 0; i < 5; ++i) AppendBE32(h, 0);
  AppendBE32(h, static_cast<int32_t>(fileBytes / 2));
  AppendLE32(h, 1000);
  AppendLE32(h, shapeType);
  AppendDouble(h, box.xmin);
  AppendDouble(h, box.ymin);
  AppendDouble(h, box.xmax);
  AppendDouble(h, box.ymax);
  for (int i = 0; i < 4; ++i) AppendDouble(h, 0.0);
  return h;
}

}  // namespace detail

// Writes base.shp, base.shx and base.dbf (base = path without ".shp").
inline void WriteShapefile(const fs::path& shpPath, const FixtureLayer& layer) {
  using namespace detail;
  std::string records;
  std::string index;
  FixtureBox fileBox;
  int32_t number = 1;
  for (const auto& rec : layer.records) {
    std::string content;
    if (rec.parts.empty()) {
      AppendLE32(content, 0);
    } else if (layer.shapeType == 1) {
      AppendLE32(content, 1);
      AppendDouble(content, rec.parts[0][0].first);
      AppendDouble(content, rec.parts[0][0].second);
      fileBox.add(rec.parts[0][0].first, rec.parts[0][0].second);
    } else {
      AppendLE32(content, layer.shapeType);
      AppendPartsRecord(content, rec.parts);
      for (const auto& part : rec.parts)
        for (const auto& [x, y] : part) fileBox.add(x, y);
    }
    AppendBE32(index, static_cast<int32_t>((100 + records.size()) / 2));
    AppendBE32(index, static_cast<int32_t>(content.size() / 2));
    AppendBE32(records, number++);
    AppendBE32(records, static_cast<int32_t>(content.size() / 2));
    records += content;
  }
  fs::path base = shpPath;
  base.replace_extension();
  WriteBytes(shpPath, header(layer.shapeType, 100 + records.size(), fileBox) + records);
  WriteBytes(fs::path(base.string() + ".shx"),
             header(layer.shapeType, 100 + index.size(), fileBox) + index);

  std::string dbf;
  int recordBytes = 1;
  for (const auto& f : layer.fields) recordBytes += f.width;
  const int headerBytes = 32 + 32 * static_cast<int>(layer.fields.size()) + 1;
  dbf.push_back(3);
  dbf.push_back(111);
  dbf.push_back(9);
  dbf.push_back(21);
  AppendLE32(dbf, static_cast<int32_t>(layer.records.size()));
  AppendLE16(dbf, headerBytes);
  AppendLE16(dbf, recordBytes);
  dbf.append(20, '\0');
  for (const auto& f : layer.fields) {
    std::string name = f.name.substr(0, 10);
    name.resize(11, '\0');
    dbf += name;
    dbf.push_back(f.type);
    dbf.append(4, '\0');
    dbf.push_back(static_cast<char>(f.width));
    dbf.push_back(static_cast<char>(f.decimals));
    dbf.append(14, '\0');
  }
  dbf.push_back(0x0D);
  for (const auto& rec : layer.records) {
    dbf.push_back(' ');
    for (size_t i = 0; i < layer.fields.size(); ++i) {
      const auto& f = layer.fields[i];
      std::string v = i < rec.values.size() ? rec.values[i] : std::string();
      if (static_cast<int>(v.size()) > f.width) v.resize(static_cast<size_t>(f.width));
      const std::string pad(static_cast<size_t>(f.width) - v.size(), ' ');
      // Text is left-aligned, numbers right-aligned, as dBASE writers do.
      dbf += (f.type == 'C' || f.type == 'L' || f.type == 'D') ? v + pad : pad + v;
    }
  }
  dbf.push_back(0x1A);
  WriteBytes(fs::path(base.string() + ".dbf"), dbf);
}

// The five field kinds, one value each per record.
inline std::vector<FixtureField> AllKindsOfFields() {
  return {{"NAZWA", 'C', 12, 0},
          {"NUMER", 'N', 6, 0},
          {"DLUG", 'F', 12, 3},
          {"CZYNNY", 'L', 1, 0},
          {"DATA", 'D', 8, 0}};
}
inline std::vector<std::string> AllKindsValues(int i) {
  return {"droga" + std::to_string(i), std::to_string(100 + i), std::to_string(i) + ".250",
          i % 2 ? "T" : "F", "2011092" + std::to_string(i % 10)};
}

// A closed circle of 625,000 points around (centreX, 0), radius 50: at
// degree 3 its smoothing needs more points than a run may hold, so a run
// stops there at the vertex limit.
inline Ring RingOverTheVertexLimit(double centreX) {
  Ring big;
  big.reserve(625'000);
  for (int i = 0; i < 624'999; ++i) {
    const double a = -2 * 3.141592653589793 * i / 624'999;
    big.emplace_back(centreX + 50 * std::cos(a), 50 * std::sin(a));
  }
  big.push_back(big.front());
  return big;
}

// A closed square ring, counter-clockwise or clockwise.
inline Ring Square(double x0, double y0, double size, bool clockwise) {
  Ring r = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, {x0, y0}};
  if (clockwise) std::reverse(r.begin(), r.end());
  return r;
}

// How many features of a shapefile GEOS finds `condition` true of, through
// ogrinfo's SQLite dialect (e.g. "st_isvalid(geometry)=0"), as text; a
// text that says why when ogrinfo gives no answer.
inline std::string OgrCountWhere(const fs::path& shp, const std::string& condition) {
  const ChildResult run = RunChild(
      {"/usr/bin/ogrinfo", "-q", "-dialect", "sqlite", "-sql",
       "select sum(" + condition + ") as n from \"" + shp.stem().string() + "\"", shp.string()});
  const auto at = run.out.find("n (Integer) = ");
  return at == std::string::npos ? "no answer: " + run.out + run.err
                                 : run.out.substr(at + 14, run.out.find('\n', at) - at - 14);
}

// Two lines (the second of two parts) and two polygons (the first with a
// hole), with a field of every kind: the command line's and the formats'
// plain layers.
inline FixtureLayer AllKindsLines() {
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = AllKindsOfFields();
  layer.records.push_back({{{{0, 0}, {10, 0}, {10, 10}}}, AllKindsValues(1)});
  layer.records.push_back(
      {{{{5, 5}, {6, 9}}, {{7, 7}, {8, 1}, {9, 4}, {12, 3}}}, AllKindsValues(2)});
  return layer;
}
inline FixtureLayer AllKindsPolygons() {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = AllKindsOfFields();
  layer.records.push_back({{Square(0, 0, 10, true), Square(3, 3, 2, false)}, AllKindsValues(1)});
  layer.records.push_back({{Square(20, 0, 4, true)}, AllKindsValues(2)});
  return layer;
}

// An island of a boundary network as one closed arc, which smoothing pulls
// across itself where it closes (the line mend repairs it, at every degree),
// and a line that stays simple.
inline FixtureLayer SelfCrossingArcs() {
  const Ring island = {{166.61939538078764, 19.281642977347119},
                       {166.63819419765252, 19.28644436981709},
                       {166.6347762777639, 19.305731653116759},
                       {166.65235434168562, 19.284247061339002},
                       {166.61939538078764, 19.281642977347119}};
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = {{"ID", 'N', 5, 0}};
  layer.records.push_back({{island}, {"1"}});
  layer.records.push_back({{{{0, 0}, {10, 5}, {20, 0}}}, {"2"}});
  return layer;
}

// What GDAL reads from a shapefile: the layer's geometry type, its fields
// (name, type, width, precision), per feature the parts and the field
// texts, and every warning or error GDAL raised while reading.
struct OgrLayer {
  bool opened = false;
  std::string geometryType;            // "LINESTRING", "POLYGON", "MULTILINESTRING", ...
  std::vector<std::string> fieldDefs;  // "NAME:type:width:precision"
  struct Feature {
    std::string geometryType;
    Parts parts;                      // rings of every polygon in order, or line parts
    std::vector<std::string> values;  // "" for an unset or null field
  };
  std::vector<Feature> features;
  std::vector<std::string> messages;  // GDAL warnings and errors
};

inline OgrLayer ReadWithOgr(const fs::path& shpPath) {
  const std::string script = std::string(CURVISTA_SOURCE_DIR) + "/tests/support/ogr_dump.py";
  const ChildResult run = RunChild({"/usr/bin/python3", script, shpPath.string()});
  OgrLayer layer;
  std::istringstream lines(run.out);
  std::string line;
  OgrLayer::Feature* feature = nullptr;
  while (std::getline(lines, line)) {
    const auto tab = line.find('\t');
    const std::string tag = line.substr(0, tab);
    const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (tag == "OPEN") {
      layer.opened = true;
    } else if (tag == "GEOMTYPE") {
      layer.geometryType = rest;
    } else if (tag == "FIELD") {
      layer.fieldDefs.push_back(rest);
    } else if (tag == "FEATURE") {
      layer.features.emplace_back();
      feature = &layer.features.back();
      feature->geometryType = rest;
    } else if (tag == "PART" && feature) {
      Ring ring;
      std::istringstream nums(rest);
      double x, y;
      while (nums >> x >> y) ring.emplace_back(x, y);
      feature->parts.push_back(std::move(ring));
    } else if (tag == "VALUE" && feature) {
      feature->values.push_back(rest);
    } else if (tag == "MSG") {
      layer.messages.push_back(rest);
    }
  }
  if (run.exitCode != 0) layer.messages.push_back("ogr_dump failed: " + run.err);
  return layer;
}

}  // namespace curvista::testing
