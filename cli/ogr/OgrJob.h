#pragma once
// The GDAL module's job: the one job (JobRun.h) over a source read through
// GDAL (OgrJobReader) and an output written through it (OgrJobWriter),
// smoothed by the same procedures as a shapefile's. The output is written
// into a folder of its own beside the output's name and moved into place
// when complete, so a failed or interrupted run leaves a previous output
// whole. Owns nothing beyond the run.

#include <atomic>
#include <cstdint>
#include <string>

#include "OgrJobRequest.h"

namespace curvista {

// What the job needs of the program running it: its progress line and its
// request to stop. Borrowed for the run.
class OgrJobHost {
 public:
  virtual ~OgrJobHost() = default;
  // A phase covering [spanFrom, spanTo] of the whole run.
  virtual void ProgressStart(const std::string& label, int64_t total, double spanFrom,
                             double spanTo) = 0;
  virtual void ProgressUpdate(int64_t done, int64_t total) = 0;
  virtual void ProgressFinish() = 0;
  virtual void ProgressComplete() = 0;
  // Raised once when the run is to stop; never cleared.
  virtual const std::atomic<bool>& StopFlag() const = 0;
  // What the smoothing's loops look at: raised when the program's events
  // are due (Serve serves them) or when the run is to stop.
  virtual const std::atomic<bool>& AttentionFlag() const { return StopFlag(); }
  virtual void Serve() {}
};

// The driver's name for an output: `driver` when it names a vector driver
// that can create files, else the one that claims the output's extension.
// Empty with the reason in `error` when there is none.
std::string OgrOutputDriver(const std::string& output, const std::string& driver,
                            std::string& error);

// Runs the job. Notes for the user (curves linearised, Z/M dropped) go to
// stderr. Throws SmoothingStopped when the host asks it to stop,
// EGIS_Exception or std::runtime_error with a Polish message naming the
// source on any failure; nothing is left under the output's name then but
// what was there before.
OgrJobResult RunOgrJob(const OgrJobRequest& request, OgrJobHost& host);

}  // namespace curvista
