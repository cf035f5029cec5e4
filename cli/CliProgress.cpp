#include "CliProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace curvista {

namespace {

double fractionOf(int64_t done, int64_t total) {
  if (total <= 0) return 0.0;
  return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}

}  // namespace

void CliProgress::Start(const std::string& label, int64_t total, double spanFrom, double spanTo) {
  if (!Enabled()) return;
  Finish();
  label_ = label;
  done_ = 0;
  total_ = total;
  spanFrom_ = spanFrom;
  spanTo_ = spanTo;
  started_ = std::chrono::steady_clock::now();
  open_ = true;
  reportLine();
  if (bar_) draw();
}

void CliProgress::Update(int64_t done, int64_t total) {
  if (!open_) return;
  done_ = done;
  total_ = total;
  // Cheap enough per shape: an integer compare unless the percent moved.
  reportLine();
  if (!bar_) return;
  // The clock is read once per call, which is once per shape at most; the
  // terminal is written only when the picture can have changed visibly.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < std::chrono::milliseconds(100) && done_ != total_) return;
  draw();
}

void CliProgress::Finish() {
  if (!open_) return;
  reportLine();
  if (bar_) {
    draw();
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  open_ = false;
}

void CliProgress::Complete() {
  if (!open_) return;
  done_ = total_;
  // A phase without a total (a write of no shapes) is done all the same.
  if (total_ <= 0) done_ = total_ = 1;
  Finish();
}

void CliProgress::reportLine() {
  if (!lines_) return;
  const double whole = spanFrom_ + (spanTo_ - spanFrom_) * fractionOf(done_, total_);
  // Never backwards, and never 100 before the end: the rounding down keeps
  // 99.9 at 99.
  const int percent = std::clamp(static_cast<int>(std::floor(whole * 100.0 + 1e-9)), 0, 100);
  if (percent <= percentReported_) return;
  percentReported_ = percent;
  // Locale-free, so that a reader always sees a point.
  std::fprintf(stderr, "P %d.%02d\n", percent / 100, percent % 100);
  std::fflush(stderr);
}

void CliProgress::draw() {
  lastDraw_ = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(lastDraw_ - started_).count();
  constexpr int width = 30;
  const double fraction = fractionOf(done_, total_);
  const int filled = static_cast<int>(fraction * width);
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%%  %lld/%lld  %.1f s\033[K", label_.c_str(), bar,
               static_cast<int>(fraction * 100.0), static_cast<long long>(done_),
               static_cast<long long>(total_), seconds);
  std::fflush(stderr);
}

}  // namespace curvista
