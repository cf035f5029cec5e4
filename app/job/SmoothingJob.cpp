#include "SmoothingJob.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "EGIS_Exception.h"
#include "GisFileSet.h"
#include "GisFileSetLock.h"
#include "GisFileSystem.h"
#include "JobInputOverlap.h"
#include "SmoothedText.h"
#include "SmoothingStopped.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_Viewer.h"
#include "linie.h"
#include "poligony.h"

namespace curvista {

namespace fs = std::filesystem;

namespace {

size_t fileNameStart(std::string_view path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

const char* shapeTypeName(ShapeType type) {
  switch (type) {
    case ShapeType::Point:
      return "point";
    case ShapeType::MultiPoint:
      return "multipoint";
    case ShapeType::Arc:
      return "polyline";
    case ShapeType::Polygon:
      return "polygon";
    default:
      return "shape of unknown type";
  }
}

// The job's own work after each input shape (figures, kept attributes, the
// streamed write of the record), hung on the procedures' ShapeFinished.
class JobShapeBookkeeping {
 public:
  JobShapeBookkeeping(SmoothingJob& job, SmoothingJobResult& result) : job_(job), result_(result) {}

  // Vertex count of every input shape by uid, read in one pass. A shape of
  // another kind than the layer's is refused here, before anything is
  // written: a file holds shapes of one type, and smoothing a line as a
  // ring (or a point as a line) would hand the user geometry that was never
  // in the input.
  void CountInputVertices() {
    TGIS_LayerVector& input = *job_.InputLayer;
    const ShapeType kind =
        job_.LayerKind == SmoothingJob::KindLines ? ShapeType::Arc : ShapeType::Polygon;
    inputVertices_.assign(static_cast<size_t>(std::max(input.GetLastUid(), 0)) + 1, 0);
    input.MoveFirst(GisWholeWorld(), {}, ShapeType::Unknown, false);
    for (; !input.Eof(); input.MoveNext()) {
      const TGIS_Shape* shape = input.CurrentShape();
      if (!shape || shape->Uid() < 1) continue;
      if (shape->Type() != kind)
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, input.Path(), 0,
                             "record " + std::to_string(shape->Uid()) + " is a " +
                                 shapeTypeName(shape->Type()) + " in a layer of " +
                                 shapeTypeName(kind) + "s");
      const auto uid = static_cast<size_t>(shape->Uid());
      if (uid >= inputVertices_.size()) inputVertices_.resize(uid + 1, 0);
      inputVertices_[uid] = shape->GetNumPoints();
    }
    // The pass may have found more records than counted before it (an index
    // that disagrees with the main file is dropped while reading).
    const auto last = static_cast<size_t>(std::max(input.GetLastUid(), 0));
    if (last + 1 > inputVertices_.size()) inputVertices_.resize(last + 1, 0);
  }

  // Starts the output's streamed save; called before the first shape is
  // written (none: the output is saved whole at the end).
  void StreamOutput(std::function<void()> start) { startStream_ = std::move(start); }

  void ShapeFinished(int32_t uid, const TGIS_Shape* output, const PolygonRepairResult& repair) {
    result_.RingsRepaired += repair.RingsRepaired;
    result_.LinesRepaired += repair.LinesRepaired;
    result_.InvalidInputPolygons += repair.InputInvalid ? 1 : 0;
    result_.UnrepairedPolygons += repair.Unrepaired ? 1 : 0;
    result_.RingsDropped += repair.RingsDropped;
    // The pooled procedures read ahead of the shape they add, so the input's
    // current shape is not this uid; reading it again would cost a record
    // read per shape, and a scan of the whole file per shape for an input
    // without index. The figures come from one pass before the run, the
    // kept values from the input's table directly.
    ++result_.ShapesRead;
    if (uid >= 1 && static_cast<size_t>(uid) < inputVertices_.size())
      result_.VerticesIn += inputVertices_[static_cast<size_t>(uid)];
    // Counted by what the procedures made of the record, not by its point
    // count: a polygon whose rings are all too short to smooth, or a record
    // whose points no part holds, gives no shape either.
    if (output == nullptr) {
      ++result_.ShapesSkippedEmpty;
      // With the attributes kept, a record that had no geometry stays as a
      // Null record with its row, so that a join by record order still
      // pairs the output with the input. A shape the smoothing made nothing
      // of is left out, as the other formats' writer does.
      if (job_.KeepAttributes && inputHadNoPoints(uid)) {
        const ShapeType kind =
            job_.LayerKind == SmoothingJob::KindLines ? ShapeType::Arc : ShapeType::Polygon;
        write(job_.OutputLayer->AddShape(GisNullShape(kind))->Uid(), uid);
      }
      return;
    }
    ++result_.ShapesWritten;
    result_.VerticesOut += output->GetNumPoints();
    write(output->Uid(), uid);
  }

 private:
  bool inputHadNoPoints(int32_t uid) const {
    return uid >= 1 && static_cast<size_t>(uid) < inputVertices_.size() &&
           inputVertices_[static_cast<size_t>(uid)] == 0;
  }

  void write(int32_t outputUid, int32_t uid) {
    // The kept values are the input record's bytes, copied when the output
    // is saved: no conversion to a value and back.
    if (job_.KeepAttributes) job_.OutputLayer->SetRecordOrigin(outputUid, uid);
    // Written at once, while the next shapes are smoothed.
    if (!job_.OutputLayer->Streaming() && startStream_) startStream_();
    job_.OutputLayer->StreamShape(outputUid);
  }

  std::function<void()> startStream_;
  std::vector<int32_t> inputVertices_;
  SmoothingJob& job_;
  SmoothingJobResult& result_;
};

// Switches the caller's timer off however the procedures end, so that a
// failed job does not leave the caption blinking.
class TimerScope {
 public:
  explicit TimerScope(SmoothingJobHost& host) : host_(host) { host_.TimerOn(); }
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
  SmoothingJobHost& host_;
  bool on_ = true;
};

// The output copies kept records from the input only during the run: the
// input layer may be gone by the time the output is saved again.
class RecordSourceScope {
 public:
  explicit RecordSourceScope(TGIS_LayerSHP*& output) : output_(output) {}
  ~RecordSourceScope() {
    if (!output_) return;
    output_->SetRecordSource(nullptr);
    output_->SetColumnNameSource(nullptr);
  }
  RecordSourceScope(const RecordSourceScope&) = delete;
  RecordSourceScope& operator=(const RecordSourceScope&) = delete;

 private:
  TGIS_LayerSHP*& output_;
};

// path without its extension ("x.shp" -> "x").
std::string withoutExtension(const std::string& path) {
  const size_t start = fileNameStart(path);
  const size_t dot = path.find_last_of('.');
  return (dot == std::string::npos || dot < start) ? path : path.substr(0, dot);
}

// The input's .prj and .cpg travel with the output: its coordinates are the
// input's, so are their coordinate system and text encoding. A file of
// either kind is a few lines of text; anything larger is not one.
constexpr int64_t companionMaxBytes = int64_t{1} << 20;

struct Companion {
  GisSetMember member;
  std::optional<std::string> bytes;  // none: the output has no such file either
};

// Read before anything is written, so that a companion that cannot be read
// (a FIFO, a device, too large) stops the run with no file touched.
std::vector<Companion> readCompanions(const std::string& inputPath) {
  const GisFileSet input(inputPath);
  std::vector<Companion> companions;
  for (GisSetMember member : {GisSetMember::Projection, GisSetMember::CodePage}) {
    std::string source = input.Name(member);
    const std::string upper =
        withoutExtension(source) + (member == GisSetMember::Projection ? ".PRJ" : ".CPG");
    if (!GisNameTaken(source) && GisNameTaken(upper)) source = upper;
    Companion companion{member, std::nullopt};
    if (GisNameTaken(source)) companion.bytes = GisReadSmallFile(source, companionMaxBytes);
    companions.push_back(std::move(companion));
  }
  return companions;
}

// Drops a streamed save the run did not finish: its files go, the output's
// name keeps what it had.
class StreamedSaveScope {
 public:
  explicit StreamedSaveScope(TGIS_LayerSHP*& output) : output_(output) {}
  ~StreamedSaveScope() {
    if (output_) output_->AbandonStreamedSave();
  }
  StreamedSaveScope(const StreamedSaveScope&) = delete;
  StreamedSaveScope& operator=(const StreamedSaveScope&) = delete;

 private:
  TGIS_LayerSHP*& output_;
};

// Removes the staging set however the run ends: a failed or interrupted job
// leaves the previous output and nothing of its own beside it.
class StagingScope {
 public:
  explicit StagingScope(GisFileSet set) : set_(std::move(set)) { set_.RemoveAll(); }
  ~StagingScope() { set_.RemoveAll(); }
  StagingScope(const StagingScope&) = delete;
  StagingScope& operator=(const StagingScope&) = delete;

 private:
  GisFileSet set_;
};

// Why a chosen output name is refused (bad extension: not exactly ".shp";
// or equal to the input path), if it is.
std::optional<GisMessage> outputNameRefusal(std::string_view outputPath,
                                            std::string_view inputPath) {
  const size_t start = fileNameStart(outputPath);
  const size_t dot = outputPath.find_last_of('.');
  const std::string_view ext =
      (dot == std::string_view::npos || dot < start) ? std::string_view() : outputPath.substr(dot);
  if (ext != ".shp") return GisMessage::GIS_RS_ERR_BADEXTENSION;
  if (outputPath == inputPath) return GisMessage::GIS_RS_ERR_SAMENAME;
  return std::nullopt;
}

}  // namespace

std::string JobStagingPath(std::string_view outputPath) {
  return GisFileSet::Staging(std::string(outputPath)).MainName();
}

void SmoothingJob::SetInput(const std::string& inputPath, TGIS_LayerSHP* inputLayer) {
  InputPath = inputPath;
  InputLayer = inputLayer;
  OutputBase = JobOutputBase(inputPath);
  OutputPath = OutputBase + "_.shp";
  LayerKind = inputLayer ? JobLayerKind(inputLayer->DefaultShapeType()) : KindNone;
}

SmoothingJobResult SmoothingJob::Run(SmoothingJobHost& host) {
  outputWritten_ = false;
  // Every refusal and failure leaves as EGIS_Exception with its key.
  if (!InputLayer) throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOEXIST, InputPath);
  if (LayerKind != KindLines && LayerKind != KindPolygons)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, InputLayer->Name());
  CheckSmoothingDegree(SmoothingDegree);
  if (const auto refusal = outputNameRefusal(OutputPath, InputPath))
    throw EGIS_Exception(*refusal, {});
  // Writing the output while the input is read from the same files would
  // destroy the input: every name of the output's set, its backups and the
  // staging set (removed before the run) against every file of the input's.
  {
    std::vector<std::string> written;
    std::vector<std::string> removed;
    const GisFileSet output(OutputPath);
    const GisFileSet staging = GisFileSet::Staging(OutputPath);
    for (GisSetMember member : GisSetMembers) {
      written.push_back(output.Name(member));
      removed.push_back(output.BackupName(member));
      removed.push_back(staging.Name(member));
      removed.push_back(staging.BackupName(member));
    }
    std::vector<std::string> inputFiles = {InputPath, InputLayer->Path(), InputLayer->IndexPath(),
                                           InputLayer->TablePath(), InputLayer->FieldNamePath()};
    const GisFileSet input(InputLayer->Path());
    for (GisSetMember member : GisSetMembers) inputFiles.push_back(input.Name(member));
    JobRefuseInputOverlap(written, removed, inputFiles);
  }

  TGIS_Viewer& viewer = host.Viewer();
  const std::string name = JobFileNamePart(OutputPath);
  // The view refuses a second layer of this name; finding that out only
  // after the import would leave freshly written files behind.
  if (viewer.Get(name) != nullptr) throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYEREXIST, name);

  SmoothingJobResult result;
  JobShapeBookkeeping procedures(*this, result);
  // One pass over every input record before anything is written: a damaged
  // input is refused with no file of the output created.
  procedures.CountInputVertices();
  // How the input was read, when the user should know (an index that
  // disagreed with the main file and was not used).
  for (const std::string& warning : InputLayer->Warnings())
    host.ShowMessage("Ostrzeżenie: " + warning);
  const std::vector<Companion> companions =
      CopyCompanionFiles ? readCompanions(InputLayer->Path()) : std::vector<Companion>{};
  OutputLayer = nullptr;
  // Another run writing the same output at once would mix its files with
  // ours (and share our staging names): it is refused while we hold this.
  const GisFileSetLock outputLock{GisFileSet(GisAbsolutePath(OutputPath))};
  // Also clears what a killed run left there.
  StagingScope staging(GisFileSet::Staging(OutputPath));
  auto output = std::make_unique<TGIS_LayerSHP>();
  output->SetName(name);
  output->SetPath(JobStagingPath(OutputPath));
  // The input's text goes out as its bytes, so its code page goes with it.
  output->SetTableCodePage(InputLayer->TableCodePage());
  // Kept attributes: the input's columns exactly as they are, from the
  // staging save on, and each record's bytes in the last save.
  if (KeepAttributes) output->SetRecordSource(InputLayer);
  // The input's column names, as its table stores them.
  output->SetColumnNameSource(InputLayer);
  // Writes the staging files at once with the input's fields and no shape:
  // the procedures would delete every imported one again, and for a
  // multi-million-vertex layer writing, copying and deleting them costs a
  // good part of the job. The filter gives an empty result the type of the
  // job's shapes: a line job's output is a PolyLine layer whatever its count.
  {
    TGIS_LayerVector structure;
    structure.ImportStructure(*InputLayer);
    const ShapeType kind = LayerKind == KindLines ? ShapeType::Arc : ShapeType::Polygon;
    output->ImportLayer(&structure, InputLayer->Extent(), kind, "", false);
  }
  outputWritten_ = true;
  output->SaveAll();
  OutputLayer = output.get();
  RecordSourceScope recordSource(OutputLayer);
  StreamedSaveScope streamedSave(OutputLayer);
  // The output's files are written as the shapes come, under the names the
  // last save renames (the staging set holds none of them), companions
  // included.
  procedures.StreamOutput([this, &companions, &host] {
    for (const Companion& companion : companions)
      OutputLayer->SetCompanionFile(companion.member, companion.bytes);
    OutputLayer->BeginStreamedSave(OutputPath, host.KeepOutputInMemory());
  });
  try {
    viewer.Add(std::move(output));
  } catch (...) {
    OutputLayer = nullptr;
    throw;
  }

  {
    TimerScope timer(host);
    SmoothingSettings settings;
    settings.Degree = SmoothingDegree;
    settings.KeepMeasures = KeepZM;
    settings.RepairPolygons = !ExactOutput;
    settings.ReadBack = ViaText ? ReadBackPath::Text : ReadBackPath::Direct;
    settings.Threads = Threads;
    settings.Coverage = Coverage;
    settings.MeasureDeviation = MeasureDeviation;
    const ShapeFinished finished = [&procedures](int32_t uid, const TGIS_Shape* shape,
                                                 const PolygonRepairResult& repair) {
      procedures.ShapeFinished(uid, shape, repair);
    };
    const SmoothingResult smoothed =
        LayerKind == KindPolygons ? poligony(*InputLayer, *OutputLayer, settings, host, finished)
                                  : linie(*InputLayer, *OutputLayer, settings, host, finished);
    if (Coverage)
      (LayerKind == KindPolygons ? result.BoundaryCrossings : result.LineCrossings) =
          static_cast<int64_t>(smoothed.BoundaryCrossings);
    result.StoppedAtLimit = smoothed.StoppedAtLimit();
    if (MeasureDeviation) result.MaxDeviation = smoothed.MaxDeviation;
    timer.Off();
  }

  // The only write under the output's name, through the layer's own
  // replacement, companions included: the previous output stays whole until
  // the renames. An input without shapes adds none, yet its output must
  // still be written.
  if (host.StopRequested()) throw SmoothingStopped();
  if (OutputLayer->Streaming()) {
    OutputLayer->FinishStreamedSave();
  } else {
    OutputLayer->SetPath(OutputPath);
    for (const Companion& companion : companions)
      OutputLayer->SetCompanionFile(companion.member, companion.bytes);
    OutputLayer->SetModified(true);
    OutputLayer->SaveAll();
  }
  // A write the view stopped returns normally with the files untouched
  // (its companions too); no success may follow it.
  if (OutputLayer->ImportInterrupted()) throw SmoothingStopped();
  viewer.Update();
  viewer.FullExtentZoom();
  JobDeleteBackups(OutputPath);
  return result;
}

std::string JobFileNamePart(std::string_view path) {
  return std::string(path.substr(fileNameStart(path)));
}

std::string JobOutputBase(std::string_view inputPath) {
  const size_t start = fileNameStart(inputPath);
  const size_t dot = inputPath.find_last_of('.');
  // A "." in a folder name is not an extension: cutting there would put the
  // output into the parent folder under the folder's name.
  if (dot == std::string_view::npos || dot < start) return std::string(inputPath);
  return std::string(inputPath.substr(0, dot));
}

std::string JobProposeOutput(std::string_view inputPath) {
  return JobOutputBase(inputPath) + "_.shp";
}

std::string JobCheckOutputName(std::string_view outputPath, std::string_view inputPath) {
  const auto refusal = outputNameRefusal(outputPath, inputPath);
  return refusal ? std::string(GisMessageText(*refusal)) : std::string();
}

int JobLayerKind(ShapeType defaultShapeType) {
  if (defaultShapeType == ShapeType::Arc) return SmoothingJob::KindLines;
  if (defaultShapeType == ShapeType::Polygon) return SmoothingJob::KindPolygons;
  return SmoothingJob::KindNone;
}

void JobDeleteBackups(std::string_view outputPath) {
  GisFileSet{std::string(outputPath)}.RemoveBackups();
}

}  // namespace curvista
