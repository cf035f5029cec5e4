#pragma once
// The command line's view: holds the output layer only (the input is opened
// directly) and shows the busy protocol of the output's writes as a
// progress line. Owns its layers like every view; the progress line is
// borrowed from the caller.

#include "CliProgress.h"
#include "TGIS_Viewer.h"

namespace curvista {

class CliViewer : public TGIS_Viewer {
 public:
  explicit CliViewer(CliProgress& progress) : progress_(progress) {}

 protected:
  void BusyBegin(const std::string& text) override { progress_.Start(text, 0); }
  bool BusyProgress(int64_t pos, int64_t total) override {
    progress_.Update(pos, total);
    return false;
  }
  // The command line never asks a write to stop, so a write that ends
  // without an error has written everything.
  void BusyEnd() override { progress_.Complete(); }

 private:
  CliProgress& progress_;
};

}  // namespace curvista
