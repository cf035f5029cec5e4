/*
 * Smooths the input layer on the calling thread and adds each result to the output before the next
 * input shape is read. One smoother serves the whole job, so its repair report is passed on before
 * the next uid overwrites it. The finishing step and the limit message stand apart because the
 * thread pool calls them too.
 */
#include "SequentialSmoothing.h"

#include <memory>

#include "GisMessages.h"
#include "ShapeSmoother.h"
#include "SmoothedText.h"

namespace curvista {

void FinishShape(const SmoothingCall& call, SmoothingKind kind, int32_t inputUid,
                 const TGIS_Shape* result, const PolygonRepairResult& repair) {
  if (call.Finished) call.Finished(inputUid, result, repair);
  if (kind == SmoothingKind::Lines) {
    call.Host.ProcessMessages();
    call.Host.GaugeAdvance();
  } else {
    call.Host.GaugeAdvance();
    call.Host.ProcessMessages();
  }
}

void StopAtVertexLimit(SmoothingHost& host) {
  host.ShowMessage(GisMessageText(GisMessage::GIS_RS_ERR_TOOMANYVERTICES));
}

SmoothingResult SmoothInOrder(const SmoothingCall& call, SmoothingKind kind) {
  const SmoothingSettings& settings = call.Settings;
  CheckSmoothingDegree(settings.Degree);

  PrepareSmoothingOutput(call, kind);
  const int32_t last = call.Input.GetLastUid();

  ShapeSmoother smoother(kind, settings.Degree, settings.ReadBack, settings.RepairPolygons,
                         call.Host);
  smoother.CarryMeasures(settings.KeepMeasures);
  smoother.HoldToDeviation(settings.MaxDeviation);
  std::unique_ptr<TGIS_Shape> smoothed;
  SmoothingResult result;
  for (int32_t uid = 1; uid <= last; ++uid) {
    const TGIS_Shape* added = nullptr;
    // A gap in the uids is skipped; the gauge still counts it.
    if (const TGIS_Shape* shape = call.Input.GetShape(uid)) {
      // Smooth empties the pointer first, so no earlier result can linger in it. A stop at uid 5
      // leaves 1 to 4 finished, with neither event nor gauge step for 5.
      if (smoother.Smooth(*shape, smoothed) != srOk) {
        StopAtVertexLimit(call.Host);
        result.Status = srTooManyVertices;
        result.LimitUid = uid;
        return result;
      }
      // The smoothed shape is free and nobody else holds it: the layer takes
      // it as it is.
      if (smoothed != nullptr) added = call.Output.AddShape(std::move(smoothed));
      // Reached with a null result too, when the repair can still report dropped rings.
      FinishShape(call, kind, uid, added, smoother.LastRepair());
    } else {
      FinishShape(call, kind, uid, nullptr, {});
    }
  }
  return result;
}

}  // namespace curvista
