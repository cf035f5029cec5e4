#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ChunkPool.h"

namespace curvista {
namespace {

// Every item done once, by a worker number within the count asked for.
void expectEachItemOnce(int threads, std::size_t count, std::size_t chunk) {
  std::vector<std::atomic<int>> done(count);
  std::atomic<bool> workerInRange{true};
  RunChunks(threads, count, chunk, [&](std::size_t begin, std::size_t end, int worker) {
    if (worker < 0 || worker >= std::max(threads, 1)) workerInRange = false;
    for (std::size_t i = begin; i < end; ++i) ++done[i];
  });
  EXPECT_TRUE(workerInRange);
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(done[i].load(), 1) << "item " << i;
}

TEST(RunChunks, EveryItemOnceAcrossCallsWithFewerAndMoreThreads) {
  // The helper threads stay parked between calls, so calls asking for more
  // and then fewer of them must still hand out every item once.
  for (const int threads : {1, 8, 3, 16, 2, 8}) {
    SCOPED_TRACE(threads);
    expectEachItemOnce(threads, 1000, 7);
    expectEachItemOnce(threads, 5, 1);
  }
}

TEST(RunChunks, CallsFromInsideAChunkAndFromOtherThreadsAllFinish) {
  std::atomic<long> sum{0};
  RunChunks(4, 8, 1, [&](std::size_t begin, std::size_t, int) {
    RunChunks(3, 100, 10, [&](std::size_t b, std::size_t e, int) {
      for (std::size_t i = b; i < e; ++i) sum += static_cast<long>(begin * 100 + i);
    });
  });
  long expected = 0;
  for (long k = 0; k < 800; ++k) expected += k;
  EXPECT_EQ(sum.load(), expected);

  std::vector<std::thread> callers;
  std::atomic<int> finished{0};
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      expectEachItemOnce(6, 500, 3);
      ++finished;
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(finished.load(), 4);
}

TEST(RunChunks, FirstExceptionReachesTheCallerAndLaterCallsStillWork) {
  EXPECT_THROW(RunChunks(6, 100, 1,
                         [](std::size_t begin, std::size_t, int) {
                           if (begin % 10 == 3) throw std::runtime_error("chunk failed");
                         }),
               std::runtime_error);
  expectEachItemOnce(6, 300, 2);
}

}  // namespace
}  // namespace curvista
