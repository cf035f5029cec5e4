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
#include "JobReport.h"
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

// The --preview picture of a run, the same on every path: the helper and
// the picture's name checked before anything is read, its new file made
// before the job (a picture that cannot be written stops the run with the
// previous output untouched), and drawn by the helper from the files the
// job wrote, once the job's memory is given back.
class PreviewStep {
 public:
  explicit PreviewStep(const CliOptions& options)
      : picture_(options.Preview), overwrite_(options.Overwrite) {}

  bool Asked() const { return !picture_.empty(); }

  // 0, or the exit code with the message printed.
  int Check(const std::string& input, const std::string& output) {
    if (!Asked()) return 0;
    program_ = PreviewProgramPath();
    if (program_.empty()) {
      printError(
          "--preview: brak programu curvista-preview obok tego programu (zbudowanego z Qt), "
          "podgląd jest niedostępny");
      return exitUsage;
    }
    if (const auto refusal = PreviewPictureRefusal(picture_, input, output, overwrite_)) {
      printError("--preview: " + refusal->Message);
      return refusal->ExitCode;
    }
    return 0;
  }

  // 0, or the exit code with the message printed.
  int MakeFile() {
    if (!Asked()) return 0;
    try {
      file_ = std::make_unique<PreviewPictureFile>(picture_);
    } catch (const std::exception& e) {
      printError(std::string("--preview: ") + e.what());
      return exitError;
    }
    return 0;
  }

  // The picture's new file goes before the process ends by a signal, which
  // unwinds nothing.
  void Drop() { file_.reset(); }

  // Draws the picture and puts it in place: 0, or exit 1 with the message
  // printed (the output is written by now; the user must not take exit 1
  // for the previous output kept).
  int Finish(const std::string& input, const std::string& output, const std::string& layer) {
    if (!file_) return 0;
    std::string error;
    if (!RunPreviewProgram(program_, input, output, layer, *file_, picture_, error))
      error = "--preview: " + error;
    else
      error = file_->Commit(overwrite_);
    if (error.empty()) return 0;
    printError(error + "; plik wynikowy " + output + " został zapisany");
    return exitError;
  }

 private:
  std::string picture_;
  bool overwrite_;
  std::string program_;
  std::unique_ptr<PreviewPictureFile> file_;
};

// A request that came during the renames of the last save waited for them:
// the new output is whole, and nothing more is done. The caller is told
// which generation stands, as after an earlier stop.
void endIfTerminatedAfterSave(const std::string& output, PreviewStep& preview) {
  if (!TerminationRequested()) return;
  printError(std::string(TerminationText) + " po zapisie; plik wynikowy " + output +
             " zawiera już nowy wynik");
  preview.Drop();
  EndByTermination();
}

int runThroughGdal(const CliOptions& options) {
  const auto started = std::chrono::steady_clock::now();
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
  PreviewStep preview(options);
  if (const int refused = preview.Check(request.Input, request.Output)) return refused;
  request.Driver = options.Driver;
  request.Degree = options.Degree;
  request.Threads = options.Threads > 0 ? options.Threads : DefaultSmoothingThreads();
  request.KeepAttributes = CliKeepsAttributes(options);
  request.Overwrite = options.Overwrite;
  request.KeepZM = CliKeepsZM(options);
  request.Coverage = options.Coverage;
  request.MeasureDeviation = options.MeasureDeviation;
  request.Exact = options.Exact;
  request.ViaText = options.ViaText;
  request.MaxDeviation = options.MaxDeviation;
  request.Report = options.Report;
  // The result's layer takes the source's layer's name; the picture reads
  // it by that name from an output that may hold others.
  std::string layer = options.Layer;
  if (preview.Asked() && layer.empty()) {
    try {
      const std::vector<OgrLayerInfo> layers = gdal->ListLayers(request.Input);
      if (layers.size() == 1) layer = layers.front().Name;
    } catch (const std::exception&) {
      // The job says why the source does not open.
    }
  }
  if (const int refused = preview.MakeFile()) return refused;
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
    preview.Drop();
    EndByTermination();
  } catch (const std::exception& e) {
    progress.Finish();
    printError(e.what());
    return exitError;
  }
  endIfTerminatedAfterSave(request.Output, preview);
  if (const int failed = preview.Finish(request.Input, request.Output, layer)) return failed;
  if (!options.Quiet) printSummary(result, started);
  return result.StoppedAtLimit ? exitVertexLimit : exitDone;
}

int run(const CliOptions& options) {
  if (usesGdal(options)) return runThroughGdal(options);
  const auto started = std::chrono::steady_clock::now();
  PreviewStep preview(options);
  const std::string& input = options.Input;
  const std::string output = options.Output.empty() ? JobProposeOutput(input) : options.Output;
  if (const std::string refusal = JobCheckOutputName(output, input); !refusal.empty()) {
    printError(refusal + ": " + output);
    return exitError;
  }
  if (const int refused = preview.Check(input, output)) return refused;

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
  job.KeepZM = CliKeepsZM(options);
  if (shapefileHasMeasures(input) && !job.KeepZM)
    std::fprintf(stderr, "%s\n", CliZMDroppedNote(inputLayer->Name()).c_str());
  // A .prj or a field-name file alone is an output too: the run would replace it.
  if (GisFileSet(output).AnyMemberExists() && !options.Overwrite) {
    printError("plik wynikowy " + output + " już istnieje; użyj --overwrite, aby go zastąpić");
    return exitError;
  }
  // The report is refused before the run (over the input or the output,
  // taken without --overwrite, a format nothing writes) and written only
  // after it succeeded.
  std::unique_ptr<JobReport> report;
  const OgrModule* reportModule = nullptr;
  std::vector<std::string> reportGuard;
  if (!options.Report.empty()) {
    for (const std::string& path : {input, output}) {
      const GisFileSet set(path);
      reportGuard.push_back(path);
      for (GisSetMember member : GisSetMembers) reportGuard.push_back(set.Name(member));
    }
    if (!options.Preview.empty()) reportGuard.push_back(options.Preview);
    try {
      JobCheckReportPath(options.Report, options.Overwrite, reportGuard, {});
    } catch (const std::exception& e) {
      printError(std::string("--report: ") + e.what());
      return exitError;
    }
    const bool csv = JobReportIsCsv(options.Report);
    if (!csv) {
      std::string error;
      reportModule = OgrModule::Load(error);
      if (reportModule == nullptr ||
          reportModule->OutputDriver(options.Report, "", error).empty()) {
        printError("--report: " + error);
        return exitUsage;
      }
    }
    report = std::make_unique<JobReport>(!csv);
    job.Report = report.get();
  }

  if (const int refused = preview.MakeFile()) return refused;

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
      preview.Drop();
      EndByTermination();
    } catch (const std::exception& e) {
      // The job writes under the output's name only in its last save, which
      // replaces the files whole or not at all, and removes its staging
      // files itself: whatever stands under the output's name is whole.
      printError(e.what());
      return exitError;
    }
  }

  endIfTerminatedAfterSave(output, preview);
  if (const int failed = preview.Finish(input, output, "")) return failed;

  if (report) {
    try {
      if (reportModule == nullptr) {
        JobWriteReportFile(options.Report, JobReportCsv(*report), options.Overwrite);
      } else {
        const std::string prj = GisFileSet(input).Name(GisSetMember::Projection);
        const std::string projection =
            GisNameTaken(prj) ? GisReadSmallFile(prj, int64_t{1} << 20) : std::string();
        reportModule->WriteReport(options.Report, *report, options.Overwrite, projection,
                                  reportGuard);
      }
    } catch (const std::exception& e) {
      printError(std::string("--report: ") + e.what() + "; plik wynikowy " + output +
                 " został zapisany");
      return exitError;
    }
    result.ReportPath = options.Report;
    result.ReportRows = static_cast<int64_t>(report->Rows().size());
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
