#pragma once
// SIGTERM, SIGINT and SIGHUP ask curvista-cli to stop rather than end it on
// the spot: a process killed between the renames of its last save would
// leave the output half replaced, and its staging files behind. The handler
// only raises a flag; the job stops at its next look at it, its files are
// cleaned up, and the process then ends by the same signal, so the caller
// sees what it asked for. Owns the process's handlers of those signals.

#include <atomic>

namespace curvista {

// How the command line words a stop by signal, before it names what
// became of the output. The job itself stops with SmoothingStopped.
inline constexpr const char* TerminationText = "przerwano na żądanie";

void InstallTerminationHandlers();

// Set from the handler, never cleared: the job's per-vertex loops load it.
const std::atomic<bool>& TerminationFlag();

inline bool TerminationRequested() {
  return TerminationFlag().load(std::memory_order_relaxed);
}

// Ends the process by the signal received, with its default action.
[[noreturn]] void EndByTermination();

}  // namespace curvista
