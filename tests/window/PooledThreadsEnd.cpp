#include "PooledThreadsEnd.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

namespace curvista::testing {
namespace {

// Qt names a thread after its QObject name; QThreadPool names its threads so.
// The kernel keeps 15 bytes of a name, exactly this one's length.
constexpr const char* pooledName = "Thread (pooled)";

int pooledThreads() {
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // A thread that ended between the listing and the read has no name left.
    if (std::getline(comm, name) && name == pooledName) ++count;
  }
  return count;
}

}  // namespace

bool WaitForPooledThreadsToEnd(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int left = pooledThreads();
  while (left > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    left = pooledThreads();
  }
  if (left > 0) {
    std::cerr << left << " pooled Qt thread(s) still running " << bound.count()
              << " ms after the application ended\n";
  }
  return left == 0;
}

}  // namespace curvista::testing
