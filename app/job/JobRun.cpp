#include "JobRun.h"

#include "JobReader.h"
#include "JobReport.h"
#include "JobResult.h"
#include "JobWriter.h"
#include "SmoothedText.h"
#include "SmoothingStopped.h"
#include "TGIS_LayerVector.h"
#include "linie.h"
#include "poligony.h"

namespace curvista {

namespace {

// Switches the caller's timer off however the procedures end, so that a
// failed job does not leave the caption blinking.
class TimerScope {
 public:
  explicit TimerScope(JobHost& host) : host_(host) { host_.TimerOn(); }
  ~TimerScope() { Off(); }
  TimerScope(const TimerScope&) = delete;
  TimerScope& operator=(const TimerScope&) = delete;
  void Off() noexcept {
    if (!on_) return;
    on_ = false;
    try {
      host_.TimerOff();
    } catch (...) {
      // The run's own error, if any, is the one to report.
    }
  }

 private:
  JobHost& host_;
  bool on_ = true;
};

}  // namespace

// A reader whose layer can give a record again (our shapefile storage).
const TGIS_Shape* JobReader::InputShape(int32_t uid) {
  return Layer().GetShape(uid);
}

SmoothingJobResult RunJob(JobReader& reader, JobWriter& writer, const SmoothingSettings& settings,
                          JobHost& host, JobReport* report) {
  const SmoothingKind kind = reader.Kind();
  if (report != nullptr) report->SetPolygons(kind == SmoothingKind::Polygons);
  CheckSmoothingDegree(settings.Degree);
  writer.Check(reader.Files());
  reader.Prepare(host, settings.Coverage);
  writer.Begin(host, reader);

  SmoothingJobResult result;
  {
    TimerScope timer(host);
    // The figures of every path come from here; each shape goes to the
    // writer the moment it is made (the pooled procedures read ahead of the
    // shape they add, so the reader is asked for the finished record, not
    // for its current one).
    const ShapeFinished finished = [&](int32_t uid, const TGIS_Shape* shape,
                                       const PolygonRepairResult& repair) {
      result.RingsRepaired += repair.RingsRepaired;
      result.LinesRepaired += repair.LinesRepaired;
      result.InvalidInputPolygons += repair.InputInvalid ? 1 : 0;
      result.UnrepairedPolygons += repair.Unrepaired ? 1 : 0;
      result.RingsDropped += repair.RingsDropped;
      ++result.ShapesRead;
      const JobRecord record = reader.Finished(uid);
      // Before the writer, which may free the shape; the input is read
      // again for the few records reported only.
      if (report != nullptr && !record.Elsewhere && JobReport::Wants(shape, repair))
        report->Add(reader.FeatureId(uid), reader.InputShape(uid), shape, repair);
      result.VerticesIn += record.Vertices;
      if (shape == nullptr) {
        // Counted by what the procedures made of the record, not by its
        // point count: a polygon whose rings are all too short to smooth
        // gives no shape either. A record of another kind has its own note.
        if (!record.Elsewhere) ++result.ShapesSkippedEmpty;
        // Whatever the reason, the record keeps its place where its values
        // are kept: a join by record order must still pair every output
        // row with its input row.
        writer.Put(uid, nullptr, record.Read && !record.Elsewhere);
        return;
      }
      ++result.ShapesWritten;
      result.VerticesOut += shape->GetNumPoints();
      writer.Put(uid, shape, false);
    };
    const SmoothingResult smoothed =
        kind == SmoothingKind::Polygons
            ? poligony(reader.Layer(), writer.Layer(), settings, host, finished)
            : linie(reader.Layer(), writer.Layer(), settings, host, finished);
    if (settings.Coverage)
      (kind == SmoothingKind::Polygons ? result.BoundaryCrossings : result.LineCrossings) =
          static_cast<int64_t>(smoothed.BoundaryCrossings);
    result.MeasuresDisagreeing = static_cast<int64_t>(smoothed.MeasuresDisagreeing);
    result.StoppedAtLimit = smoothed.StoppedAtLimit();
    if (report != nullptr && smoothed.LimitUid > 0)
      report->AddVertexLimit(reader.FeatureId(smoothed.LimitUid),
                             reader.InputShape(smoothed.LimitUid));
    // A bound measures each shape anyway: its largest is the figure.
    if (settings.MeasureDeviation || settings.MaxDeviation > 0.0)
      result.MaxDeviation = smoothed.MaxDeviation;
    result.StretchesHeld = static_cast<int64_t>(smoothed.StretchesHeld);
    result.ShapesOverBound = static_cast<int64_t>(smoothed.ShapesOverBound);
    timer.Off();
  }
  reader.End(host, result.StoppedAtLimit);
  if (host.StopRequested()) throw SmoothingStopped();
  writer.Commit(host);
  return result;
}

}  // namespace curvista
