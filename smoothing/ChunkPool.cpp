#include "ChunkPool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace curvista {

void RunChunks(int threads, std::size_t count, std::size_t chunk,
               const std::function<void(std::size_t begin, std::size_t end, int worker)>& work) {
  if (count == 0) {
    return;
  }
  chunk = std::max<std::size_t>(chunk, 1);
  const std::size_t chunks = (count + chunk - 1) / chunk;
  const std::size_t helpers =
      std::min<std::size_t>(threads > 1 ? static_cast<std::size_t>(threads) - 1 : 0, chunks - 1);

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  auto loop = [&](int worker) {
    try {
      while (!failed.load(std::memory_order_relaxed)) {
        const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunks) {
          return;
        }
        const std::size_t begin = c * chunk;
        work(begin, std::min(count, begin + chunk), worker);
      }
    } catch (...) {
      std::lock_guard lock(errorMutex);
      if (!error) {
        error = std::current_exception();
      }
      failed = true;
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(helpers);
  try {
    for (std::size_t i = 0; i < helpers; ++i) {
      pool.emplace_back([&loop, i] {
        pthread_setname_np(pthread_self(), "curvista-smooth");
        loop(static_cast<int>(i) + 1);
      });
    }
  } catch (const std::system_error&) {
    // Fewer threads give the same result; the calling thread does the rest.
  }
  loop(0);
  for (std::thread& t : pool) {
    t.join();
  }
  if (error) {
    std::rethrow_exception(error);
  }
}

}  // namespace curvista
