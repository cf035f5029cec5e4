// Long agreement check of the coordinate formatter, too slow for the test
// suite: the fast path, the general path and C's "%.15G" (exponent style
// aside) must give the same text for every value; and the read-back the
// pooled procedures compute without the text (one value at a time, and in
// runs, which may take the processor's vector path) must be the bits that
// reading that text gives. Usage:
//   bench_format_agreement [count, default 100000000] [seed]
// Exits 1 on the first few disagreements, printing them.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CoordinateFormat.h"
#include "CoordinateRoundTrip.h"
#include "GisFloatText.h"
#include "PrintfReference.h"

namespace {

// Values across magnitudes: any bit pattern, short decimals, log-uniform
// magnitudes, and exact ties at the 15th digit.
double pick(std::mt19937_64& random, std::uint64_t i) {
  std::uniform_int_distribution<int> decade(-12, 20);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  double v;
  switch (i % 5) {
    case 0: {
      const std::uint64_t bits = random();
      std::memcpy(&v, &bits, sizeof v);
      break;
    }
    case 1:
      v = std::round(unit(random) * 1e6) / 1e6 * std::pow(10.0, decade(random));
      break;
    case 2: {
      const int k = static_cast<int>(random() % 19);
      const double twoPower = std::ldexp(1.0, k + 1);
      const double low = std::pow(10.0, 14 - k) * twoPower;
      double odd = std::floor(low + unit(random) / 10 * 9 * low);
      if (std::fmod(odd, 2.0) == 0) {
        odd += 1;
      }
      v = odd / twoPower;
      break;
    }
    default:
      v = unit(random) * std::pow(10.0, decade(random));
      break;
  }
  return (random() & 1) ? -v : v;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000'000ULL;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20110921ULL;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::uint64_t> checked{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937_64 random(seed * 1000003 + t);
      std::uint64_t done = 0;
      // Accepted values in X, Y order, with what reading their text gave.
      std::vector<double> lanes;
      std::vector<double> readBack;
      std::vector<curvista::TSmoothVertex> run;
      std::vector<curvista::GeoPoint> out;
      auto checkRun = [&] {
        run.clear();
        for (std::size_t k = 0; k < lanes.size(); k += 2) {
          run.push_back({lanes[k], lanes[k + 1], curvista::vkKept, 0, 0});
        }
        const bool accepted = curvista::RoundTripRun(run, out);
        for (std::size_t k = 0; k < lanes.size(); ++k) {
          const double got = k % 2 == 0 ? out[k / 2].X : out[k / 2].Y;
          if (!accepted || std::memcmp(&got, &readBack[k], sizeof got) != 0) {
            std::printf("RUN MISMATCH %a accepted %d computed %a read %a\n", lanes[k], accepted,
                        got, readBack[k]);
            failures.fetch_add(1);
            break;
          }
        }
        lanes.clear();
        readBack.clear();
      };
      for (std::uint64_t i = t; i < count && failures.load(std::memory_order_relaxed) < 10;
           i += threads) {
        const double v = pick(random, i);
        ++done;
        if (!std::isfinite(v) || v == 0) {
          continue;
        }
        char fast[curvista::MaxCoordinateChars];
        char general[curvista::MaxCoordinateChars];
        const std::string fastText(fast, curvista::FormatCoordinate(v, fast));
        const std::string generalText(general, curvista::FormatCoordinateGeneral(v, general));
        const std::string expected = curvista::testing::PrintfReference(v);
        if (fastText != expected || generalText != expected) {
          std::printf("MISMATCH %a printf %s fast %s general %s\n", v, expected.c_str(),
                      fastText.c_str(), generalText.c_str());
          failures.fetch_add(1);
        }
        double computed;
        if (curvista::RoundTripCoordinate(v, computed)) {
          const double read = curvista::ParseFloatText(fastText);
          if (std::memcmp(&computed, &read, sizeof read) != 0) {
            std::printf("READ-BACK MISMATCH %a text %s computed %a read %a\n", v, fastText.c_str(),
                        computed, read);
            failures.fetch_add(1);
          }
          lanes.push_back(v);
          readBack.push_back(read);
          if (lanes.size() == 64) {
            checkRun();
          }
        }
      }
      checked.fetch_add(done);
    });
  }
  for (auto& worker : workers) {
    worker.join();
  }
  std::printf("%llu values checked on %u threads, %d disagreements\n",
              static_cast<unsigned long long>(checked.load()), threads, failures.load());
  return failures.load() == 0 ? 0 : 1;
}
