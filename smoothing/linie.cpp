#include "linie.h"

#include <memory>
#include <string>

#include "GisWKT.h"
#include "SmoothedText.h"
#include "TSmoothKernel.h"

namespace curvista {

void linie(TSmoothingHost& host) {
  TGIS_LayerVector& input = host.InputLayer();
  TGIS_LayerVector& output = host.OutputLayer();
  const int degree = host.SmoothingDegree();
  checkSmoothingDegree(degree);

  TGIS_Params& params = output.Params();
  params.Area.Pattern = TGIS_BrushStyle::Transparent;
  params.Area.OutlineColor = 0xFA0000;
  params.Area.OutlineWidth = 25;
  params.Line.Color = 0xFA0000;
  params.Line.Width = 25;

  // Whatever the output held (the import leaves its copies there) goes.
  const int32_t outputLast = output.GetLastUid();
  for (int32_t uid = 1; uid <= outputLast; ++uid) {
    output.DeleteShape(uid);
  }
  output.SaveAll();
  host.UpdateView();

  const int32_t last = input.GetLastUid();
  host.GaugeSetup(0, last, 0);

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
