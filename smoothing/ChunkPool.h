#pragma once
// Runs independent pieces of one job on several threads: the items 0 .. count
// are handed out in chunks, the calling thread takes its share like the
// others. Whatever a chunk writes must go to places no other chunk writes,
// so the result does not depend on the thread count. Its helper threads are
// kept parked between calls, for the process's lifetime.

#include <cstddef>
#include <functional>

namespace curvista {

// Calls work(begin, end, worker) for consecutive chunks of at most `chunk`
// items until every item is done; worker is 0 on the calling thread and
// 1 .. threads - 1 on the others, so that a caller can keep one scratch
// space per worker. The first exception thrown by any chunk stops the
// handing out and is rethrown on the calling thread once every thread has
// stopped. threads <= 1 (or a system that refuses threads) runs everything
// on the calling thread.
void RunChunks(int threads, std::size_t count, std::size_t chunk,
               const std::function<void(std::size_t begin, std::size_t end, int worker)>& work);

}  // namespace curvista
