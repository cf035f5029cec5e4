#pragma once
// The progress of a run on stderr, in one or both of two forms: a line for
// people ("label [####....]  45%  12/27  1.3 s") redrawn in place at most ten
// times a second, and lines for programs ("P 0.42", one per percent step of
// the whole run). Each phase of the run (the smoothing, the final write)
// covers its span of the whole. Draws nothing when both are off. Owns
// nothing.

#include <chrono>
#include <cstdint>
#include <string>

#include "OgrModuleLoader.h"

namespace curvista {

class CliProgress : public OgrModuleProgress {
 public:
  CliProgress(bool bar, bool lines) : bar_(bar), lines_(lines) {}
  ~CliProgress() override { Finish(); }
  CliProgress(const CliProgress&) = delete;
  CliProgress& operator=(const CliProgress&) = delete;

  bool Enabled() const { return bar_ || lines_; }
  // Starts a new phase covering [spanFrom, spanTo] of the whole run; a phase
  // still open is finished first.
  void Start(const std::string& label, int64_t total, double spanFrom, double spanTo) override;
  void Update(int64_t done, int64_t total) override;
  // Draws the last state and ends the line; nothing when no phase is open.
  void Finish() override;
  // Finish with everything done: a write reports its progress only every
  // hundred shapes, so its last report is rarely the end.
  void Complete() override;

 private:
  void draw();
  void reportLine();

  bool bar_;
  bool lines_;
  bool open_ = false;
  std::string label_;
  int64_t done_ = 0;
  int64_t total_ = 0;
  double spanFrom_ = 0;
  double spanTo_ = 0;
  int percentReported_ = -1;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace curvista
