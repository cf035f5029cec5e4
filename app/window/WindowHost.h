#pragma once
// The window's side of a smoothing job: answers the procedures' calls with
// the form's gauge, messages, caption blinker and map view, and keeps the
// window alive by pumping Qt's events every few milliseconds. A job run
// through the GDAL module reports to it as its progress display: the
// module's steps move the gauge and pump the events, and Esc or a close
// raises the stop flag the module watches. Borrows the form and the job;
// lives for one run and owns the ticker thread that tells when the next
// pump is due.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "OgrModuleLoader.h"
#include "SmoothingJob.h"

namespace curvista {

class TForm1;

class WindowHost : public SmoothingJobHost, public OgrModuleProgress {
 public:
  explicit WindowHost(TForm1& form);

  // Throws SmoothingStopped when the window is being closed mid-run or Esc
  // was pressed; the form catches it and, for a close, closes once the job
  // has unwound.
  void ProcessMessages() override;
  void ShowMessage(const std::string& text) override;
  void GaugeSetup(int min, int max, int position) override;
  void GaugeAdvance() override;
  void UpdateView() override;
  TGIS_Viewer& Viewer() override;
  void TimerOn() override;
  void TimerOff() override;
  bool StopRequested() override;

  // The module's progress. Nothing here throws: the calls come through the
  // module, which nothing may unwind through; a stop is told by the flag.
  void Start(const std::string& label, int64_t total, double spanFrom, double spanTo) override;
  void Update(int64_t done, int64_t total) override;
  void Finish() override {}
  void Complete() override;
  // The ticker's flag: the module's smoothing serves the window's events
  // within a long shape too.
  const std::atomic<bool>* Attention() override { return &due_; }
  // Serves the events when they are due (also for work that reports no
  // progress of its own: the result read back for the view); never throws.
  void Serve() override;
  // Raised once Esc or a close was seen at a step of the module's job.
  const std::atomic<bool>& ModuleStop() const { return moduleStop_; }

  // Number of times the events were really pumped (for the benchmark and tests).
  int64_t Pumps() const { return pumps_; }

 private:
  void pumpIfDue();
  void pump();
  // Serves the events; true when the user asked the job to stop.
  bool pumpEvents();

  TForm1& form_;
  int64_t pumps_ = 0;
  // Set by the ticker every pump interval, cleared by the pump: the
  // procedures' per-vertex loops look at it instead of calling in.
  std::atomic<bool> due_{false};
  std::atomic<bool> moduleStop_{false};
  double spanFrom_ = 0.0;
  double spanTo_ = 1.0;
  std::mutex tickerMutex_;
  std::condition_variable_any tickerWake_;
  std::jthread ticker_;
};

}  // namespace curvista
