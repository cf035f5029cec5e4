#pragma once
// The source of a smoothing job, whatever stores it: our own shapefile
// storage, or GDAL inside the lazily loaded module. The job (JobRun.h) asks
// the same of every source, in the same order; a reader holds nothing of
// the job's and borrows what it reads from.

#include <cstdint>
#include <string>
#include <vector>

#include "PrepareSmoothingOutput.h"

namespace curvista {

class JobHost;
class TGIS_LayerVector;
class TGIS_Shape;

// What the job learns of one input record once the procedures finished it.
struct JobRecord {
  int64_t Vertices = 0;    // of its line or polygon as read
  bool Read = false;       // the source holds this record
  bool Elsewhere = false;  // a record of another kind, left out with a note
};

class JobReader {
 public:
  virtual ~JobReader() = default;
  JobReader() = default;
  JobReader(const JobReader&) = delete;
  JobReader& operator=(const JobReader&) = delete;

  // Lines or polygons; throws EGIS_Exception (the layer cannot be smoothed)
  // for anything else.
  virtual SmoothingKind Kind() = 0;
  // Every file the source is read from, for the rule that the output is not
  // the input (JobInputOverlap.h).
  virtual std::vector<std::string> Files() = 0;
  // Called once before anything is written: what has to be read ahead of
  // the smoothing (the records' checks and figures; the whole layer when
  // `whole`, for the procedures that need every shape at once). A damaged
  // source is refused here, with no file of the output made. Warnings go
  // to the host.
  virtual void Prepare(JobHost& host, bool whole) = 0;
  // The layer the procedures read, record n as uid n.
  virtual TGIS_LayerVector& Layer() = 0;
  // Record `uid`, finished by the procedures; asked once per uid in rising
  // order, gaps included.
  virtual JobRecord Finished(int32_t uid) = 0;
  // For the run's report, asked for few records only, after Finished: the
  // id the user knows record `uid` by (a shapefile's record number), and
  // its shape as read (null when it has none or cannot give it again).
  virtual int64_t FeatureId(int32_t uid) { return uid; }
  virtual const TGIS_Shape* InputShape(int32_t uid);
  // After the procedures: a source read to its end is checked to hold no
  // record beyond those smoothed (not when the run stopped at the vertex
  // limit), and the notes on what was read go to the host.
  virtual void End(JobHost& host, bool stoppedAtLimit) = 0;
};

}  // namespace curvista
