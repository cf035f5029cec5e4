#include "SequentialSmoothing.h"

#include <cstdint>
#include <memory>

#include "GisMessages.h"
#include "SmoothedText.h"

namespace curvista {

void ShapeFinished(SmoothingHost& host, SmoothingKind kind) {
  if (kind == SmoothingKind::Lines) {
    host.ProcessMessages();
    host.GaugeAdvance();
  } else {
    host.GaugeAdvance();
    host.ProcessMessages();
  }
}

void StopAtVertexLimit(SmoothingHost& host) {
  host.ShowMessage(GisMessageText(GisMessage::GIS_RS_ERR_TOOMANYVERTICES));
}

SmoothResult SmoothInOrder(SmoothingHost& host, SmoothingKind kind, ReadBackPath path) {
  TGIS_LayerVector& input = host.InputLayer();
  TGIS_LayerVector& output = host.OutputLayer();
  const int degree = host.SmoothingDegree();
  CheckSmoothingDegree(degree);

  PrepareSmoothingOutput(host, kind);
  const int32_t last = input.GetLastUid();

  ShapeSmoother smoother(kind, degree, path, host);
  smoother.CarryMeasures(host.KeepMeasures());
  std::unique_ptr<TGIS_Shape> smoothed;
  for (int32_t uid = 1; uid <= last; ++uid) {
    // A gap in the uids is skipped; the gauge still counts it.
    if (const TGIS_Shape* shape = input.GetShape(uid)) {
      if (smoother.Smooth(*shape, smoothed) != srOk) {
        StopAtVertexLimit(host);
        return srTooManyVertices;
      }
      // The smoothed shape is free and nobody else holds it: the layer takes
      // it as it is.
      if (smoothed != nullptr) output.AddShape(std::move(smoothed));
      if (smoother.LastRepair().Any()) host.PolygonRepaired(smoother.LastRepair());
    }
    ShapeFinished(host, kind);
  }
  return srOk;
}

}  // namespace curvista
