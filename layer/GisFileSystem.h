#pragma once
// File names and file operations of the storage: companion names, temporary
// and backup names, rename without replacing, and a guard that deletes a
// temporary file unless it was handed over. Owns nothing beyond the guard's
// file.

#include <string>
#include <vector>

namespace curvista {

// Extension from the last "." of the file-name part (after the last "/") to
// the end, dot included; empty when the file name has no ".".
std::string GisExtractFileExt(const std::string& name);
// The name with its extension replaced by ext (ext carries its dot).
std::string GisChangeFileExt(const std::string& name, const std::string& ext);
// name + "~tmp": where a file is written before it takes its final name.
std::string GisTempFileName(const std::string& name);
// x.shp -> x.~shp, x.shp.fld -> x.shp.~fld; a name without extension gets ".~".
std::string GisBackupFileName(const std::string& name);

// The files named base + ext with the extension in any letter case, in the
// folder of base ("dir/roads" + ".dbf" finds dir/roads.dbf, dir/roads.DBF,
// dir/roads.Dbf), sorted; directories do not count. Empty when none.
std::vector<std::string> GisFindCompanions(const std::string& base, const std::string& ext);

std::string GisAbsolutePath(const std::string& path);
bool GisFileExists(const std::string& path);
// True when the file is gone afterwards (also when it never existed).
bool GisDeleteFile(const std::string& path);
// Renames without ever replacing an existing target. Returns 0 or the errno
// of the failure (EEXIST when the target exists).
int GisRenameFile(const std::string& from, const std::string& to);
// Case-insensitive comparison of two paths (ASCII letters).
bool GisSamePath(const std::string& a, const std::string& b);

// Deletes its file when destroyed, unless Release() handed it over.
class GisTempFileGuard {
 public:
  explicit GisTempFileGuard(std::string path = {}) : path_(std::move(path)) {}
  ~GisTempFileGuard();
  GisTempFileGuard(const GisTempFileGuard&) = delete;
  GisTempFileGuard& operator=(const GisTempFileGuard&) = delete;

  void Reset(std::string path);
  void Release() { path_.clear(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace curvista
