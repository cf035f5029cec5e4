// The GDAL module's entry: the C table curvista-cli looks up after loading
// it. Every call turns the C request into the job's and catches everything
// the job throws, as nothing may unwind into the program.

#include <ogr_spatialref.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "OgrJob.h"
#include "OgrModule.h"
#include "OgrOutputFiles.h"
#include "OgrReportWriter.h"
#include "OgrViewEntries.h"
#include "SmoothingStopped.h"

namespace curvista {

namespace {

// A null pointer from the C side becomes an empty string, because building a std::string from null
// is undefined behaviour. The request strings read below pass through here, so a field left null
// and an empty one mean the same to the job.
std::string text(const char* value) {
  return value != nullptr ? std::string(value) : std::string();
}

// The program's progress line and stop flag, reached through its callbacks.
class ModuleJobHost final : public OgrJobHost {
 public:
  // Stop is dereferenced at once, so it must not be null. With no Attention flag the stop flag
  // stands in for it and Serve is dropped even if it was given. The progress table is copied, but
  // the flags are held by reference, so the caller's flags must outlive this host.
  explicit ModuleJobHost(const CurvistaOgrRequest& request)
      : progress_(request.Progress),
        stop_(*request.Stop),
        attention_(request.Attention != nullptr ? *request.Attention : *request.Stop),
        serve_(request.Attention != nullptr ? request.Serve : nullptr) {}

  void ProgressStart(const std::string& label, int64_t total, double spanFrom,
                     double spanTo) override {
    progress_.Start(progress_.Context, label.c_str(), total, spanFrom, spanTo);
  }
  void ProgressUpdate(int64_t done, int64_t total) override {
    progress_.Update(progress_.Context, done, total);
  }
  void ProgressFinish() override { progress_.Finish(progress_.Context); }
  void ProgressComplete() override { progress_.Complete(progress_.Context); }
  const std::atomic<bool>& StopFlag() const override { return stop_; }
  const std::atomic<bool>& AttentionFlag() const override { return attention_; }
  void Serve() override {
    // Null when the request had no attention flag or no serve callback; the call then does
    // nothing. The callback gets the same context as the progress calls.
    if (serve_ != nullptr) serve_(progress_.Context);
  }

 private:
  const CurvistaOgrProgress progress_;
  const std::atomic<bool>& stop_;
  const std::atomic<bool>& attention_;
  void (*serve_)(void* context);
};

// Returns 1 with the driver's name passed to name.Put, or 0 with a reason passed to error.Put. The
// characters belong to strings local to this call, so a receiver that keeps the text must copy it
// before Put returns.
int32_t outputDriver(const char* output, const char* driver, CurvistaOgrText name,
                     CurvistaOgrText error) {
  try {
    std::string why;
    const std::string found = OgrOutputDriver(text(output), text(driver), why);
    // An empty name is the refusal, with its reason left in why; it is an ordinary result here,
    // not an exception.
    if (found.empty()) {
      error.Put(error.Context, why.c_str());
      return 0;
    }
    name.Put(name.Context, found.c_str());
    return 1;
  } catch (const std::exception& e) {
    error.Put(error.Context, e.what());
  } catch (...) {
    error.Put(error.Context, "nieznany błąd modułu GDAL");
  }
  return 0;
}

// The outcome is the returned code. The result is filled only when it is CurvistaOgrDone, and
// error text is put only when it is CurvistaOgrFailed.
int32_t run(const CurvistaOgrRequest* request, CurvistaOgrResult* result, CurvistaOgrText error) {
  try {
    OgrJobRequest job;
    job.Input = text(request->Input);
    job.LayerName = text(request->LayerName);
    job.Output = text(request->Output);
    job.Driver = text(request->Driver);
    job.Degree = request->Degree;
    job.Threads = request->Threads;
    // The C side passes its switches as numbers: 0 is off and any other value is on.
    job.KeepAttributes = request->KeepAttributes != 0;
    job.Overwrite = request->Overwrite != 0;
    job.KeepZM = request->KeepZM != 0;
    job.Exact = request->Exact != 0;
    job.Coverage = request->Coverage != 0;
    job.MeasureDeviation = request->MeasureDeviation != 0;
    job.ViaText = request->ViaText != 0;
    job.MaxDeviation = request->MaxDeviation;
    job.Report = text(request->Report);
    ModuleJobHost host(*request);
    const OgrJobResult done = RunOgrJob(job, host);
    // Nothing is written to the result before RunOgrJob has returned, so a stopped or failed run
    // leaves it as the caller prepared it.
    result->StoppedAtLimit = done.StoppedAtLimit ? 1 : 0;
    result->ShapesWritten = done.ShapesWritten;
    result->SkippedEmpty = done.ShapesSkippedEmpty;
    result->VerticesIn = done.VerticesIn;
    result->VerticesOut = done.VerticesOut;
    result->RingsRepaired = done.RingsRepaired;
    result->InvalidInputPolygons = done.InvalidInputPolygons;
    result->UnrepairedPolygons = done.UnrepairedPolygons;
    result->BoundaryCrossings = done.BoundaryCrossings;
    result->LineCrossings = done.LineCrossings;
    result->MaxDeviation = done.MaxDeviation;
    result->ShapesRead = done.ShapesRead;
    result->LinesRepaired = done.LinesRepaired;
    result->RingsDropped = done.RingsDropped;
    result->StretchesHeld = done.StretchesHeld;
    result->ShapesOverBound = done.ShapesOverBound;
    result->MeasuresDisagreeing = done.MeasuresDisagreeing;
    result->ReportRows = done.ReportRows;
    return CurvistaOgrDone;
  } catch (const SmoothingStopped&) {
    // Stopping has its own code and puts no error text, which is why it is caught ahead of the
    // general handlers.
    return CurvistaOgrStopped;
  } catch (const std::exception& e) {
    // The message may name a file inside the staging folder, which is gone or unknown to the user
    // by now, so that folder is cut out of the path first.
    error.Put(error.Context, OgrStagingFolder::ShownToUser(e.what()).c_str());
  } catch (...) {
    error.Put(error.Context, "nieznany błąd modułu GDAL");
  }
  return CurvistaOgrFailed;
}

// Copies the C rows into the job's own row type and hands them to WriteOgrReport. Returns 1 when
// the report is in place, or 0 after the reason went to error.Put.
int32_t writeReport(const CurvistaOgrReport* report, CurvistaOgrText error) {
  try {
    std::vector<JobReportRow> rows;
    // A row whose part ends run past its points keeps the parts before
    // them (WriteOgrReport).
    for (int64_t i = 0; i < report->RowCount; ++i) {
      const CurvistaOgrReportRow& from = report->Rows[i];
      // The reference serves this pass only: the next emplace_back may move the rows to new
      // storage.
      JobReportRow& row = rows.emplace_back();
      row.Feature = from.Feature;
      row.Actions = from.Actions;
      row.Parts = from.Parts;
      row.Held = from.Held;
      row.AreaChange = from.AreaChange;
      row.Deviation = from.Deviation;
      // Coordinates holds x and y in turn, and PointCount counts points, not numbers: point 2 is
      // read from places 4 and 5.
      for (int64_t p = 0; p < from.PointCount; ++p)
        row.Points.push_back({from.Coordinates[2 * p], from.Coordinates[2 * p + 1]});
      // Each entry is the index just past a part's last point: parts of 4 and 3 points give the
      // ends 4 and 7. A negative count is taken as no parts, as it would otherwise make a reversed
      // range.
      row.PartEnds.assign(from.PartEnds, from.PartEnds + std::max(from.PartCount, 0));
    }
    std::vector<std::string> guard;
    for (int32_t i = 0; i < report->GuardFileCount; ++i)
      guard.push_back(text(report->GuardFiles[i]));
    OGRSpatialReference srs;
    const std::string wkt = text(report->SpatialReference);
    // An empty or unreadable WKT does not fail the report; it is then written without a spatial
    // reference.
    const bool hasSrs = !wkt.empty() && srs.importFromWkt(wkt.c_str()) == OGRERR_NONE;
    // The points are stored x first. Without this GDAL would follow the order the reference system
    // defines, which is latitude first for EPSG:4326.
    if (hasSrs) srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    WriteOgrReport(text(report->Path), rows, report->Polygons != 0, hasSrs ? &srs : nullptr,
                   report->Overwrite != 0, guard);
    return 1;
  } catch (const std::exception& e) {
    error.Put(error.Context, OgrStagingFolder::ShownToUser(e.what()).c_str());
  } catch (...) {
    error.Put(error.Context, "nieznany błąd modułu GDAL");
  }
  return 0;
}

// The values are matched to the table's fields by position, so a change of the fields' order has
// to be made here too. The table has static storage, so a pointer to it stays good for as long as
// the module is loaded.
constexpr CurvistaOgrModule moduleTable{
    CURVISTA_OGR_MODULE_VERSION, sizeof(CurvistaOgrModule), CURVISTA_VERSION, outputDriver, run,
    OgrModuleListLayers,         OgrModuleReadLayer,        writeReport};

}  // namespace

}  // namespace curvista

// C linkage keeps the name unmangled and the default visibility exports it, so that it can be
// found by name after loading. Any version but the one this module was built with gets null
// instead of a table whose layout might differ. The caller must not free the table.
extern "C" __attribute__((visibility("default"))) const CurvistaOgrModule* curvista_ogr_module(
    uint32_t version) {
  return version == CURVISTA_OGR_MODULE_VERSION ? &curvista::moduleTable : nullptr;
}
