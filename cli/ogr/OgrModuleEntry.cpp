// The GDAL module's entry: the C table curvista-cli looks up after loading
// it. Every call turns the C request into the job's and catches everything
// the job throws, as nothing may unwind into the program.

#include <exception>
#include <string>

#include "OgrJob.h"
#include "OgrModule.h"
#include "OgrOutputFiles.h"
#include "OgrViewEntries.h"
#include "SmoothingStopped.h"

namespace curvista {

namespace {

std::string text(const char* value) {
  return value != nullptr ? std::string(value) : std::string();
}

// The program's progress line and stop flag, reached through its callbacks.
class ModuleJobHost final : public OgrJobHost {
 public:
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
    if (serve_ != nullptr) serve_(progress_.Context);
  }

 private:
  const CurvistaOgrProgress progress_;
  const std::atomic<bool>& stop_;
  const std::atomic<bool>& attention_;
  void (*serve_)(void* context);
};

int32_t outputDriver(const char* output, const char* driver, CurvistaOgrText name,
                     CurvistaOgrText error) {
  try {
    std::string why;
    const std::string found = OgrOutputDriver(text(output), text(driver), why);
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

int32_t run(const CurvistaOgrRequest* request, CurvistaOgrResult* result, CurvistaOgrText error) {
  try {
    OgrJobRequest job;
    job.Input = text(request->Input);
    job.LayerName = text(request->LayerName);
    job.Output = text(request->Output);
    job.Driver = text(request->Driver);
    job.Degree = request->Degree;
    job.Threads = request->Threads;
    job.KeepAttributes = request->KeepAttributes != 0;
    job.Overwrite = request->Overwrite != 0;
    job.KeepZM = request->KeepZM != 0;
    job.Exact = request->Exact != 0;
    job.Coverage = request->Coverage != 0;
    job.MeasureDeviation = request->MeasureDeviation != 0;
    job.ViaText = request->ViaText != 0;
    job.MaxDeviation = request->MaxDeviation;
    ModuleJobHost host(*request);
    const OgrJobResult done = RunOgrJob(job, host);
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
    return CurvistaOgrDone;
  } catch (const SmoothingStopped&) {
    return CurvistaOgrStopped;
  } catch (const std::exception& e) {
    error.Put(error.Context, OgrStagingFolder::ShownToUser(e.what()).c_str());
  } catch (...) {
    error.Put(error.Context, "nieznany błąd modułu GDAL");
  }
  return CurvistaOgrFailed;
}

constexpr CurvistaOgrModule moduleTable{
    CURVISTA_OGR_MODULE_VERSION, sizeof(CurvistaOgrModule), CURVISTA_VERSION, outputDriver, run,
    OgrModuleListLayers,         OgrModuleReadLayer};

}  // namespace

}  // namespace curvista

extern "C" __attribute__((visibility("default"))) const CurvistaOgrModule* curvista_ogr_module(
    uint32_t version) {
  return version == CURVISTA_OGR_MODULE_VERSION ? &curvista::moduleTable : nullptr;
}
