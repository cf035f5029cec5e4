#include "GisFileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace curvista {

namespace {

// Where the extension's "." is, or npos. Only the file-name part counts: a
// "." in a folder name ("dir.v2/layer") is no extension, and cutting there
// would name a file in the parent folder.
size_t extensionDot(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return std::string::npos;
  }
  return dot;
}

}  // namespace

std::string GisExtractFileExt(const std::string& name) {
  const size_t dot = extensionDot(name);
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string GisChangeFileExt(const std::string& name, const std::string& ext) {
  const size_t dot = extensionDot(name);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

std::string GisTempFileName(const std::string& name) {
  return name + "~tmp";
}

std::string GisBackupFileName(const std::string& name) {
  const std::string ext = GisExtractFileExt(name);
  if (ext.empty()) return name + ".~";
  return GisChangeFileExt(name, ".~" + ext.substr(1));
}

std::vector<std::string> GisFindCompanions(const std::string& base, const std::string& ext) {
  std::vector<std::string> found;
  const size_t slash = base.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : base.substr(0, slash);
  const std::string prefix = slash == std::string::npos ? base : base.substr(slash + 1);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "/" : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + ext.size() || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    if (!GisSamePath(name.substr(prefix.size()), ext)) continue;
    const std::string path = base.substr(0, base.size() - prefix.size()) + name;
    if (GisFileExists(path)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());  // the folder's order is arbitrary
  return found;
}

std::string GisAbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return abs.lexically_normal().string();
}

bool GisFileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool GisDeleteFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  return errno == ENOENT;
}

int GisRenameFile(const std::string& from, const std::string& to) {
  // A plain rename would silently replace a file that could not be moved to
  // its backup; refusing keeps that file intact.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  if (err != EINVAL && err != ENOSYS) return err;
  // File systems without the no-replace flag: check, then rename.
  if (::access(to.c_str(), F_OK) == 0) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

bool GisSamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

GisTempFileGuard::~GisTempFileGuard() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

void GisTempFileGuard::Reset(std::string path) {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_ = std::move(path);
}

}  // namespace curvista
