// Differential target of the two ways a smoothed coordinate reaches the
// output. The text path writes it with FormatCoordinate and reads it back
// with ParseFloatText (and whole shapes with CreateShapeFromWKT); the direct
// path computes that read-back without the text (RoundTripCoordinate,
// RoundTripRun) and builds the shape at once (TGIS_ShapeBuilder). Users run
// the direct path, so wherever it takes a value or a shape on, it must give
// exactly the text path's bits:
//   - every value: FormatCoordinate's text equals the reference formatter's;
//     ParseFloatText reads it as strtod does; RoundTripCoordinate, when it
//     answers, gives those bits;
//   - every run: RoundTripRun agrees with RoundTripCoordinate value by value
//     and answers for the run only when it answers for each value;
//   - every shape of such runs: the builder's shape equals the one
//     CreateShapeFromWKT reads from the runs' text;
//   - whole layers: the line and polygon procedures on the direct path, on
//     one thread and on a pool of two, give the same shapes, bit for bit, as
//     on the text path.
// Input: one byte (bit 0: polygons, bits 1-2: degree 1 + value % 3, bits 3-4:
// shapes 1 + value), one byte per shape with its part count (1 + value % 4)
// and one per part with its size (value % 24), then 9 bytes per vertex
// coordinate: a byte that says how the next 8 make the value (raw bits,
// a decimal, a power of ten stepped by ulps, bits in the fixed-notation
// range, the previous value stepped by ulps; see nextValue). After each
// polygon ring of three or more vertices one more byte: bit 0 closes it on
// its first vertex.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CoordinateFormat.h"
#include "CoordinateRoundTrip.h"
#include "EGIS_Exception.h"
#include "FakeSmoothingHost.h"
#include "GisFloatText.h"
#include "GisWKT.h"
#include "SmoothedText.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"
#include "TGIS_ShapeBuilder.h"
#include "linie.h"
#include "poligony.h"

namespace {

using namespace curvista;

[[noreturn]] void fault(const std::string& what, double v) {
  std::fprintf(stderr, "fuzz_readback: %s (value %a, %.17g)\n", what.c_str(), v, v);
  std::abort();
}

uint64_t bitsOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

double fromBits(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Reads the fuzzer's bytes in order; past the end every read gives zeros.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  uint8_t Byte() { return pos_ < data_.size() ? data_[pos_++] : 0; }
  uint64_t Word() {
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= uint64_t{Byte()} << (8 * i);
    return w;
  }
  bool AtEnd() const { return pos_ >= data_.size(); }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

double stepUlps(double v, int steps) {
  for (int i = 0; i < std::abs(steps); ++i) v = std::nextafter(v, steps > 0 ? INFINITY : -INFINITY);
  return v;
}

// The byte before each value: bits 0-2 the way (% 5), bits 3-6 a parameter,
// bit 7 the sign.
double nextValue(ByteReader& in, double previous) {
  const uint8_t how = in.Byte();
  const uint64_t word = in.Word();
  const int parameter = (how >> 3) & 15;
  const bool negative = (how & 0x80) != 0;
  double v = 0;
  switch ((how & 7) % 5) {
    case 0:
      return fromBits(word);
    case 1: {
      // A decimal of 2 to 17 significant digits: 16 and 17 digits ending in
      // 5 put the value on or next to a tie of the 15-digit rounding.
      const int digits = 2 + parameter;
      uint64_t limit = 1;
      for (int i = 0; i < digits; ++i) limit *= 10;
      const int exponent = static_cast<int>((word >> 58) % 40) - 24;
      const std::string text = std::to_string(word % limit) + "e" + std::to_string(exponent);
      v = std::strtod(text.c_str(), nullptr);
      break;
    }
    case 2: {
      const int exponent = static_cast<int>(word % 23) - 6;
      v = stepUlps(std::pow(10.0, exponent), parameter - 8);
      break;
    }
    case 3: {
      // Biased exponents 1010..1072: magnitudes from about 1.2e-4 to 9e15.
      const uint64_t exponent = 1010 + (word >> 52) % 63;
      v = fromBits(exponent << 52 | (word & ((uint64_t{1} << 52) - 1)));
      break;
    }
    default:
      v = stepUlps(previous, parameter - 8);
      break;
  }
  return negative ? -v : v;
}

void checkValue(double v) {
  char fast[MaxCoordinateChars];
  char general[MaxCoordinateChars];
  const std::string text(fast, FormatCoordinate(v, fast));
  const std::string reference(general, FormatCoordinateGeneral(v, general));
  if (text != reference) fault("FormatCoordinate \"" + text + "\" vs \"" + reference + "\"", v);
  if (!std::isfinite(v)) return;
  errno = 0;
  const double oracle = std::strtod(text.c_str(), nullptr);
  // From 1.797693134862315e308 up, 15 digits round beyond the largest
  // double: the text is no number, and both paths must see that (the
  // direct one never answers for scientific notation; the reader refuses).
  const bool overflows = errno == ERANGE && std::isinf(oracle);
  double parsed;
  try {
    parsed = ParseFloatText(text);
  } catch (const EGIS_Exception&) {
    if (overflows) return;
    fault("ParseFloatText refuses \"" + text + "\"", v);
  }
  if (overflows) fault("ParseFloatText reads a text beyond the largest double", v);
  if (bitsOf(parsed) != bitsOf(oracle)) fault("ParseFloatText of \"" + text + "\"", v);
  double exact;
  if (RoundTripCoordinate(v, exact) && bitsOf(exact) != bitsOf(parsed))
    fault("RoundTripCoordinate vs the text \"" + text + "\"", v);
}

void checkRun(std::span<const TSmoothVertex> run) {
  std::vector<GeoPoint> out;
  const bool all = RoundTripRun(run, out);
  bool each = true;
  for (size_t i = 0; i < run.size(); ++i) {
    for (const auto& [value, got] :
         {std::pair{run[i].X, out[i].X}, std::pair{run[i].Y, out[i].Y}}) {
      double exact;
      const bool answered = RoundTripCoordinate(value, exact);
      each = each && answered;
      if (all && answered && bitsOf(got) != bitsOf(exact))
        fault("RoundTripRun vs RoundTripCoordinate", value);
    }
  }
  if (all != each)
    fault(all ? "RoundTripRun answered for a value it must not"
              : "RoundTripRun refused a run of exact values",
          run[0].X);
}

// A shape holding exactly these vertices, as a record read from a file does.
template <class Shape>
void addRecord(TGIS_LayerVector& layer, const std::vector<std::vector<GeoPoint>>& parts) {
  size_t points = 0;
  for (const auto& part : parts) points += part.size();
  std::vector<uint8_t> record(40 + 4 * parts.size() + 16 * points);
  auto put = [&record](size_t offset, const void* value, size_t bytes) {
    std::memcpy(record.data() + offset, value, bytes);
  };
  const int32_t counts[2] = {static_cast<int32_t>(parts.size()), static_cast<int32_t>(points)};
  put(32, counts, 8);
  size_t offset = 40 + 4 * parts.size();
  int32_t start = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    put(40 + 4 * i, &start, 4);
    start += static_cast<int32_t>(parts[i].size());
    for (const GeoPoint& p : parts[i]) {
      put(offset, &p.X, 8);
      put(offset + 8, &p.Y, 8);
      offset += 16;
    }
  }
  Shape shape(nullptr, record, false, 0, nullptr);
  layer.AddShape(&shape, false);
}

void compareShapes(const TGIS_Shape* text, const TGIS_Shape* pooled, int32_t uid) {
  const std::string where = "shape " + std::to_string(uid) + ": ";
  if (!text || !pooled) {
    if (text != pooled) fault(where + (text ? "missing on the pooled path" : "only on it"), 0);
    return;
  }
  if (text->Type() != pooled->Type() || text->GetNumParts() != pooled->GetNumParts() ||
      text->GetNumPoints() != pooled->GetNumPoints())
    fault(where + "type, parts or points differ", 0);
  for (int32_t part = 0; part < text->GetNumParts(); ++part) {
    if (text->GetPartSize(part) != pooled->GetPartSize(part)) fault(where + "part sizes differ", 0);
    for (int32_t i = 0; i < text->GetPartSize(part); ++i) {
      const GeoPoint a = text->GetPoint(part, i);
      const GeoPoint b = pooled->GetPoint(part, i);
      if (bitsOf(a.X) != bitsOf(b.X) || bitsOf(a.Y) != bitsOf(b.Y))
        fault(where + "vertex " + std::to_string(i) + " of part " + std::to_string(part), a.X);
    }
  }
  const GeoExtent ea = text->GetExtent();
  const GeoExtent eb = pooled->GetExtent();
  if (std::memcmp(&ea, &eb, sizeof ea) != 0) fault(where + "extents differ", ea.XMin);
}

// The runs as one shape, built directly from their read-back and read from
// their text; only when every coordinate has a direct read-back, as the
// smoothing's direct path goes through the text otherwise. Rings need two
// vertices: the smoothing writes no shorter ones.
void checkBuiltShape(const std::vector<std::vector<TSmoothVertex>>& runs, bool polygon) {
  std::vector<GeoPoint> readBack;
  TGIS_ShapeBuilder builder;
  builder.Start(polygon ? ShapeType::Polygon : ShapeType::Arc);
  std::string text = polygon ? "POLYGON(" : runs.size() == 1 ? "LINESTRING" : "MULTILINESTRING(";
  size_t used = 0;
  for (const auto& run : runs) {
    if (run.size() < (polygon ? 2u : 1u)) continue;
    if (!RoundTripRun(run, readBack)) return;
    builder.AddPart(readBack);
    text += used++ == 0 ? "(" : ",(";
    AppendVertices(text, run);
    text += ")";
  }
  if (used == 0 || (!polygon && used != runs.size())) return;
  if (polygon || runs.size() > 1) text += ")";
  const std::unique_ptr<TGIS_Shape> direct = builder.Build();
  const std::unique_ptr<TGIS_Shape> read = CreateShapeFromWKT(text);
  if (!read) fault("the reader refuses the runs' text: " + text, 0);
  compareShapes(read.get(), direct.get(), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(std::span<const uint8_t>(data, size));
  const uint8_t head = in.Byte();
  const bool polygons = (head & 1) != 0;
  const int degree = 1 + ((head >> 1) & 3) % 3;
  const int shapes = 1 + ((head >> 3) & 3);

  std::vector<std::vector<std::vector<GeoPoint>>> layout(static_cast<size_t>(shapes));
  for (auto& parts : layout) parts.resize(1 + in.Byte() % 4);
  for (auto& parts : layout)
    for (auto& part : parts) part.resize(in.Byte() % 24);

  double previous = 0;
  std::vector<std::vector<TSmoothVertex>> runs;
  for (auto& parts : layout) {
    runs.clear();
    for (auto& part : parts) {
      std::vector<TSmoothVertex>& run = runs.emplace_back();
      for (GeoPoint& p : part) {
        p.X = previous = nextValue(in, previous);
        p.Y = previous = nextValue(in, previous);
        checkValue(p.X);
        checkValue(p.Y);
        run.push_back({p.X, p.Y, 0, 0, 0});
      }
      // A ring written from a file usually closes on its first vertex.
      if (polygons && part.size() > 2 && (in.Byte() & 1)) {
        part.back() = part.front();
        run.back() = run.front();
      }
      if (!run.empty()) checkRun(run);
    }
    checkBuiltShape(runs, polygons);
  }

  TGIS_LayerVector input;
  for (const auto& parts : layout) {
    if (polygons)
      addRecord<TGIS_ShapePolygon>(input, parts);
    else
      addRecord<TGIS_ShapeArc>(input, parts);
  }
  FakeSmoothingHost text(degree);
  FakeSmoothingHost direct(degree);
  direct.settings.ReadBack = ReadBackPath::Direct;
  FakeSmoothingHost pooled(degree);
  pooled.settings.ReadBack = ReadBackPath::Direct;
  pooled.settings.Threads = 2;
  for (FakeSmoothingHost* host : {&text, &direct, &pooled}) {
    if (polygons)
      host->Polygons(input);
    else
      host->Lines(input);
  }
  const int32_t last = text.output.GetLastUid();
  for (FakeSmoothingHost* other : {&direct, &pooled}) {
    if (other->output.GetLastUid() != last) fault("the outputs differ in length", 0);
    for (int32_t uid = 1; uid <= last; ++uid)
      compareShapes(text.output.GetShape(uid), other->output.GetShape(uid), uid);
  }
  return 0;
}
