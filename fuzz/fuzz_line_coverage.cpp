// Property target of the network mode: a line network smoothed with
// --coverage keeps its junctions and makes no crossing, as GEOS judges it:
// every line end stays where it is and stays on every line it lay on, no
// simple line is made to cross itself, and, where the run reports no
// crossing left, no two lines meet anywhere their input lines do not.
// Input: byte 0 the degree (1 + value % 3); byte 1 flags: bit 0 moves the
// network far from the origin, bit 1 smooths on two threads, bit 2 keeps Z
// and M (affine in X and Y: every output vertex must have that function of
// its own X and Y, and every line through a point the same Z and M there). Then the
// lines: per line a point count (2 + value % 6) and per point one byte
// choosing how it is made (below 40: an earlier line's vertex, so that
// lines meet there or share a stretch; below 70: the midpoint of an
// earlier line's segment, a T-junction; else a new point) and one or two
// bytes for it: the vertex or segment taken, or x and y on a grid of
// halves. Up to six lines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FakeSmoothingHost.h"
#include "FuzzMeasures.h"
#include "LineCoverage.h"
#include "LineNetworkOracle.h"

namespace {

using namespace curvista;
using line_oracle::Line;
using line_oracle::NetworkJudge;

struct Bytes {
  const uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

[[noreturn]] void fault(const char* what, int degree, const std::string& layer) {
  std::fprintf(stderr, "fuzz_line_coverage: %s at degree %d for\n%s", what, degree, layer.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static NetworkJudge judge;
  Bytes in{data, size};
  const int degree = 1 + in.next() % 3;
  const uint8_t flags = in.next();
  const double shift = (flags & 1) != 0 ? 5e5 : 0.0;
  const int threads = (flags & 2) != 0 ? 2 : 1;
  const bool measured = (flags & 4) != 0;

  std::vector<Line> lines;
  while (!in.done() && lines.size() < 6) {
    const int count = 2 + in.next() % 6;
    Line line;
    for (int k = 0; k < count; ++k) {
      const uint8_t how = in.next();
      GeoPoint p{};
      if (how < 40 && !lines.empty()) {
        const Line& other = lines[in.next() % lines.size()];
        p = other[in.next() % other.size()];
      } else if (how < 70 && !lines.empty()) {
        const Line& other = lines[in.next() % lines.size()];
        const std::size_t s = in.next() % (other.size() - 1);
        p = {(other[s].X + other[s + 1].X) / 2, (other[s].Y + other[s + 1].Y) / 2};
      } else {
        p = {shift + 0.5 * (in.next() % 32), shift + 0.5 * (in.next() % 32)};
      }
      if (line.empty() || !(line.back() == p)) line.push_back(p);
    }
    if (line.size() >= 2) lines.push_back(line);
  }
  if (lines.empty()) return 0;

  FakeSmoothingHost host(degree);
  std::string layer;
  char buffer[64];
  for (const Line& line : lines) {
    std::string text = "LINESTRING(";
    for (std::size_t k = 0; k < line.size(); ++k) {
      std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", k ? "," : "", line[k].X, line[k].Y);
      text += buffer;
    }
    text += ")";
    if (measured) {
      fuzz_measures::AddMeasuredInput(host, text);
    } else {
      host.addInput(text);
    }
    layer += text + "\n";
  }
  const SmoothingResult report = host.LineCoverage(threads);
  if (report.StoppedAtLimit()) fault("stopped at the vertex limit", degree, layer);
  const std::vector<Line> input = line_oracle::layerLines(host.input);
  const std::vector<Line> output = line_oracle::layerLines(host.output);
  if (output.size() != input.size()) fault("lines lost", degree, layer);
  const NetworkJudge::Facts f = judge.Compare(input, output);
  if (f.movedEnds != 0) fault("a line end moved", degree, layer);
  if (f.detachedJunctions != 0) fault("a junction came apart", degree, layer);
  if (f.newSelfCrossings != 0) fault("a simple line made to cross itself", degree, layer);
  if (report.BoundaryCrossings == 0 && (f.newContacts != 0 || f.newOverlaps != 0)) {
    fault("lines meet where the input's do not", degree, layer);
  }
  if (measured) {
    if (const char* what = fuzz_measures::MeasuresFault(host.output)) fault(what, degree, layer);
  }
  return 0;
}
