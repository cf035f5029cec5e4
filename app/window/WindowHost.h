#pragma once
// The window's side of a smoothing job: answers the procedures' calls with
// the form's gauge, messages, caption blinker and map view, and keeps the
// window alive by pumping Qt's events every few milliseconds. Borrows the
// form and the job; lives for one run and owns the ticker thread that tells
// when the next pump is due.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "SmoothingJob.h"

namespace curvista {

class TForm1;

class WindowHost : public SmoothingJobHost {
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

  // Number of times the events were really pumped (for the benchmark and tests).
  int64_t Pumps() const { return pumps_; }

 private:
  void pumpIfDue();
  void pump();

  TForm1& form_;
  int64_t pumps_ = 0;
  // Set by the ticker every pump interval, cleared by the pump: the
  // procedures' per-vertex loops look at it instead of calling in.
  std::atomic<bool> due_{false};
  std::mutex tickerMutex_;
  std::condition_variable_any tickerWake_;
  std::jthread ticker_;
};

}  // namespace curvista
