/*
 * Runs one shapefile smoothing job from the fields of a job object and holds the text rules for
 * its file names. SetInput derives the output name and layer kind from the input. Run then builds
 * a reader and a writer over that same borrowed layer, passes both to RunJob, and takes the output
 * layer and the written flag back from the writer on success and on failure.
 */
#include "SmoothingJob.h"

#include <optional>

#include "EGIS_Exception.h"
#include "GisFileSet.h"
#include "ShapefileJobReader.h"
#include "ShapefileJobWriter.h"
#include "TGIS_LayerSHP.h"

namespace curvista {

namespace {

// Index of the first character after the last separator, so "C:\a.b\x" gives 7. A path ending in a
// separator gives its own length, an empty name.
size_t fileNameStart(std::string_view path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

// Why a chosen output name is refused (bad extension: not exactly ".shp";
// or equal to the input path), if it is.
std::optional<GisMessage> JobOutputNameRefusal(std::string_view outputPath,
                                               std::string_view inputPath) {
  const size_t start = fileNameStart(outputPath);
  const size_t dot = outputPath.find_last_of('.');
  // In "a.b/x" the last dot (1) lies before the name (4), so the extension is empty and the name
  // is refused.
  const std::string_view ext =
      (dot == std::string_view::npos || dot < start) ? std::string_view() : outputPath.substr(dot);
  if (ext != ".shp") return GisMessage::GIS_RS_ERR_BADEXTENSION;
  // Compares text only; the writer's Check goes on to compare the names of both file sets.
  if (outputPath == inputPath) return GisMessage::GIS_RS_ERR_SAMENAME;
  return std::nullopt;
}

std::string JobStagingPath(std::string_view outputPath) {
  return GisFileSet::Staging(std::string(outputPath)).MainName();
}

void SmoothingJob::SetInput(const std::string& inputPath, TGIS_LayerSHP* inputLayer) {
  InputPath = inputPath;
  InputLayer = inputLayer;
  OutputBase = JobOutputBase(inputPath);
  OutputPath = OutputBase + "_.shp";
  // A null layer is accepted here and refused later by Run.
  LayerKind = inputLayer ? JobLayerKind(inputLayer->DefaultShapeType()) : KindNone;
}

SmoothingJobResult SmoothingJob::Run(SmoothingJobHost& host) {
  // Cleared first, so a run refused below doesn't report the previous run's files.
  outputWritten_ = false;
  // Every refusal and failure leaves as EGIS_Exception with its key.
  if (!InputLayer) throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOEXIST, InputPath);
  ShapefileJobReader reader(*InputLayer, InputPath, LayerKind);
  ShapefileJobWriter writer(*InputLayer, InputPath, OutputPath, host.Viewer(),
                            {KeepAttributes, CopyCompanionFiles});
  SmoothingSettings settings;
  settings.Degree = SmoothingDegree;
  settings.KeepMeasures = KeepZM;
  settings.RepairPolygons = !ExactOutput;
  settings.ReadBack = ViaText ? ReadBackPath::Text : ReadBackPath::Direct;
  settings.Threads = Threads;
  settings.Coverage = Coverage;
  settings.MeasureDeviation = MeasureDeviation;
  settings.MaxDeviation = DeviationBound;
  try {
    // The writer's destructor removes the staging set and releases the lock, so its state is
    // copied out before returning.
    const SmoothingJobResult result = RunJob(reader, writer, settings, host, Report);
    OutputLayer = writer.Output();
    outputWritten_ = writer.Written();
    return result;
  } catch (...) {
    // A refusal before the output was begun keeps the job's last output.
    if (writer.Begun()) OutputLayer = writer.Output();
    // Can be true while OutputLayer is null: the staging files are written before the view may
    // refuse the layer.
    outputWritten_ = writer.Written();
    throw;
  }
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

// SetInput builds the same name itself, so a change to the suffix belongs in both.
std::string JobProposeOutput(std::string_view inputPath) {
  return JobOutputBase(inputPath) + "_.shp";
}

std::string JobCheckOutputName(std::string_view outputPath, std::string_view inputPath) {
  const auto refusal = JobOutputNameRefusal(outputPath, inputPath);
  return refusal ? std::string(GisMessageText(*refusal)) : std::string();
}

// A job of KindNone still reaches the reader, whose Kind() throws for it.
int JobLayerKind(ShapeType defaultShapeType) {
  if (defaultShapeType == ShapeType::Arc) return SmoothingJob::KindLines;
  if (defaultShapeType == ShapeType::Polygon) return SmoothingJob::KindPolygons;
  return SmoothingJob::KindNone;
}

void JobDeleteBackups(std::string_view outputPath) {
  GisFileSet{std::string(outputPath)}.RemoveBackups();
}

}  // namespace curvista
