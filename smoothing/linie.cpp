#include "linie.h"

#include <memory>
#include <string>

#include "GisWKT.h"
#include "PrepareSmoothingOutput.h"
#include "SmoothedText.h"
#include "TSmoothKernel.h"

namespace curvista {

void linie(TSmoothingHost& host) {
  TGIS_LayerVector& input = host.InputLayer();
  TGIS_LayerVector& output = host.OutputLayer();
  const int degree = host.SmoothingDegree();
  checkSmoothingDegree(degree);

  PrepareSmoothingOutput(host, SmoothingKind::Lines);
  const int32_t last = input.GetLastUid();

  TSmoothKernel kernel(host);
  std::string text;
  for (int32_t uid = 1; uid <= last; ++uid) {
    // A gap in the uids is skipped; the gauge still counts it.
    if (const TGIS_Shape* shape = input.GetShape(uid)) {
      if (buildLineText(kernel, *shape, degree, text) != srOk) {
        host.ShowMessage(TooManyVerticesMessage);
        return;
      }
      if (!text.empty()) {
        if (const std::unique_ptr<TGIS_Shape> smoothed = CreateShapeFromWKT(text)) {
          output.AddShape(smoothed.get(), false);
        }
      }
    }
    host.ProcessMessages();
    host.GaugeAdvance();
  }
}

}  // namespace curvista
