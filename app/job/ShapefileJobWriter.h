#pragma once
// A job's output in our own shapefile storage: a new layer shown in the
// host's view (which owns it), its files streamed as the shapes come under
// the names the last save renames, and put in place of the output's set in
// that one save (lock, journal, backups, renames). Kept attribute values
// are the input record's bytes, copied as they are.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GisFileSet.h"
#include "GisTypes.h"
#include "JobWriter.h"

namespace curvista {

class GisFileSetLock;
class TGIS_LayerSHP;
class TGIS_Viewer;

class ShapefileJobWriter final : public JobWriter {
 public:
  struct Options {
    // Copy each input shape's attribute values to its smoothed shape; a
    // record without geometry stays as a Null record with its row.
    bool KeepAttributes = false;
    // Write the input's .prj and .cpg with the output, in the same
    // replacement (and remove stale ones of the output's name).
    bool CopyCompanionFiles = true;
  };

  // `input` gives the output its columns (and, kept, each record's bytes);
  // `inputPath`: the name the user gave it.
  ShapefileJobWriter(TGIS_LayerSHP& input, std::string inputPath, std::string outputPath,
                     TGIS_Viewer& viewer, Options options);
  ~ShapefileJobWriter() override;

  // The output's name (".shp" exactly, not the input's), that the view
  // shows no layer of its name, and the overlap rule over every name of the
  // output's set, its backups and the staging set.
  void Check(const std::vector<std::string>& inputFiles) override;
  // Reads the companions, takes the lock, writes the staging files with the
  // input's fields and no shape, and adds the output layer to the view.
  void Begin(JobHost& host, JobReader& reader) override;
  TGIS_LayerVector& Layer() override;
  void Put(int32_t uid, const TGIS_Shape* shape, bool keepPlace) override;
  void Commit(JobHost& host) override;

  // The output layer once Begin made it (the view owns it once added).
  TGIS_LayerSHP* Output() const { return output_; }
  // True once Begin has read the companions and goes on to the output.
  bool Begun() const { return begun_; }
  // True once Begin began writing files (the staging set first); a failure
  // before that touched none.
  bool Written() const { return written_; }

 private:
  struct Companion {
    GisSetMember member;
    std::optional<std::string> bytes;  // none: the output has no such file either
  };
  class Scopes;

  void startStream();

  TGIS_LayerSHP& input_;
  std::string inputPath_;
  std::string outputPath_;
  TGIS_Viewer& viewer_;
  Options options_;
  ShapeType kind_ = ShapeType::Unknown;
  bool keepInMemory_ = true;
  bool begun_ = false;
  bool written_ = false;
  std::vector<Companion> companions_;
  TGIS_LayerSHP* output_ = nullptr;
  // The lock, the staging set and the output's scopes, released in the
  // reverse order of their making however the run ends.
  std::unique_ptr<Scopes> scopes_;
};

}  // namespace curvista
