#pragma once
// The command line's view: holds the output layer only (the input is opened
// directly) and shows the busy protocol of the output's writes as a
// progress line. Owns its layers like every view; the progress line is
// borrowed from the caller.

#include <exception>
#include <string>

#include "CliProgress.h"
#include "CliTermination.h"
#include "SmoothingStopped.h"
#include "TGIS_Viewer.h"

namespace curvista {

class CliViewer : public TGIS_Viewer {
 public:
  explicit CliViewer(CliProgress& progress) : progress_(progress) {}

  // The part of the whole run the next writes cover.
  void SetWriteSpan(double from, double to) {
    writeFrom_ = from;
    writeTo_ = to;
  }

 protected:
  void BusyChanged(BusyStep step) override {
    switch (step) {
      case BusyStep::Began:
        progress_.Start(BusyTextInPolish(BusyText()), 0, writeFrom_, writeTo_);
        break;
      case BusyStep::Progressed:
        // Thrown from inside the write, like any of its errors: the layer
        // removes its temporary files and the previous files stay as they
        // were.
        if (TerminationRequested()) throw SmoothingStopped();
        progress_.Update(BusyPosition(), BusyTotal());
        break;
      case BusyStep::Ended:
        // The command line never asks a write to stop, so a write that ends
        // without an error has written everything; one left by an error has
        // not.
        if (std::uncaught_exceptions() > 0)
          progress_.Finish();
        else
          progress_.Complete();
        break;
    }
  }

 private:
  CliProgress& progress_;
  double writeFrom_ = 0;
  double writeTo_ = 0;
};

}  // namespace curvista
