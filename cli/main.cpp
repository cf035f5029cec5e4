// curvista-cli: smooths one shapefile layer without a window, for scripts.
// Exit codes: 0 done, 1 error, 2 usage, 3 stopped at the vertex limit (what
// was smoothed before is saved). Stopped by SIGTERM, SIGINT or SIGHUP, it
// ends by that signal once its files are cleaned up.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "CliHost.h"
#include "CliOptions.h"
#include "CliTermination.h"
#include "EGIS_Exception.h"
#include "GisFileSet.h"
#include "GisFileSystem.h"
#include "JobSummary.h"
#include "OgrModuleLoader.h"
#include "OgrRules.h"
#include "ParallelSmoothing.h"
#include "PreviewProgram.h"
#include "SmoothingJob.h"
#include "SmoothingStopped.h"
#include "TGIS_FileSHP.h"
#include "TGIS_LayerSHP.h"

namespace {

using namespace curvista;

constexpr int exitDone = 0;
constexpr int exitError = 1;
constexpr int exitUsage = 2;
constexpr int exitVertexLimit = 3;

void printError(const std::string& text) {
  std::fprintf(stderr, "curvista-cli: %s\n", text.c_str());
}

// True for a main file whose shape code carries Z or M; false also when it
// cannot be read (the job then says why).
bool shapefileHasMeasures(const std::string& path) {
  try {
    TGIS_FileSHPInternal file(path, false);
    file.ReadHeader();
    return GisMeasureKindFromCode(file.ShapeTypeCode) != MeasureKind::None;
  } catch (const std::exception&) {
    return false;
  }
}

// Input or output in a format other than a shapefile: through GDAL. A
// shapefile to a shapefile, Z and M included, is our own storage's: GDAL's
// shapefile writer turns the holes of Z/M polygons the way of outer rings
// and writes its text in ISO-8859-1.
bool usesGdal(const CliOptions& options) {
  return OgrNeedsGdal(options.Input) || (!options.Output.empty() && OgrNeedsGdal(options.Output)) ||
         (!options.Driver.empty() && options.Driver != "ESRI Shapefile") || !options.Layer.empty();
}

// The end message and the summary lines the window shows too.
void printSummary(const SmoothingJobResult& result, std::chrono::steady_clock::time_point started) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s\n", JobDoneMessage);
  for (const std::string& line : JobSummaryLines(result, seconds))
    std::printf("%s\n", line.c_str());
}

int runThroughGdal(const CliOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  if (!options.Preview.empty()) {
    printError("--preview: podgląd jest dostępny tylko dla warstw Shapefile");
    return exitUsage;
  }
  OgrJobRequest request;
  request.Input = options.Input;
  request.LayerName = options.Layer;
  request.Output = options.Output.empty() ? OgrProposeOutput(options.Input) : options.Output;
  if (request.Output.empty()) {
    printError("podaj plik wynikowy opcją -o dla źródła " + options.Input);
    return exitUsage;
  }
  // GDAL is loaded only now: the shapefile path never pays for it.
  std::string error;
  const OgrModule* gdal = OgrModule::Load(error);
  if (gdal == nullptr) {
    printError(error);
    return exitError;
  }
  if (gdal->OutputDriver(request.Output, options.Driver, error).empty()) {
    printError(error);
    return exitUsage;
  }
  request.Driver = options.Driver;
  request.Degree = options.Degree;
  request.Threads = options.Threads > 0 ? options.Threads : DefaultSmoothingThreads();
  request.KeepAttributes = CliKeepsAttributes(options);
  request.Overwrite = options.Overwrite;
  // The shared boundaries are smoothed in X and Y only: a coverage run
  // writes 2D, and says so.
  request.KeepZM = CliKeepsZM(options) && !options.Coverage;
  request.Coverage = options.Coverage;
  request.MeasureDeviation = options.MeasureDeviation;
  request.Exact = options.Exact;
  request.ViaText = options.ViaText;
  request.MaxDeviation = options.MaxDeviation;
  CliProgress progress(!options.Quiet && !options.ProgressLines && isatty(STDERR_FILENO) == 1,
                       options.ProgressLines);
  OgrJobResult result;
  try {
    result = gdal->Run(request, progress, TerminationFlag());
  } catch (const SmoothingStopped& e) {
    progress.Finish();
    if (!TerminationRequested()) {
      printError(e.what());
      return exitError;
    }
    printError(std::string(TerminationText) + "; plik wynikowy " + request.Output +
               " nie został zmieniony");
    EndByTermination();
  } catch (const std::exception& e) {
    progress.Finish();
    printError(e.what());
    return exitError;
  }
  if (!options.Quiet) printSummary(result, started);
  return result.StoppedAtLimit ? exitVertexLimit : exitDone;
}

int run(const CliOptions& options) {
  if (usesGdal(options)) return runThroughGdal(options);
  const auto started = std::chrono::steady_clock::now();
  const std::string previewProgram = options.Preview.empty() ? std::string() : PreviewProgramPath();
  if (!options.Preview.empty() && previewProgram.empty()) {
    printError(
        "--preview: brak programu curvista-preview obok tego programu (zbudowanego z Qt), "
        "podgląd jest niedostępny");
    return exitUsage;
  }
  const std::string& input = options.Input;
  const std::string output = options.Output.empty() ? JobProposeOutput(input) : options.Output;
  if (const std::string refusal = JobCheckOutputName(output, input); !refusal.empty()) {
    printError(refusal + ": " + output);
    return exitError;
  }
  if (!options.Preview.empty()) {
    if (const auto refusal =
            PreviewPictureRefusal(options.Preview, input, output, options.Overwrite)) {
      printError("--preview: " + refusal->Message);
      return refusal->ExitCode;
    }
  }

  auto inputLayer = std::make_unique<TGIS_LayerSHP>();
  try {
    inputLayer->SetName(JobFileNamePart(input));
    inputLayer->SetPath(input);
    inputLayer->Open();
  } catch (const std::exception& e) {
    printError(std::string(GisMessageText(GisMessage::GIS_RS_ERR_LAYERNOTOPENED)) + ": " +
               e.what());
    return exitError;
  }

  SmoothingJob job;
  job.SetInput(input, inputLayer.get());
  job.OutputPath = output;
  job.Threads = options.Threads > 0 ? options.Threads : DefaultSmoothingThreads();
  job.SmoothingDegree = options.Degree;
  job.KeepAttributes = CliKeepsAttributes(options);
  job.Coverage = options.Coverage;
  job.MeasureDeviation = options.MeasureDeviation;
  job.DeviationBound = options.MaxDeviation;
  job.ExactOutput = options.Exact;
  job.ViaText = options.ViaText;
  if (job.LayerKind == SmoothingJob::KindNone) {
    printError(FormatGisMessage(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, inputLayer->Name()));
    return exitError;
  }
  // The shared boundaries are smoothed in X and Y only: a coverage run
  // writes 2D, and says so.
  job.KeepZM = CliKeepsZM(options) && !options.Coverage;
  if (shapefileHasMeasures(input) && !job.KeepZM)
    std::fprintf(stderr, "%s\n", CliZMDroppedNote(inputLayer->Name()).c_str());
  // A .prj or a field-name file alone is an output too: the run would replace it.
  if (GisFileSet(output).AnyMemberExists() && !options.Overwrite) {
    printError("plik wynikowy " + output + " już istnieje; użyj --overwrite, aby go zastąpić");
    return exitError;
  }
  // Made before the job, so that a picture that cannot be written stops the
  // run with the previous output untouched.
  std::unique_ptr<PreviewPictureFile> previewFile;
  if (!options.Preview.empty()) {
    try {
      previewFile = std::make_unique<PreviewPictureFile>(options.Preview);
    } catch (const std::exception& e) {
      printError(std::string("--preview: ") + e.what());
      return exitError;
    }
  }

  // The lines for programs replace the terminal's line, which would mix
  // with them.
  const bool showBar = !options.Quiet && !options.ProgressLines && isatty(STDERR_FILENO) == 1;
  SmoothingJobResult result;
  {
    CliHost host(showBar, options.ProgressLines);
    try {
      result = job.Run(host);
    } catch (const SmoothingStopped& e) {
      // Nothing but a signal stops the command line's job; a stop without
      // one is reported like any failure.
      if (!TerminationRequested()) {
        printError(e.what());
        return exitError;
      }
      // Stopped before the last save replaced anything, or inside it: its
      // temporary and staging files are gone, the previous output is whole.
      printError(std::string(TerminationText) + "; plik wynikowy " + output +
                 " nie został zmieniony");
      previewFile.reset();  // the process ends without unwinding
      EndByTermination();
    } catch (const std::exception& e) {
      // The job writes under the output's name only in its last save, which
      // replaces the files whole or not at all, and removes its staging
      // files itself: whatever stands under the output's name is whole.
      printError(e.what());
      return exitError;
    }
  }

  // A request that came during the renames of the last save waited for them:
  // the new output is whole, and nothing more is done. The caller is told
  // which generation stands, as after an earlier stop.
  if (TerminationRequested()) {
    printError(std::string(TerminationText) + " po zapisie; plik wynikowy " + output +
               " zawiera już nowy wynik");
    previewFile.reset();
    EndByTermination();
  }

  // Drawn from the files just written, which hold exactly the layer the job
  // kept in memory, once that memory is given back.
  if (previewFile) {
    std::string error;
    if (!RunPreviewProgram(previewProgram, input, output, *previewFile, options.Preview, error))
      error = "--preview: " + error;
    else
      error = previewFile->Commit(options.Overwrite);
    if (!error.empty()) {
      // The output is written by now; the user must not take exit 1 for
      // the previous output kept.
      printError(error + "; plik wynikowy " + output + " został zapisany");
      return exitError;
    }
  }

  if (!options.Quiet) printSummary(result, started);
  return result.StoppedAtLimit ? exitVertexLimit : exitDone;
}

}  // namespace

int main(int argc, char** argv) {
  GisReportFileSizeLimitAsError();
  std::vector<std::string> args(argv + 1, argv + argc);
  CliOptions options;
  std::string error;
  if (!ParseCliOptions(args, options, error)) {
    printError(error);
    std::fputs(CliUsageHint(), stderr);
    return exitUsage;
  }
  if (options.Help) {
    std::fputs(CliUsageText(), stdout);
    return exitDone;
  }
  if (options.Version) {
    std::fputs(CliVersionText().c_str(), stdout);
    return exitDone;
  }
  InstallTerminationHandlers();
  try {
    return run(options);
  } catch (const std::exception& e) {
    printError(e.what());
    return exitError;
  }
}
