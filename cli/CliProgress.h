#pragma once
// One progress line on stderr ("label [####....]  45%  12/27  1.3 s"),
// redrawn in place at most ten times a second. Draws nothing when disabled
// (stderr not a terminal, or -q). Owns nothing.

#include <chrono>
#include <cstdint>
#include <string>

namespace curvista {

class CliProgress {
 public:
  explicit CliProgress(bool enabled) : enabled_(enabled) {}
  ~CliProgress() { Finish(); }
  CliProgress(const CliProgress&) = delete;
  CliProgress& operator=(const CliProgress&) = delete;

  bool Enabled() const { return enabled_; }
  // Starts a new line; a line still open is finished first.
  void Start(const std::string& label, int64_t total);
  void Update(int64_t done, int64_t total);
  // Draws the last state and ends the line; nothing when no line is open.
  void Finish();
  // Finish with everything done: a write reports its progress only every
  // hundred shapes, so its last report is rarely the end.
  void Complete();

 private:
  void draw();

  bool enabled_;
  bool open_ = false;
  std::string label_;
  int64_t done_ = 0;
  int64_t total_ = 0;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace curvista
