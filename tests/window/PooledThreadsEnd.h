// Waiting, at the end of a GUI test run, for Qt's pooled threads to be gone.
#pragma once

#include <chrono>

namespace curvista::testing {

// Qt's raster painter fills large areas on a pool of threads of its own, which
// ~QApplication ends. Qt's threads are detached: QThread::wait() returns as
// soon as the thread's run is over, before the thread has run its
// thread-exit destructors. When the process exits first, Qt deletes the key of
// its per-thread data among its static destructors, the pending destructor is
// then skipped, and the leak check finds that thread's data without an owner
// (152 bytes allocated in QThread's constructor). Call this after the
// QApplication is gone: it returns once no thread of the process bears the
// name Qt gives its pooled threads, or after `bound`, and says so on stderr
// when the bound ran out. Returns whether they are all gone.
bool WaitForPooledThreadsToEnd(std::chrono::milliseconds bound);

}  // namespace curvista::testing
