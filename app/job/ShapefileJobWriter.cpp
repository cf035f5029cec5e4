#include "ShapefileJobWriter.h"

#include <utility>

#include "EGIS_Exception.h"
#include "GisFileSetLock.h"
#include "GisFileSystem.h"
#include "JobInputOverlap.h"
#include "JobReader.h"
#include "JobRun.h"
#include "SmoothingJob.h"
#include "SmoothingStopped.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_Viewer.h"

namespace curvista {

namespace {

// The input's .prj and .cpg travel with the output: its coordinates are the
// input's, so are their coordinate system and text encoding. A file of
// either kind is a few lines of text; anything larger is not one.
constexpr int64_t companionMaxBytes = int64_t{1} << 20;

// path without its extension ("x.shp" -> "x").
std::string withoutExtension(const std::string& path) {
  const size_t start = path.size() - JobFileNamePart(path).size();
  const size_t dot = path.find_last_of('.');
  return (dot == std::string::npos || dot < start) ? path : path.substr(0, dot);
}

}  // namespace

// What the writer holds until the run ends, released in reverse order: the
// output's lock (another run writing the same output at once would mix its
// files with ours, and share our staging names), the staging set (removed
// however the run ends, which also clears what a killed run left there),
// the output's link to the input's records (the input layer may be gone by
// the time the output is saved again), and a streamed save the run did not
// finish (its files go, the output's name keeps what it had).
class ShapefileJobWriter::Scopes {
 public:
  Scopes(const std::string& outputPath)
      : lock_(GisFileSet(GisAbsolutePath(outputPath))), staging_(GisFileSet::Staging(outputPath)) {
    staging_.RemoveAll();
  }
  ~Scopes() {
    if (output_) {
      output_->AbandonStreamedSave();
      output_->SetRecordSource(nullptr);
      output_->SetColumnNameSource(nullptr);
    }
    staging_.RemoveAll();
  }
  Scopes(const Scopes&) = delete;
  Scopes& operator=(const Scopes&) = delete;
  void Hold(TGIS_LayerSHP* output) { output_ = output; }

 private:
  GisFileSetLock lock_;
  GisFileSet staging_;
  TGIS_LayerSHP* output_ = nullptr;
};

ShapefileJobWriter::ShapefileJobWriter(TGIS_LayerSHP& input, std::string inputPath,
                                       std::string outputPath, TGIS_Viewer& viewer, Options options)
    : input_(input),
      inputPath_(std::move(inputPath)),
      outputPath_(std::move(outputPath)),
      viewer_(viewer),
      options_(options) {}

ShapefileJobWriter::~ShapefileJobWriter() = default;

void ShapefileJobWriter::Check(const std::vector<std::string>& inputFiles) {
  if (const auto refusal = JobOutputNameRefusal(outputPath_, inputPath_))
    throw EGIS_Exception(*refusal, {});
  // Writing the output while the input is read from the same files would
  // destroy the input: every name of the output's set, its backups and the
  // staging set (removed before the run) against every file of the input's.
  std::vector<std::string> written;
  std::vector<std::string> removed;
  const GisFileSet output(outputPath_);
  const GisFileSet staging = GisFileSet::Staging(outputPath_);
  for (GisSetMember member : GisSetMembers) {
    written.push_back(output.Name(member));
    removed.push_back(output.BackupName(member));
    removed.push_back(staging.Name(member));
    removed.push_back(staging.BackupName(member));
  }
  JobRefuseInputOverlap(written, removed, inputFiles);
  // The view refuses a second layer of this name; finding that out only
  // after the import would leave freshly written files behind.
  const std::string name = JobFileNamePart(outputPath_);
  if (viewer_.Get(name) != nullptr) throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYEREXIST, name);
}

void ShapefileJobWriter::Begin(JobHost& host, JobReader& reader) {
  kind_ = reader.Kind() == SmoothingKind::Lines ? ShapeType::Arc : ShapeType::Polygon;
  keepInMemory_ = host.KeepOutputInMemory();
  // Read before anything is written, so that a companion that cannot be
  // read (a FIFO, a device, too large) stops the run with no file touched.
  if (options_.CopyCompanionFiles) {
    const GisFileSet input(input_.Path());
    for (GisSetMember member : {GisSetMember::Projection, GisSetMember::CodePage}) {
      std::string source = input.Name(member);
      const std::string upper =
          withoutExtension(source) + (member == GisSetMember::Projection ? ".PRJ" : ".CPG");
      if (!GisNameTaken(source) && GisNameTaken(upper)) source = upper;
      Companion companion{member, std::nullopt};
      if (GisNameTaken(source)) companion.bytes = GisReadSmallFile(source, companionMaxBytes);
      companions_.push_back(std::move(companion));
    }
  }
  begun_ = true;
  scopes_ = std::make_unique<Scopes>(outputPath_);
  auto output = std::make_unique<TGIS_LayerSHP>();
  output->SetName(JobFileNamePart(outputPath_));
  output->SetPath(JobStagingPath(outputPath_));
  // The input's text goes out as its bytes, so its code page goes with it.
  output->SetTableCodePage(input_.TableCodePage());
  // Kept attributes: the input's columns exactly as they are, from the
  // staging save on, and each record's bytes in the last save.
  if (options_.KeepAttributes) output->SetRecordSource(&input_);
  // The input's column names, as its table stores them.
  output->SetColumnNameSource(&input_);
  // Writes the staging files at once with the input's fields and no shape:
  // the procedures would delete every imported one again, and for a
  // multi-million-vertex layer writing, copying and deleting them costs a
  // good part of the job. The filter gives an empty result the type of the
  // job's shapes: a line job's output is a PolyLine layer whatever its count.
  {
    TGIS_LayerVector structure;
    structure.ImportStructure(input_);
    output->ImportLayer(&structure, input_.Extent(), kind_, "", false);
  }
  written_ = true;
  output->SaveAll();
  output_ = output.get();
  scopes_->Hold(output_);
  try {
    viewer_.Add(std::move(output));
  } catch (...) {
    scopes_->Hold(nullptr);
    output_ = nullptr;
    throw;
  }
}

TGIS_LayerVector& ShapefileJobWriter::Layer() {
  return *output_;
}

// The output's files are written as the shapes come, under the names the
// last save renames (the staging set holds none of them), companions
// included.
void ShapefileJobWriter::startStream() {
  for (const Companion& companion : companions_)
    output_->SetCompanionFile(companion.member, companion.bytes);
  output_->BeginStreamedSave(outputPath_, keepInMemory_);
}

void ShapefileJobWriter::Put(int32_t uid, const TGIS_Shape* shape, bool keepPlace) {
  int32_t outputUid = 0;
  if (shape != nullptr) {
    outputUid = shape->Uid();
  } else if (options_.KeepAttributes && keepPlace) {
    // A record that gave no shape stays as a Null record with its row, so
    // that a join by record order still pairs the output with the input.
    outputUid = output_->AddShape(GisNullShape(kind_))->Uid();
  } else {
    return;
  }
  // The kept values are the input record's bytes, copied when the output
  // is saved: no conversion to a value and back.
  if (options_.KeepAttributes) output_->SetRecordOrigin(outputUid, uid);
  // Written at once, while the next shapes are smoothed.
  if (!output_->Streaming()) startStream();
  output_->StreamShape(outputUid);
}

void ShapefileJobWriter::Commit(JobHost&) {
  // The only write under the output's name, through the layer's own
  // replacement, companions included: the previous output stays whole until
  // the renames. An input without shapes adds none, yet its output must
  // still be written.
  if (output_->Streaming()) {
    output_->FinishStreamedSave();
  } else {
    output_->SetPath(outputPath_);
    for (const Companion& companion : companions_)
      output_->SetCompanionFile(companion.member, companion.bytes);
    output_->SetModified(true);
    output_->SaveAll();
  }
  // A write the view stopped returns normally with the files untouched
  // (its companions too); no success may follow it.
  if (output_->ImportInterrupted()) throw SmoothingStopped();
  viewer_.Update();
  viewer_.FullExtentZoom();
  JobDeleteBackups(outputPath_);
}

}  // namespace curvista
