#pragma once
// The one way a smoothing job ends when the user stopped it: a window closed
// or Esc pressed, a signal to the command line, a view that stopped the
// output's write. Every host throws it, the job's cleanup unwinds it, and
// whoever started the job catches it: nothing was written under the
// output's name. Its key is GIS_RS_ERR_JOBINTERRUPTED.

#include "EGIS_Exception.h"
#include "GisMessages.h"

namespace curvista {

class SmoothingStopped : public EGIS_Exception {
 public:
  SmoothingStopped() : EGIS_Exception(GisMessage::GIS_RS_ERR_JOBINTERRUPTED, {}) {}
};

}  // namespace curvista
