#pragma once
// The two steps of a counting sort on the worker pool (ChunkPool.h): counts
// that several threads add to, and exclusive prefix sums over large arrays,
// each value becoming the sum of the values before it. Plain functions over
// the caller's arrays.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace curvista {

// Replaces values[i] by values[0] + ... + values[i - 1] and returns the sum
// of all of them. The caller makes sure the sum fits; the result is the
// same for every thread count.
uint64_t ExclusivePrefixSum(std::span<uint32_t> values, int threads);

// Adds `by` to count and returns the count before. With `shared` the count
// may be added to by other threads at the same time; without, a plain add
// saves the locked step.
inline uint32_t AddToCount(uint32_t& count, uint32_t by, bool shared) {
  if (!shared) {
    const uint32_t before = count;
    count += by;
    return before;
  }
  return std::atomic_ref<uint32_t>(count).fetch_add(by, std::memory_order_relaxed);
}

}  // namespace curvista
