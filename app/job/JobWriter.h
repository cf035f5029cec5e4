#pragma once
// The output of a smoothing job, whatever writes it: our own shapefile
// storage, or GDAL inside the lazily loaded module (whose shapefile output
// still gets its shapes from our own writer). The job (JobRun.h) calls it in
// the same order on every path; only Commit writes under the output's name,
// so a failed or stopped run leaves a previous output as it was.

#include <cstdint>
#include <string>
#include <vector>

namespace curvista {

class JobHost;
class JobReader;
class TGIS_LayerVector;
class TGIS_Shape;

class JobWriter {
 public:
  virtual ~JobWriter() = default;
  JobWriter() = default;
  JobWriter(const JobWriter&) = delete;
  JobWriter& operator=(const JobWriter&) = delete;

  // Everything about the output that can be found before the source is
  // read: its name, its folder, its format, and that no file it writes,
  // moves or removes is one of `inputFiles` (JobRefuseInputOverlap).
  // Throws, having touched nothing of the user's.
  virtual void Check(const std::vector<std::string>& inputFiles) = 0;
  // After the reader's Prepare: takes the output's lock, clears what killed
  // runs left and makes the staging output the shapes are written into.
  virtual void Begin(JobHost& host, JobReader& reader) = 0;
  // The layer the procedures add the output's shapes to.
  virtual TGIS_LayerVector& Layer() = 0;
  // The shape the procedures made of input record `uid` (owned by Layer()),
  // or null when it gave none (no points, or only rings that bound
  // nothing); `keepPlace`: the source holds the record and it is of the
  // layer's kind, so a writer that keeps attribute values keeps it as a
  // record without geometry. Called once per uid in rising order; each
  // shape is written at once.
  virtual void Put(int32_t uid, const TGIS_Shape* shape, bool keepPlace) = 0;
  // The one write under the output's name: the staged output replaces the
  // previous one whole. Throws SmoothingStopped for a save the host
  // stopped, leaving the previous output as it was.
  virtual void Commit(JobHost& host) = 0;
};

}  // namespace curvista
