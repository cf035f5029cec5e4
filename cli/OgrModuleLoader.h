#pragma once
// curvista-cli's side of the GDAL module: finds curvista-ogr.so beside the
// program (the build tree) or where it is installed, loads it the first
// time a path needs GDAL, and runs the job through it with the program's
// own progress line and stop flag. The module stays loaded until the
// process ends.

#include <string>

#include "CliProgress.h"
#include "OgrJobRequest.h"

struct CurvistaOgrModule;

namespace curvista {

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

  // Runs the job. Throws SmoothingStopped when a signal stopped it, else
  // std::runtime_error with the job's message on any failure; nothing is
  // left under the output's name then but what was there before.
  OgrJobResult Run(const OgrJobRequest& request, CliProgress& progress) const;

 private:
  explicit OgrModule(const CurvistaOgrModule& table) : table_(table) {}
  const CurvistaOgrModule& table_;
};

}  // namespace curvista
