// Cost of one coordinate in the geometry text round trip: the formatter's
// exact fast path against the general path built on std::to_chars, and the
// text reader's fast path against std::from_chars. The values are projected
// coordinates as smoothing produces them (metres around 500 km / 5000 km,
// 15 significant digits), the case that dominates a job.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "CoordinateFormat.h"
#include "CoordinateRoundTrip.h"
#include "GisFloatText.h"

namespace {

// Steps a 64-bit linear congruential generator from a fixed seed, so each benchmark and each run
// works on the same values. The unsigned multiplication wraps modulo 2^64, which the generator
// relies on.
std::vector<double> sampleCoordinates(size_t count) {
  std::vector<double> values;
  values.reserve(count);
  std::uint64_t state = 12345;
  for (size_t i = 0; i < count; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the top 53 bits, as many as a double's significand holds, so the conversion
    // is exact and unit stays in [0, 1).
    const double unit = static_cast<double>(state >> 11) * 0x1.0p-53;
    // Even indexes give X from 500000 up to 756000, odd ones Y from 5000000 up to 5100000;
    // BM_RoundTripRun pairs neighbours in that order.
    values.push_back(i % 2 == 0 ? 500000.0 + unit * 256000.0 : 5000000.0 + unit * 100000.0);
  }
  return values;
}

// The formatter itself writes the texts, so the parsing benchmarks read the form that it produces.
std::vector<std::string> sampleTexts(const std::vector<double>& values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (double v : values) {
    texts.push_back(curvista::FormatCoordinateString(v));
  }
  return texts;
}

// Must stay a power of two: the loops wrap their index with a mask, so 65535 + 1 = 65536 masked
// with 65535 gives 0 without a division.
constexpr size_t sampleCount = 1 << 16;

// The formatter is a template argument, so each instantiation calls a function known at compile
// time and both paths share one loop.
template <char* (*Format)(double, char*)>
void formatWith(benchmark::State& state) {
  const auto values = sampleCoordinates(sampleCount);
  char buffer[curvista::MaxCoordinateChars];
  size_t i = 0;
  for (auto _ : state) {
    char* end = Format(values[i], buffer);
    benchmark::DoNotOptimize(end);
    // Makes the compiler assume the characters in buffer are read, so their stores cannot be
    // dropped.
    benchmark::ClobberMemory();
    i = (i + 1) & (sampleCount - 1);
  }
  // One iteration handles one coordinate, so the reported rate is coordinates per second.
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatCoordinateFast(benchmark::State& state) {
  formatWith<curvista::FormatCoordinate>(state);
}
void BM_FormatCoordinateGeneral(benchmark::State& state) {
  formatWith<curvista::FormatCoordinateGeneral>(state);
}
BENCHMARK(BM_FormatCoordinateFast);
BENCHMARK(BM_FormatCoordinateGeneral);

// What the pooled procedures use instead of writing and reading the text.
void BM_RoundTripCoordinate(benchmark::State& state) {
  const auto values = sampleCoordinates(sampleCount);
  size_t i = 0;
  double out = 0;
  for (auto _ : state) {
    const bool ok = curvista::RoundTripCoordinate(values[i], out);
    benchmark::DoNotOptimize(ok);
    // The result is kept as well as the flag; otherwise the compiler could drop the arithmetic
    // behind it.
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (sampleCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripCoordinate);

// A run of vertices at once, as the pool reads them back (per coordinate).
void BM_RoundTripRun(benchmark::State& state) {
  const auto values = sampleCoordinates(sampleCount);
  std::vector<curvista::TSmoothVertex> run;
  // Two values make one vertex, so 65536 coordinates become 32768 vertices.
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    run.push_back({values[i], values[i + 1], curvista::vkKept, 0, 0});
  }
  std::vector<curvista::GeoPoint> out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curvista::RoundTripRun(run, out));
    benchmark::ClobberMemory();
  }
  // One iteration converts the whole run, 2 * 32768 = 65536 coordinates, which keeps the rate
  // comparable with the one-value benchmarks.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * run.size()));
}
BENCHMARK(BM_RoundTripRun);

// The text round trip it replaces, for one coordinate.
void BM_FormatAndParse(benchmark::State& state) {
  const auto values = sampleCoordinates(sampleCount);
  char buffer[curvista::MaxCoordinateChars];
  size_t i = 0;
  for (auto _ : state) {
    char* end = curvista::FormatCoordinate(values[i], buffer);
    // The length comes from the returned end pointer, so the text needs no terminating zero.
    benchmark::DoNotOptimize(
        curvista::ParseFloatText(std::string_view(buffer, static_cast<size_t>(end - buffer))));
    i = (i + 1) & (sampleCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatAndParse);

void BM_ParseFloatFast(benchmark::State& state) {
  // Built before the timed loop, so formatting adds nothing to the parsing time.
  const auto texts = sampleTexts(sampleCoordinates(sampleCount));
  size_t i = 0;
  double out = 0;
  for (auto _ : state) {
    const bool ok = curvista::ParseFloatFast(texts[i], out);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (sampleCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseFloatFast);

void BM_ParseFloatText(benchmark::State& state) {
  const auto texts = sampleTexts(sampleCoordinates(sampleCount));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curvista::ParseFloatText(texts[i]));
    i = (i + 1) & (sampleCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseFloatText);

// The standard library's baseline, on the same texts as the two readers above.
void BM_FromChars(benchmark::State& state) {
  const auto texts = sampleTexts(sampleCoordinates(sampleCount));
  size_t i = 0;
  double out = 0;
  for (auto _ : state) {
    const auto& t = texts[i];
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (sampleCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FromChars);

}  // namespace

// The BENCHMARK lines register their functions during static initialisation, before this main runs
// them.
BENCHMARK_MAIN();
