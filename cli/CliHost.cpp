#include "CliHost.h"

#include <cstdio>

#include "CliTermination.h"
#include "SmoothingStopped.h"

namespace curvista {

namespace {

// The share of the whole run the smoothing covers in the "P" lines: it
// writes the output's records as it goes, and the final write only adds the
// headers and renames the files. Measured on generated layers of 1M and 5M
// vertices with 15 threads at degrees 1 and 3: the final write took 1 to 5%
// of the run.
constexpr double smoothingShare = 0.97;

}  // namespace

CliHost::CliHost(bool bar, bool lines)
    : SmoothingJobHost(&TerminationFlag()), progress_(bar, lines), viewer_(progress_) {}

void CliHost::ProcessMessages() {
  if (TerminationRequested()) throw SmoothingStopped();
}

void CliHost::ShowMessage(const std::string& text) {
  progress_.Finish();
  std::fprintf(stderr, "curvista-cli: %s\n", text.c_str());
  std::fflush(stderr);
}

void CliHost::GaugeSetup(int min, int max, int position) {
  gaugeMin_ = min;
  gaugeMax_ = max;
  gaugePos_ = position;
  const double share = smoothingShare;
  progress_.Start("Wygładzanie", gaugeMax_ - gaugeMin_, 0.0, share);
  progress_.Update(gaugePos_ - gaugeMin_, gaugeMax_ - gaugeMin_);
  // The writes after this one are the result's.
  viewer_.SetWriteSpan(share, 1.0);
}

void CliHost::GaugeAdvance() {
  ProcessMessages();
  ++gaugePos_;
  progress_.Update(gaugePos_ - gaugeMin_, gaugeMax_ - gaugeMin_);
}

}  // namespace curvista
