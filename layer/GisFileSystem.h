#pragma once
// File names and file operations of the storage: companion names, rename
// without replacing, files created new and exclusive (also under a unique
// name), regular files opened for reading without blocking, and a guard that
// deletes a temporary file unless it was handed over. Owns nothing beyond
// the guard's file and the descriptor of a GisNewFile.

#include <cstdint>
#include <string>
#include <vector>

namespace curvista {

// Extension from the last "." of the file-name part (after the last "/") to
// the end, dot included; empty when the file name has no ".".
std::string GisExtractFileExt(const std::string& name);
// The name with its extension replaced by ext (ext carries its dot).
std::string GisChangeFileExt(const std::string& name, const std::string& ext);
// x.shp -> x.~shp, x.shp.fld -> x.shp.~fld; a name without extension gets ".~".
std::string GisBackupFileName(const std::string& name);

// The files named base + ext with the extension in any letter case, in the
// folder of base ("dir/roads" + ".dbf" finds dir/roads.dbf, dir/roads.DBF,
// dir/roads.Dbf), sorted; directories do not count. Empty when none.
std::vector<std::string> GisFindCompanions(const std::string& base, const std::string& ext);

// The text after the last "/" (the whole path without one).
std::string GisFileNamePart(const std::string& path);
// The text before the last "/": "." for a path without one, "/" for a file
// in the root.
std::string GisFolderPart(const std::string& path);
std::string GisAbsolutePath(const std::string& path);
// A regular file (or a link to one) stands at path.
bool GisFileExists(const std::string& path);
// Anything stands at path: a file, a directory, a link (dangling too).
bool GisNameTaken(const std::string& path);
// True when the file is gone afterwards (also when it never existed).
bool GisDeleteFile(const std::string& path);
// Renames without ever replacing an existing target. Returns 0 or the errno
// of the failure (EEXIST when the target exists).
int GisRenameFile(const std::string& from, const std::string& to);
// Flushes a regular file's bytes to the disk (fsync), so that they survive
// a power cut; the file is opened read-only, never through a link. Returns
// 0 or the errno of the failure.
int GisSyncFile(const std::string& path);
// Flushes the folder holding `path` (its entries: created, renamed and
// deleted names) to the disk. Returns 0 or the errno of the failure.
int GisSyncFolderOf(const std::string& path);
// Case-insensitive comparison of two paths (ASCII letters).
bool GisSamePath(const std::string& a, const std::string& b);

// A file this process has just created: its descriptor and its name. Closes
// the descriptor when destroyed unless Take() handed it over; the file
// itself stays (a GisTempFileGuard deletes it).
class GisNewFile {
 public:
  GisNewFile() = default;
  GisNewFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~GisNewFile();
  GisNewFile(GisNewFile&& other) noexcept;
  GisNewFile& operator=(GisNewFile&& other) noexcept;
  GisNewFile(const GisNewFile&) = delete;
  GisNewFile& operator=(const GisNewFile&) = delete;

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  // The descriptor, now the caller's to close.
  int Take();

 private:
  int fd_ = -1;
  std::string path_;
};

// Creates path as a new file for reading and writing (O_CREAT|O_EXCL|
// O_NOFOLLOW): a name already taken, a dangling link included, fails with
// EEXIST instead of being written through. Throws "0030 Error during mapping
// file" naming path on failure.
GisNewFile GisCreateNewFile(const std::string& path);
// Creates a new file named prefix + six random letters and digits, as
// mkstemp does, trying other names while they are taken. Throws 0030 naming
// the prefix on failure.
GisNewFile GisCreateUniqueFile(const std::string& prefix);
// True when name is prefix + six characters of the kind GisCreateUniqueFile
// appends.
bool GisIsUniqueName(const std::string& name, const std::string& prefix);
// prefix + six such characters, fresh each call; the name is not created
// (a rename that never replaces takes it, and fails if it was taken).
std::string GisUniqueName(const std::string& prefix);
// Six characters of that kind drawn once for this process: names made with
// them are this process's own and differ from another process's.
const std::string& GisProcessUniqueChars();

// Opens an existing file read-only. A FIFO or a device would block or never
// end: the file is opened without blocking and anything but a regular file
// is refused. Throws 0030 naming path, with the cause as detail.
int GisOpenRegularFile(const std::string& path);
// The bytes of a small regular file (a .prj, a .cpg): refused with 0030 when
// it is not a regular file or longer than maxBytes.
std::string GisReadSmallFile(const std::string& path, int64_t maxBytes);

// Makes a write beyond the file-size limit (ulimit -f) fail with EFBIG, so
// that it is reported like a full disk and the temporary files are removed;
// the signal the system sends by default would end the process in the
// middle of the write and leave them. Each program calls it first thing in
// main; a program started with the signal ignored keeps it so.
void GisReportFileSizeLimitAsError();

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
