#include "OgrJob.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "GisFileSet.h"
#include "JobReport.h"
#include "JobResult.h"
#include "JobRun.h"
#include "OgrJobReader.h"
#include "OgrJobWriter.h"
#include "OgrReportWriter.h"
#include "OgrRules.h"
#include "SmoothingStopped.h"

namespace curvista {

namespace {

// The procedures' host: a progress line, the request to stop (SIGTERM,
// or the window's Esc), and the window's events when they are due.
class OgrProcedureHost final : public JobHost {
 public:
  explicit OgrProcedureHost(OgrJobHost& job) : JobHost(&job.AttentionFlag()), job_(job) {}

  void ProcessMessages() override {
    job_.Serve();
    if (job_.StopFlag().load(std::memory_order_relaxed)) throw SmoothingStopped();
  }
  void ShowMessage(const std::string& text) override {
    job_.ProgressFinish();
    std::fprintf(stderr, "curvista-cli: %s\n", text.c_str());
  }
  void GaugeSetup(int min, int max, int position) override {
    total_ = max - min;
    done_ = position - min;
    job_.ProgressStart("Wygładzanie", total_, 0.0, 1.0);
  }
  void GaugeAdvance() override { job_.ProgressUpdate(++done_, total_); }
  void TimerOff() override { job_.ProgressFinish(); }
  // Nothing draws the output before it is saved.
  bool KeepOutputInMemory() const override { return false; }
  bool StopRequested() override { return job_.StopFlag().load(std::memory_order_relaxed); }

 private:
  OgrJobHost& job_;
  int64_t total_ = 0;
  int64_t done_ = 0;
};

}  // namespace

std::string OgrOutputDriver(const std::string& output, const std::string& driver,
                            std::string& error) {
  GDALAllRegister();
  auto writes = [](GDALDriver* d) {
    return d != nullptr && d->GetMetadataItem(GDAL_DCAP_VECTOR) != nullptr &&
           d->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr;
  };
  if (!driver.empty()) {
    GDALDriver* named = GetGDALDriverManager()->GetDriverByName(driver.c_str());
    if (writes(named)) return named->GetDescription();
    error = "nieznany sterownik zapisu warstw wektorowych: " + driver;
    return {};
  }
  const std::string ext = OgrLowered(OgrExtensionOf(output));
  if (!ext.empty()) {
    GDALDriverManager* manager = GetGDALDriverManager();
    for (int i = 0; i < manager->GetDriverCount(); ++i) {
      GDALDriver* candidate = manager->GetDriver(i);
      if (!writes(candidate)) continue;
      const char* list = candidate->GetMetadataItem(GDAL_DMD_EXTENSIONS);
      if (list == nullptr) list = candidate->GetMetadataItem(GDAL_DMD_EXTENSION);
      if (list == nullptr) continue;
      const std::string padded = " " + OgrLowered(list) + " ";
      if (padded.find(" " + ext.substr(1) + " ") != std::string::npos)
        return candidate->GetDescription();
    }
  }
  error = "nie można ustalić formatu pliku wynikowego " + output + "; podaj go opcją -of STEROWNIK";
  return {};
}

OgrJobResult RunOgrJob(const OgrJobRequest& request, OgrJobHost& jobHost) {
  GDALAllRegister();
  std::string error;
  const std::string driverName = OgrOutputDriver(request.Output, request.Driver, error);
  if (driverName.empty()) throw std::runtime_error(error);
  OgrRefuseOutputName(request, driverName);
  // The same job as a shapefile's, over GDAL's reader and writer.
  OgrJobReader reader(request);
  // The report is refused before anything is written: over the input or
  // the output, taken without --overwrite, or in a format nothing writes.
  std::optional<JobReport> report;
  std::vector<std::string> guard;
  if (!request.Report.empty()) {
    guard = reader.Files();
    guard.push_back(request.Output);
    const GisFileSet outputSet(request.Output);
    for (GisSetMember member : GisSetMembers) guard.push_back(outputSet.Name(member));
    try {
      JobCheckReportPath(request.Report, request.Overwrite, guard, {});
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("--report: ") + e.what());
    }
    const bool csv = JobReportIsCsv(request.Report);
    if (!csv && OgrOutputDriver(request.Report, "", error).empty())
      throw std::runtime_error("--report: " + error);
    reader.KeepInputShapes();
    report.emplace(!csv);
  }
  OgrJobWriter writer(request, driverName, reader, jobHost);
  OgrProcedureHost host(jobHost);
  SmoothingSettings settings;
  settings.Degree = request.Degree;
  settings.RepairPolygons = !request.Exact;
  settings.ReadBack = request.ViaText ? ReadBackPath::Text : ReadBackPath::Direct;
  settings.Threads = request.Threads;
  settings.MeasureDeviation = request.MeasureDeviation;
  settings.Coverage = request.Coverage;
  // A coverage smooths the Z and M of its shared arcs itself; elsewhere the
  // writer smooths them shape by shape.
  settings.KeepMeasures = request.KeepZM && request.Coverage;
  settings.MaxDeviation = request.MaxDeviation;
  SmoothingJobResult result = RunJob(reader, writer, settings, host, report ? &*report : nullptr);
  // Only a run that succeeded has a report: a failed or stopped one left
  // the previous output, and the rows would describe nothing on the disk.
  if (report) {
    try {
      if (JobReportIsCsv(request.Report))
        JobWriteReportFile(request.Report, JobReportCsv(*report), request.Overwrite);
      else
        WriteOgrReport(request.Report, report->Rows(), report->Polygons(),
                       reader.SourceLayer().GetSpatialRef(), request.Overwrite, guard);
    } catch (const std::exception& e) {
      throw std::runtime_error("--report: " + std::string(e.what()) + "; plik wynikowy " +
                               request.Output + " został zapisany");
    }
    result.ReportPath = request.Report;
    result.ReportRows = static_cast<int64_t>(report->Rows().size());
  }
  return result;
}

}  // namespace curvista
