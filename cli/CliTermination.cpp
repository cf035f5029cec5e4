#include "CliTermination.h"

#include <signal.h>
#include <unistd.h>

namespace curvista {

namespace {

// Lock-free, so the handler may store into it.
std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
volatile sig_atomic_t terminationSignal = SIGTERM;

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int signal) {
  terminationSignal = signal;
  terminationRequested.store(true, std::memory_order_relaxed);
}

}  // namespace

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes of the files go on where they were interrupted.
  action.sa_flags = SA_RESTART;
  for (int signal : handledSignals) {
    struct sigaction previous {};
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

const std::atomic<bool>& TerminationFlag() {
  return terminationRequested;
}

void EndByTermination() {
  const int signal = terminationSignal;
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  // Not reached with the default action of these signals.
  ::_exit(128 + signal);
}

}  // namespace curvista
