#pragma once
// A window-like host for driving a SmoothingJob in tests and fuzz targets:
// records what the job tells it and holds the view the output joins.

#include <atomic>
#include <string>
#include <vector>

#include "SmoothingJob.h"
#include "TGIS_Viewer.h"

namespace curvista {

class FakeJobHost : public SmoothingJobHost {
 public:
  // pending: as SmoothingHost's; a flag that stays clear keeps the kernel
  // from calling in at all.
  explicit FakeJobHost(const std::atomic<bool>* pending = nullptr) : SmoothingJobHost(pending) {}

  void ProcessMessages() override { ++messagesProcessed; }
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  void GaugeSetup(int, int max, int) override { gaugeMax = max; }
  void GaugeAdvance() override { ++gaugeSteps; }
  TGIS_Viewer& Viewer() override { return viewer; }
  void TimerOn() override { timerOn = true; }
  void TimerOff() override { timerOn = false; }
  bool KeepOutputInMemory() const override { return keepOutput; }

  TGIS_Viewer viewer;
  bool keepOutput = true;
  std::vector<std::string> shown;
  long long messagesProcessed = 0;
  int gaugeMax = -1;
  int gaugeSteps = 0;
  bool timerOn = false;
};

}  // namespace curvista
