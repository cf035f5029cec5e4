#include "TWindowHost.h"

#include <QCoreApplication>
#include <QProgressBar>

#include "TForm1.h"
#include "TGIS_ViewerWnd.h"

namespace curvista {

namespace {

// Events are served at least this often while a job runs.
constexpr auto pumpInterval = std::chrono::milliseconds(15);
// The clock is read on every 1024th call only: a call per vertex must cost
// next to nothing, and 1024 vertex steps take far less than the interval.
constexpr uint32_t clockMask = 1023;

}  // namespace

TWindowHost::TWindowHost(TForm1& form, TSmoothingJob& job)
    : TSmoothingJobHost(job), form_(form), lastPump_(std::chrono::steady_clock::now()) {}

void TWindowHost::ProcessMessages() {
  if ((++calls_ & clockMask) != 0) {
    return;
  }
  pumpIfDue();
}

void TWindowHost::pumpIfDue() {
  if (std::chrono::steady_clock::now() - lastPump_ >= pumpInterval) {
    pump();
  }
}

void TWindowHost::pump() {
  QCoreApplication::processEvents();
  lastPump_ = std::chrono::steady_clock::now();
  ++pumps_;
  if (form_.CloseRequested()) {
    throw Cancelled();
  }
}

void TWindowHost::ShowMessage(const std::string& text) {
  form_.ShowMessage(text);
}

void TWindowHost::GaugeSetup(int min, int max, int position) {
  // A range of zero width would turn the bar into a busy indicator.
  form_.Gauge1->setRange(min, max > min ? max : min + 1);
  form_.Gauge1->setValue(position);
}

void TWindowHost::GaugeAdvance() {
  form_.Gauge1->setValue(form_.Gauge1->value() + 1);
  // Between two shapes the job holds none, so a pan or zoom made meanwhile
  // may be drawn from the layers now.
  form_.GIS->RenderIfStale();
  pumpIfDue();
}

void TWindowHost::UpdateView() {
  form_.GIS->Update();
}

TGIS_Viewer& TWindowHost::Viewer() {
  return *form_.GIS;
}

void TWindowHost::TimerOn() {
  form_.StartCaptionBlinker();
}

void TWindowHost::TimerOff() {
  form_.StopCaptionBlinker();
}

}  // namespace curvista
