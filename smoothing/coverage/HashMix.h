#pragma once
// The bit mixer of the coverage's hash tables (the finalizer of a 64-bit
// hash): spreads every input bit over the whole word, so that a table may
// take its slot from the low bits and its bucket from the high ones.

#include <cstdint>

namespace curvista {

inline uint64_t HashMix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace curvista
