#include "CliHost.h"

#include <cstdio>

namespace curvista {

CliHost::CliHost(TSmoothingJob& job, bool showProgress)
    : TSmoothingJobHost(job), progress_(showProgress), viewer_(progress_) {}

void CliHost::ShowMessage(const std::string& text) {
  progress_.Finish();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void CliHost::GaugeSetup(int min, int max, int position) {
  gaugeMin_ = min;
  gaugeMax_ = max;
  gaugePos_ = position;
  progress_.Start("Wygładzanie", gaugeMax_ - gaugeMin_);
  progress_.Update(gaugePos_ - gaugeMin_, gaugeMax_ - gaugeMin_);
}

void CliHost::GaugeAdvance() {
  ++gaugePos_;
  progress_.Update(gaugePos_ - gaugeMin_, gaugeMax_ - gaugeMin_);
}

}  // namespace curvista
