#pragma once
// Exclusive prefix sums over large arrays, on the worker pool (ChunkPool.h):
// each value becomes the sum of the values before it. Plain functions over
// the caller's array.

#include <cstddef>
#include <cstdint>
#include <span>

namespace curvista {

// Replaces values[i] by values[0] + ... + values[i - 1] and returns the sum
// of all of them. The caller makes sure the sum fits; the result is the
// same for every thread count.
uint64_t ExclusivePrefixSum(std::span<uint32_t> values, int threads);

}  // namespace curvista
