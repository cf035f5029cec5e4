#include "CliHost.h"

#include <cstdio>

#include "CliTermination.h"

namespace curvista {

namespace {

// The share of the whole run the smoothing covers in the "P" lines, by
// degree; the final write takes the rest, which grows with the vertices it
// writes. Measured on generated layers of 2M vertices with 15 threads: the
// smoothing took 80% of the run at degree 1 and 52% at degree 3.
double smoothingShare(int degree) {
  return degree <= 1 ? 0.8 : degree == 2 ? 0.65 : 0.5;
}

}  // namespace

CliHost::CliHost(TSmoothingJob& job, bool bar, bool lines)
    : TSmoothingJobHost(job), progress_(bar, lines), viewer_(progress_) {}

void CliHost::ProcessMessages() {
  if (TerminationRequested()) throw CliTerminated();
}

const std::atomic<bool>* CliHost::PendingMessages() const {
  return &TerminationFlag();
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
  const double share = smoothingShare(SmoothingDegree());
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
