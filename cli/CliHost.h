#pragma once
// The command line's host of a smoothing job: a gauge drawn as a progress
// line, messages on stderr, and a view holding the output. Owns the view
// (and through it the output layer).

#include <atomic>
#include <string>

#include "CliProgress.h"
#include "CliViewer.h"
#include "SmoothingJob.h"

namespace curvista {

class CliHost : public SmoothingJobHost {
 public:
  // `bar`: the progress line for people; `lines`: "P 0.42" lines.
  CliHost(bool bar, bool lines);

  // There is no event loop to serve: the only thing that can be pending is
  // a request to stop (SIGTERM), which the procedures' per-vertex loops see
  // through the flag (TerminationFlag) and this call turns into
  // SmoothingStopped.
  void ProcessMessages() override;
  void ShowMessage(const std::string& text) override;
  void GaugeSetup(int min, int max, int position) override;
  void GaugeAdvance() override;
  void UpdateView() override {}
  TGIS_Viewer& Viewer() override { return viewer_; }
  void TimerOff() override { progress_.Finish(); }
  // Nothing draws the output before it is saved.
  bool KeepOutputInMemory() const override { return false; }

 private:
  CliProgress progress_;
  CliViewer viewer_;
  int64_t gaugeMin_ = 0;
  int64_t gaugeMax_ = 0;
  int64_t gaugePos_ = 0;
};

}  // namespace curvista
