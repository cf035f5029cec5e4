#pragma once
// One smoothing job from an open input layer to the saved output files, and
// the job state the window keeps between its commands. The job does not own
// the input layer (the caller or its view does); the output layer it creates
// is handed to the host's view, which owns it from then on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "EGIS_Exception.h"
#include "GisMessages.h"
#include "GisTypes.h"
#include "JobResult.h"
#include "JobRun.h"
#include "SmoothingHost.h"
#include "TGIS_LayerVector.h"

namespace curvista {

class JobReport;
class TGIS_LayerSHP;
class TGIS_Viewer;

// What the shapefile job needs of whoever drives it besides the one job's
// host: the view the output is shown in.
class SmoothingJobHost : public JobHost {
 public:
  using JobHost::JobHost;

  // The view the output layer joins; it owns the layer afterwards.
  virtual TGIS_Viewer& Viewer() = 0;
};

class SmoothingJob {
 public:
  // 0 = not recognised, 1 = lines, 2 = polygons.
  static constexpr int KindNone = 0;
  static constexpr int KindLines = 1;
  static constexpr int KindPolygons = 2;

  std::string InputPath;
  TGIS_LayerSHP* InputLayer = nullptr;  // not owned
  std::string OutputBase;
  std::string OutputPath;
  TGIS_LayerSHP* OutputLayer = nullptr;  // owned by the host's view after a run
  int LayerKind = KindNone;
  int SmoothingDegree = 2;

  // Extensions beyond what the window shows; the window keeps the defaults.
  // Copy each input shape's attribute values to its smoothed shape.
  bool KeepAttributes = false;
  // Smooth the Z and M of a PolyLineZ/PolygonZ/...M input with the weights
  // of X and Y and write an output of the same type; without it the output
  // is 2D.
  bool KeepZM = false;
  // Write the input's .prj and .cpg with the output, in the same replacement
  // (and remove stale ones of the output's name): the coordinates are the
  // input's, so is their coordinate system and text encoding.
  bool CopyCompanionFiles = true;
  // Threads smoothing the shapes, the calling one included. 1 smooths on
  // the calling thread without a pool; every count gives the same output
  // bytes.
  int Threads = 1;
  // Neighbouring polygons keep their shared boundaries, each smoothed once
  // for both; lines keep their junctions, each stretch between them
  // smoothed once for every line along it. Off, the output is the
  // independent smoothing of every ring or line.
  bool Coverage = false;
  // Measure how far each result moved from its input; the summary gives the
  // largest distance.
  bool MeasureDeviation = false;
  // Above 0: no output part or ring lies further than this from its input
  // (layer units); stretches that would are smoothed with fewer passes. The
  // summary then gives the largest deviation too.
  double DeviationBound = 0.0;
  // Keep the smoothing's raw output bit for bit, without mending the
  // polygons it makes invalid (the window always mends them).
  bool ExactOutput = false;
  // Smooth through the geometry text written and read back, the reference
  // path: slower, the same output bytes.
  bool ViaText = false;
  // Gets a row for every input record mended or left out (not owned; null:
  // no report). The job only fills it: writing it is the caller's.
  JobReport* Report = nullptr;

  // Sets InputPath, OutputBase and OutputPath (the proposal) and LayerKind
  // from the open input layer.
  void SetInput(const std::string& inputPath, TGIS_LayerSHP* inputLayer);

  // Creates the output layer, writes its staging files (JobStagingPath)
  // with the input's fields, shows it in the host's view, smooths every
  // shape, saves the output under OutputPath and removes the staging files
  // and the backups the saves left. Only that last save writes under the
  // output's name, so a failed or interrupted run leaves a previous output
  // as it was; the staging files are removed however the run ends. Throws
  // SmoothingStopped when the user stopped that save or asked to
  // stop before it, EGIS_Exception on every other refusal or failure (what
  // the host's own calls throw passes through); the host's timer is
  // switched off again in every case. Refuses, before anything is
  // written: no input layer, a kind other than lines or polygons, an output
  // or staging path that names the input's files, an output whose layer
  // name the view already shows (0080), an input .prj or .cpg that is not
  // a small regular file (0030), and an output another run is writing
  // (0030 naming the output's lock file, which the run holds throughout).
  SmoothingJobResult Run(SmoothingJobHost& host);

  // True once the last Run began writing files (the staging set first); a
  // failure before that touched none.
  bool OutputWritten() const { return outputWritten_; }

 private:
  bool outputWritten_ = false;
};

// The window's and the command line's end message.
inline constexpr const char* JobDoneMessage = GisMessageText(GisMessage::GIS_RS_MSG_SMOOTHINGDONE);
// The message of a run the user stopped.
inline constexpr const char* JobInterruptedMessage =
    GisMessageText(GisMessage::GIS_RS_ERR_JOBINTERRUPTED);
// Refusals of an output name.
inline constexpr const char* JobBadExtensionMessage =
    GisMessageText(GisMessage::GIS_RS_ERR_BADEXTENSION);
inline constexpr const char* JobSameNameMessage = GisMessageText(GisMessage::GIS_RS_ERR_SAMENAME);

// The text after the last "/", "\" or ":" (extension included).
std::string JobFileNamePart(std::string_view path);
// The input up to, not including, its last "." (in the file-name part; a
// path without one is taken whole).
std::string JobOutputBase(std::string_view inputPath);
// JobOutputBase(input) + "_.shp".
std::string JobProposeOutput(std::string_view inputPath);
// Checks a chosen output name: the empty string when it is acceptable,
// else the message to show (bad extension: not exactly ".shp"; or equal to
// the input path).
std::string JobCheckOutputName(std::string_view outputPath, std::string_view inputPath);
// The same refusal as its message key, if the name is refused.
std::optional<GisMessage> JobOutputNameRefusal(std::string_view outputPath,
                                               std::string_view inputPath);
// 1 for Arc, 2 for Polygon, 0 otherwise.
int JobLayerKind(ShapeType defaultShapeType);
// Where a job writes its output until the last save: the output without its
// extension + "~job", this process's six unique characters and ".shp"
// (with .shx, .dbf, .shp.fld), a name no file of the user's has.
std::string JobStagingPath(std::string_view outputPath);
// Deletes the backups the output's saves left (x.~shp, x.~shx, x.~dbf,
// x.shp.~fld, x.~prj, x.~cpg, each followed by six unique characters);
// files of those names without the characters may be the user's and stay.
// For the holder of the output's lock.
void JobDeleteBackups(std::string_view outputPath);

}  // namespace curvista
