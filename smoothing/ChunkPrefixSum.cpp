/*
 * Turns an array of counts into running start offsets, serially when it is small or one thread is
 * asked for. Otherwise one parallel pass totals each chunk, a serial step accumulates the totals,
 * and a second pass rewrites each chunk from its own start. Both passes must use the same chunk
 * size, since begin / chunkValues picks the slot in sums.
 */
#include "ChunkPrefixSum.h"

#include <vector>

#include "ChunkPool.h"

namespace curvista {

namespace {

// Below this a second pass over the array costs more than the threads save.
constexpr std::size_t chunkValues = std::size_t{1} << 16;

// With base 10, the values 3, 1, 2 become 10, 13, 14 and 16 is returned.
uint64_t sumInPlace(std::span<uint32_t> values, uint64_t base) {
  for (uint32_t& v : values) {
    const uint32_t value = v;
    v = static_cast<uint32_t>(base);
    base += value;
  }
  return base;
}

}  // namespace

uint64_t ExclusivePrefixSum(std::span<uint32_t> values, int threads) {
  if (threads <= 1 || values.size() <= chunkValues) {
    return sumInPlace(values, 0);
  }
  const std::size_t chunks = (values.size() + chunkValues - 1) / chunkValues;
  std::vector<uint64_t> sums(chunks + 1, 0);
  RunChunks(threads, values.size(), chunkValues, [&](std::size_t begin, std::size_t end, int) {
    uint64_t sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
      sum += values[i];
    }
    // Stored one slot up, so that after accumulation sums[c] is the total before chunk c and
    // sums[0] stays 0.
    sums[begin / chunkValues + 1] = sum;
  });
  for (std::size_t c = 1; c <= chunks; ++c) {
    sums[c] += sums[c - 1];
  }
  RunChunks(threads, values.size(), chunkValues, [&](std::size_t begin, std::size_t end, int) {
    sumInPlace(values.subspan(begin, end - begin), sums[begin / chunkValues]);
  });
  return sums[chunks];
}

}  // namespace curvista
