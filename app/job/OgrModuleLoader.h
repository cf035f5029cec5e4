#pragma once
// A front end's side of the GDAL module: finds curvista-ogr.so beside the
// program (the build tree) or where it is installed, loads it the first
// time a path needs GDAL, and runs the job through it with the program's
// own progress display and stop flag. The module stays loaded until the
// process ends.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "JobReport.h"
#include "OgrJobRequest.h"
#include "SmoothingJob.h"
#include "TGIS_LayerVector.h"

struct CurvistaOgrModule;

namespace curvista {

// What a front end shows of the module's phases (curvista-cli's progress
// line, the window's gauge). Called on the thread that runs the job.
class OgrModuleProgress {
 public:
  virtual ~OgrModuleProgress() = default;
  // A new phase covering [spanFrom, spanTo] of the whole run.
  virtual void Start(const std::string& label, int64_t total, double spanFrom, double spanTo) = 0;
  virtual void Update(int64_t done, int64_t total) = 0;
  virtual void Finish() = 0;
  // Finish with everything done.
  virtual void Complete() = 0;
  // For a program that serves its own events during the run: a flag it
  // raises when they are due, and the call that serves them (and lowers
  // it) from inside the smoothing. Neither may throw; a stop is told by
  // the stop flag.
  virtual const std::atomic<bool>* Attention() { return nullptr; }
  virtual void Serve() {}
};

// A line or polygon layer of a source read through GDAL.
struct OgrLayerInfo {
  std::string Name;
  int Kind = SmoothingJob::KindNone;  // KindLines or KindPolygons
  bool Measured = false;              // its geometries carry Z or M
};

class OgrModule {
 public:
  // The module, loaded once; null with why (Polish, naming the module's
  // path and the loader's cause) in `error`.
  static const OgrModule* Load(std::string& error);

  // The file the module is loaded from: beside this program when it is
  // there, else in the installed layout relative to the program.
  static std::string Path();

  // The driver's name for an output: `driver` when it names a vector driver
  // that can create files, else the one that claims the output's extension.
  // Empty with the reason in `error` when there is none.
  std::string OutputDriver(const std::string& output, const std::string& driver,
                           std::string& error) const;

  // Runs the job. Throws SmoothingStopped when `stop` was raised during it,
  // else std::runtime_error with the job's message on any failure; nothing
  // is left under the output's name then but what was there before. The
  // smoothing's per-vertex loops load `stop` directly.
  OgrJobResult Run(const OgrJobRequest& request, OgrModuleProgress& progress,
                   const std::atomic<bool>& stop) const;

  // Writes the report of a run made without GDAL in the format of its
  // extension, with the input's coordinate system (`projection`: the
  // input's .prj text, or empty). Throws std::runtime_error with the
  // module's message when it cannot; nothing of the report's is left then.
  void WriteReport(const std::string& path, const JobReport& report, bool overwrite,
                   const std::string& projection, const std::vector<std::string>& guardFiles) const;

  // The source's line and polygon layers (none when it holds no such
  // layer). Throws std::runtime_error naming the source with GDAL's cause
  // when it does not open.
  std::vector<OgrLayerInfo> ListLayers(const std::string& source) const;

  // A layer of the source in memory, for a map view: its line or polygon
  // shapes under their features' places, named `name`. `eachShape`, when
  // given, is called after every shape on the calling thread (a window
  // serves its events there) and must not throw. Throws SmoothingStopped
  // when `stop` was raised meanwhile, else std::runtime_error with the
  // cause.
  std::unique_ptr<TGIS_LayerVector> ReadLayer(const std::string& source,
                                              const std::string& layerName, const std::string& name,
                                              const std::atomic<bool>& stop,
                                              const std::function<void()>& eachShape = {}) const;

 private:
  explicit OgrModule(const CurvistaOgrModule& table) : table_(table) {}
  const CurvistaOgrModule& table_;
};

}  // namespace curvista
