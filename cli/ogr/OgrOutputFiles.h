#pragma once
// The files a run through GDAL writes, from the folder GDAL writes them into
// to their place under the output's name. GDAL names the files of its
// output itself (a shapefile set, a GeoPackage's sidecars, an extension in
// another case than asked), so what it wrote is known only from the
// folder's entries: they are compared with the input's files, mapped to the
// members of the output's set and put in place through the set's one
// replacement (lock, journal, backups, renames, recovery). Owns the staging
// folder and what is left in it.

#include <string>
#include <vector>

#include "GisFileSet.h"

namespace curvista {

// A folder of this run's own beside the output, made new (mkdtemp), where
// the output is written before it is moved into place. Removed with what
// is left in it however the run ends.
class OgrStagingFolder {
 public:
  explicit OgrStagingFolder(const std::string& output);
  ~OgrStagingFolder();
  OgrStagingFolder(const OgrStagingFolder&) = delete;
  OgrStagingFolder& operator=(const OgrStagingFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The names GDAL wrote, sorted.
  std::vector<std::string> Entries() const;
  // Deletes what GDAL wrote (files and folders), keeping the folder.
  void Clear() const;

  // The message as the user should read it: a path inside a staging folder
  // (GDAL names the files it was given) becomes the path of the same name
  // beside the output, the only one the user knows.
  static std::string ShownToUser(const std::string& message);

  // Deletes the staging folders that killed runs left beside the output;
  // only for the holder of the output's lock.
  static void RemoveLeftovers(const std::string& output);

 private:
  std::string path_;
};

// The member of the output's set a file of the staging folder becomes:
// the main file, and for a shapefile its sidecars by extension in any case.
// Throws, naming the file, for anything else: a format that writes files
// the set does not know cannot be replaced as one.
GisSetMember OgrMemberOfEntry(const std::string& entry, const GisFileSet& output, bool shapefile);

// What the staging folder's files become, checked: each is a file the
// output's set knows, and no name the replacement writes or moves (the
// files as GDAL named them, the members, their backups) is one of the
// input's files (JobRefuseInputOverlap). Throws, touching nothing, when one
// is. Called on the trial output before anything is read, and on the
// output itself before anything is moved.
void OgrCheckStagedFiles(const OgrStagingFolder& staging, const GisFileSet& output, bool shapefile,
                         const std::vector<std::string>& inputFiles);

// Puts the staging folder's files in place of the output's set in one
// replacement, after OgrCheckStagedFiles: every member not written (an old
// .cpg beside a new table) is removed in the same step.
void OgrReplaceOutput(const OgrStagingFolder& staging, const GisFileSet& output, bool shapefile,
                      const std::vector<std::string>& inputFiles);

}  // namespace curvista
