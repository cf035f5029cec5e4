#include "WindowHost.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>

#include "SmoothingStopped.h"
#include "TForm1.h"
#include "TGIS_ViewerWnd.h"

namespace curvista {

namespace {

// Events are served at least this often while a job runs.
constexpr auto pumpInterval = std::chrono::milliseconds(15);

}  // namespace

// The procedures look at the ticker's flag before they call in.
WindowHost::WindowHost(TForm1& form) : SmoothingJobHost(&due_), form_(form) {
  // A thread that only raises a flag costs the job a load per vertex block;
  // reading the clock on the job's own thread cost it a call per vertex.
  ticker_ = std::jthread([this](std::stop_token stop) {
    std::unique_lock lock(tickerMutex_);
    while (!tickerWake_.wait_for(lock, stop, pumpInterval, [] { return false; })) {
      if (stop.stop_requested()) break;
      due_.store(true, std::memory_order_relaxed);
    }
  });
}

void WindowHost::ProcessMessages() {
  pumpIfDue();
}

void WindowHost::pumpIfDue() {
  if (due_.load(std::memory_order_relaxed)) {
    pump();
  }
}

bool WindowHost::pumpEvents() {
  due_.store(false, std::memory_order_relaxed);
  QCoreApplication::processEvents();
  ++pumps_;
  return StopRequested();
}

void WindowHost::pump() {
  if (pumpEvents()) {
    throw SmoothingStopped();
  }
}

bool WindowHost::StopRequested() {
  return form_.CloseRequested() || form_.StopRequested();
}

void WindowHost::ShowMessage(const std::string& text) {
  form_.ShowMessage(text);
}

void WindowHost::GaugeSetup(int min, int max, int position) {
  form_.SmoothingGaugeSetup(min, max, position);
}

void WindowHost::GaugeAdvance() {
  form_.SmoothingGaugeAdvance();
  // Between two shapes the job holds none, so a pan or zoom made meanwhile
  // may be drawn from the layers now.
  form_.GIS->RenderIfStale();
  pumpIfDue();
}

void WindowHost::UpdateView() {
  form_.GIS->Update();
}

TGIS_Viewer& WindowHost::Viewer() {
  return *form_.GIS;
}

void WindowHost::TimerOn() {
  form_.StartCaptionBlinker();
}

void WindowHost::TimerOff() {
  form_.StopCaptionBlinker();
}

void WindowHost::Start(const std::string& label, int64_t total, double spanFrom, double spanTo) {
  (void)label;
  (void)total;
  spanFrom_ = spanFrom;
  spanTo_ = spanTo;
  form_.ShowJobProgress(spanFrom_);
  form_.StartCaptionBlinker();
}

void WindowHost::Update(int64_t done, int64_t total) {
  const double part =
      total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0)
                : 0.0;
  form_.ShowJobProgress(spanFrom_ + (spanTo_ - spanFrom_) * part);
  Serve();
}

void WindowHost::Serve() {
  // The procedures also call in after every shape, due or not.
  if (due_.load(std::memory_order_relaxed) && pumpEvents())
    moduleStop_.store(true, std::memory_order_relaxed);
}

void WindowHost::Complete() {
  form_.ShowJobProgress(spanTo_);
}

}  // namespace curvista
