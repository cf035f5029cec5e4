#include "CoverageVertexIds.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "ChunkPool.h"
#include "ChunkPrefixSum.h"
#include "HashMix.h"
#include "ScratchVector.h"

namespace curvista {

namespace {

constexpr uint32_t noId = std::numeric_limits<uint32_t>::max();

// Equal points hash alike: -0 and +0 compare equal, so both hash as +0.
uint64_t pointHash(GeoPoint p) {
  const double x = p.X + 0.0;
  const double y = p.Y + 0.0;
  return HashMix(std::bit_cast<uint64_t>(x) ^ HashMix(std::bit_cast<uint64_t>(y)));
}

constexpr std::size_t chunkPoints = std::size_t{1} << 14;

// Points are spread over buckets by the top bits of their hash, so that
// equal points meet in one bucket and each bucket's table stays small
// enough for the cache; the buckets are then searched on their own.
unsigned bucketBits(std::size_t points) {
  constexpr std::size_t pointsPerBucket = 4096;
  constexpr unsigned maxBits = 12;
  const std::size_t buckets = std::bit_ceil(std::max<std::size_t>(points / pointsPerBucket, 1));
  return std::min<unsigned>(static_cast<unsigned>(std::countr_zero(buckets)), maxBits);
}

}  // namespace

namespace {

// A single table over all points, in one pass.
void findDistinctAlone(std::span<const GeoPoint> points, std::vector<GeoPoint>& vertices,
                       std::vector<uint32_t>& ids) {
  const std::size_t n = points.size();
  ids.resize(n);
  vertices.clear();
  // A coverage's boundary points come twice or more.
  vertices.reserve(n / 2 + 16);
  // Sized for half the points being distinct, as in a coverage, and grown
  // when more are: kept at most half full.
  std::size_t mask = std::bit_ceil(std::max<std::size_t>(n, 16)) - 1;
  ScratchVector<uint32_t> table;
  const auto rebuild = [&] {
    table.resize(mask + 1);
    std::fill(table.begin(), table.end(), noId);
    for (uint32_t id = 0; id < vertices.size(); ++id) {
      std::size_t slot = pointHash(vertices[id]) & mask;
      while (table[slot] != noId) slot = (slot + 1) & mask;
      table[slot] = id;
    }
  };
  rebuild();
  for (std::size_t i = 0; i < n; ++i) {
    const GeoPoint p = points[i];
    for (std::size_t slot = pointHash(p) & mask;; slot = (slot + 1) & mask) {
      const uint32_t id = table[slot];
      if (id == noId) {
        table[slot] = static_cast<uint32_t>(vertices.size());
        ids[i] = static_cast<uint32_t>(vertices.size());
        vertices.push_back(p);
        if (2 * vertices.size() > mask + 1) {
          mask = 2 * mask + 1;
          rebuild();
        }
        break;
      }
      if (vertices[id] == p) {
        ids[i] = id;
        break;
      }
    }
  }
}

}  // namespace

void FindDistinctVertices(std::span<const GeoPoint> points, int threads,
                          std::vector<GeoPoint>& vertices, std::vector<uint32_t>& ids) {
  // Spread over buckets, the points are read twice more, which pays only
  // when the buckets are searched on more than two threads.
  if (threads <= 2) {
    findDistinctAlone(points, vertices, ids);
    return;
  }
  const std::size_t n = points.size();
  const unsigned bits = bucketBits(n);
  const std::size_t buckets = std::size_t{1} << bits;
  const auto bucketOf = [bits](uint64_t hash) {
    return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> (64 - bits));
  };
  const std::size_t chunks = (n + chunkPoints - 1) / chunkPoints;

  // The points of every bucket, in their order; a chunk's share of each
  // bucket goes after the earlier chunks' shares.
  std::vector<uint32_t> offsets(chunks * buckets, 0);
  RunChunks(threads, n, chunkPoints, [&](std::size_t begin, std::size_t end, int) {
    uint32_t* counts = offsets.data() + (begin / chunkPoints) * buckets;
    for (std::size_t i = begin; i < end; ++i) {
      ++counts[bucketOf(pointHash(points[i]))];
    }
  });
  std::vector<uint32_t> bucketStarts(buckets + 1, 0);
  {
    uint32_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      bucketStarts[b] = sum;
      for (std::size_t c = 0; c < chunks; ++c) {
        const uint32_t count = offsets[c * buckets + b];
        offsets[c * buckets + b] = sum;
        sum += count;
      }
    }
    bucketStarts[buckets] = sum;
  }
  ScratchVector<uint32_t> order(n);
  RunChunks(threads, n, chunkPoints, [&](std::size_t begin, std::size_t end, int) {
    uint32_t* next = offsets.data() + (begin / chunkPoints) * buckets;
    for (std::size_t i = begin; i < end; ++i) {
      order[next[bucketOf(pointHash(points[i]))]++] = static_cast<uint32_t>(i);
    }
  });
  std::vector<uint32_t>().swap(offsets);

  // first[i]: the first point equal to point i. Within a bucket the points
  // come in their order, so the first one met is the first one.
  ScratchVector<uint32_t> first(n);
  std::vector<std::vector<uint32_t>> tables(static_cast<std::size_t>(std::max(threads, 1)));
  RunChunks(threads, buckets, 1, [&](std::size_t begin, std::size_t end, int worker) {
    std::vector<uint32_t>& table = tables[static_cast<std::size_t>(worker)];
    for (std::size_t b = begin; b < end; ++b) {
      const uint32_t from = bucketStarts[b];
      const uint32_t to = bucketStarts[b + 1];
      const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * (to - from), 16));
      const std::size_t mask = size - 1;
      table.assign(size, noId);
      for (uint32_t k = from; k < to; ++k) {
        const uint32_t i = order[k];
        const GeoPoint p = points[i];
        for (std::size_t slot = pointHash(p) & mask;; slot = (slot + 1) & mask) {
          const uint32_t seen = table[slot];
          if (seen == noId) {
            table[slot] = i;
            first[i] = i;
            break;
          }
          if (points[seen] == p) {
            first[i] = seen;
            break;
          }
        }
      }
    }
  });
  ScratchVector<uint32_t>().swap(order);
  tables.clear();

  // Numbers in the order of first occurrence: a prefix sum over the chunks'
  // counts of first occurrences.
  std::vector<uint32_t> chunkFirsts(chunks, 0);
  RunChunks(threads, n, chunkPoints, [&](std::size_t begin, std::size_t end, int) {
    uint32_t count = 0;
    for (std::size_t i = begin; i < end; ++i) {
      count += first[i] == i ? 1u : 0u;
    }
    chunkFirsts[begin / chunkPoints] = count;
  });
  const auto distinct = static_cast<std::size_t>(ExclusivePrefixSum(chunkFirsts, 1));
  vertices.resize(distinct);
  ids.resize(n);
  RunChunks(threads, n, chunkPoints, [&](std::size_t begin, std::size_t end, int) {
    uint32_t id = chunkFirsts[begin / chunkPoints];
    for (std::size_t i = begin; i < end; ++i) {
      if (first[i] == i) {
        vertices[id] = points[i];
        ids[i] = id++;
      }
    }
  });
  RunChunks(threads, n, chunkPoints, [&](std::size_t begin, std::size_t end, int) {
    for (std::size_t i = begin; i < end; ++i) {
      if (first[i] != i) {
        ids[i] = ids[first[i]];
      }
    }
  });
}

}  // namespace curvista
