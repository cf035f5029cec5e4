#include "ChunkPool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace curvista {

namespace {

// Helper threads kept parked between calls: a coverage run makes dozens of
// calls, and starting a dozen threads for each costs more than the shorter
// steps take. One call at a time uses them; a call made while they are busy
// (from another thread, or from inside a chunk) starts threads of its own.
// Never destroyed: the threads wait until the process ends.
class ParkedThreads {
 public:
  static ParkedThreads& Get() {
    static ParkedThreads* const parked = new ParkedThreads;
    return *parked;
  }

  // Whether the caller may use the threads (then it must Release them).
  bool TryAcquire() { return !busy_.exchange(true, std::memory_order_acquire); }
  void Release() { busy_.store(false, std::memory_order_release); }

  // Runs job(1) .. job(helpers) on the parked threads, job(0) on the
  // calling one, and returns when all are done. Returns false, having run
  // nothing, when not even one thread could be started.
  bool Run(std::size_t helpers, const std::function<void(int)>& job) {
    std::unique_lock lock(mutex_);
    try {
      while (threads_.size() < helpers) {
        const auto worker = static_cast<int>(threads_.size()) + 1;
        threads_.emplace_back([this, worker] { park(worker); });
      }
    } catch (const std::system_error&) {
      // Fewer threads give the same result; the calling thread does the rest.
    }
    if (threads_.empty()) {
      return false;
    }
    job_ = &job;
    wanted_ = std::min(helpers, threads_.size());
    running_ = wanted_;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    job(0);
    lock.lock();
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
    return true;
  }

 private:
  void park(int worker) {
    pthread_setname_np(pthread_self(), "curvista-smooth");
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (static_cast<std::size_t>(worker) > wanted_) {
        continue;
      }
      const std::function<void(int)>* job = job_;
      lock.unlock();
      (*job)(worker);
      lock.lock();
      if (--running_ == 0) {
        done_.notify_one();
      }
    }
  }

  std::atomic<bool> busy_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  std::size_t wanted_ = 0;
  std::size_t running_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace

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
  const std::function<void(int)> loop = [&](int worker) {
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

  bool ran = false;
  if (helpers > 0) {
    ParkedThreads& parked = ParkedThreads::Get();
    if (parked.TryAcquire()) {
      struct Release {
        ParkedThreads& parked;
        ~Release() { parked.Release(); }
      } release{parked};
      ran = parked.Run(helpers, loop);
    }
  }
  if (!ran) {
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
  }
  if (error) {
    std::rethrow_exception(error);
  }
}

}  // namespace curvista
