#include "CliProgress.h"

#include <algorithm>
#include <cstdio>

namespace curvista {

void CliProgress::Start(const std::string& label, int64_t total) {
  if (!enabled_) return;
  Finish();
  label_ = label;
  done_ = 0;
  total_ = total;
  started_ = std::chrono::steady_clock::now();
  open_ = true;
  draw();
}

void CliProgress::Update(int64_t done, int64_t total) {
  if (!open_) return;
  done_ = done;
  total_ = total;
  // The clock is read once per call, which is once per shape at most; the
  // terminal is written only when the picture can have changed visibly.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < std::chrono::milliseconds(100) && done_ != total_) return;
  draw();
}

void CliProgress::Finish() {
  if (!open_) return;
  draw();
  std::fputc('\n', stderr);
  std::fflush(stderr);
  open_ = false;
}

void CliProgress::Complete() {
  if (!open_) return;
  done_ = total_;
  Finish();
}

void CliProgress::draw() {
  lastDraw_ = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(lastDraw_ - started_).count();
  constexpr int width = 30;
  const double fraction =
      total_ > 0 ? std::clamp(static_cast<double>(done_) / static_cast<double>(total_), 0.0, 1.0)
                 : 0.0;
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
