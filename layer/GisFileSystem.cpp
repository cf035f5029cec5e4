/*
 * Wraps POSIX file calls and path-text helpers for code that builds files under new names and then
 * moves them into place. Failures travel two ways: the calls that create or open a file for the
 * caller throw through failOpen with errno's text as detail, while renaming and syncing return the
 * errno, 0 meaning success. Descriptors go through openRetrying, and each is closed here or passes
 * to the caller, directly or inside a GisNewFile. Unique names all come from uniqueChars, whose
 * alphabet and length GisIsUniqueName checks against.
 */
#include "GisFileSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "EGIS_Exception.h"

namespace curvista {

namespace {

constexpr char kUniqueChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Shared by the code that makes names and the test that recognises them; with another length,
// files left under the old one would no longer be recognised.
constexpr size_t kUniqueLength = 6;

std::string systemErrorText(int err) {
  return std::string(std::strerror(err)) + " (errno " + std::to_string(err) + ")";
}

// Takes the errno as a value because a close() made before the throw could overwrite it; callers
// save it first.
[[noreturn]] void failOpen(const std::string& path, int err) {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEMAPPING, path, 0, systemErrorText(err));
}

const char* fileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Where the extension's "." is, or npos. Only the file-name part counts: a
// "." in a folder name ("dir.v2/layer") is no extension, and cutting there
// would name a file in the parent folder.
size_t extensionDot(const std::string& name) {
  // For "dir.v2/layer" the dot is at 3 and the slash at 6, so the dot belongs to the folder and
  // the result is npos.
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return std::string::npos;
  }
  return dot;
}

// The mode counts only when O_CREAT is among the flags, and the process's umask then narrows it.
// errno is still that of the failed open on return.
int openRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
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

std::string GisBackupFileName(const std::string& name) {
  const std::string ext = GisExtractFileExt(name);
  if (ext.empty()) return name + ".~";
  return GisChangeFileExt(name, ".~" + ext.substr(1));
}

// Lists the folder because a case-sensitive file system cannot be asked for a name in any letter
// case. The base must match exactly; only the extension is compared loosely. A folder that cannot
// be read ends the loop without an error, leaving what was found so far.
std::vector<std::string> GisFindCompanions(const std::string& base, const std::string& ext) {
  std::vector<std::string> found;
  const size_t slash = base.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : base.substr(0, slash);
  const std::string prefix = slash == std::string::npos ? base : base.substr(slash + 1);
  std::error_code ec;
  // A base such as "/roads" leaves an empty folder text, which stands for the root.
  for (std::filesystem::directory_iterator it(folder.empty() ? "/" : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + ext.size() || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    if (!GisSamePath(name.substr(prefix.size()), ext)) continue;
    // Keeps the folder as the caller wrote it: for "dir/roads" the first 9 - 5 = 4 characters,
    // "dir/", are put before the name found, and a bare "roads" gets no "./".
    const std::string path = base.substr(0, base.size() - prefix.size()) + name;
    if (GisFileExists(path)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());  // the folder's order is arbitrary
  return found;
}

std::string GisFileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GisFolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Works on the text alone: ".." is folded away without resolving links, and the path need not
// exist. If the current folder cannot be determined, the path comes back unchanged.
std::string GisAbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return abs.lexically_normal().string();
}

bool GisFileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a dangling link counts as absent here, while the lstat in GisNameTaken
  // sees it.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool GisNameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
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
  // These two codes mean the flag is unsupported; any other failure, EEXIST included, is final and
  // goes to the caller.
  if (err != EINVAL && err != ENOSYS) return err;
  // File systems without the no-replace flag: check, then rename.
  if (GisNameTaken(to)) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

namespace {

// Takes over fd and closes it on success and failure alike; the fsync error is kept aside before
// close can change errno.
int syncDescriptor(int fd) {
  int err = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    err = errno;
    break;
  }
  ::close(fd);
  return err;
}

}  // namespace

int GisSyncFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO at this name from hanging the open before the type check below can
  // refuse it.
  const int fd = openRetrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
  return syncDescriptor(fd);
}

// Syncing a file does not by itself secure its name, so a creation, rename or deletion needs this
// call on the folder as well.
int GisSyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = openRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  return syncDescriptor(fd);
}

bool GisSamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

GisNewFile::~GisNewFile() {
  if (fd_ >= 0) ::close(fd_);
}

GisNewFile::GisNewFile(GisNewFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // Leaves the source without a descriptor, so that its destructor does not close the one now
  // owned here.
  other.fd_ = -1;
}

GisNewFile& GisNewFile::operator=(GisNewFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

int GisNewFile::Take() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

GisNewFile GisCreateNewFile(const std::string& path) {
  const int fd = openRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) failOpen(path, errno);
  return GisNewFile(fd, path);
}

namespace {

std::string uniqueChars(uint64_t attempt) {
  unsigned char random[kUniqueLength] = {};
  // attempt matters only in this fallback; normally the kernel's random bytes decide the name
  // alone.
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness the names still differ per process
    // and attempt; O_EXCL keeps a clash from doing harm either way.
    const uint64_t mix = static_cast<uint64_t>(::getpid()) * 2654435761u + attempt * 40503u;
    for (size_t i = 0; i < kUniqueLength; ++i)
      random[i] = static_cast<unsigned char>(mix >> (8 * i));
  }
  std::string chars;
  // The size less one leaves out the closing NUL, giving 62 characters: byte 200 becomes 200 % 62
  // = 14, the letter "O".
  for (unsigned char r : random) chars += kUniqueChars[r % (sizeof kUniqueChars - 1)];
  return chars;
}

}  // namespace

std::string GisUniqueName(const std::string& prefix) {
  static std::atomic<uint64_t> calls{0};
  // Counting starts at 1, which leaves 0 to GisProcessUniqueChars.
  return prefix + uniqueChars(++calls);
}

const std::string& GisProcessUniqueChars() {
  static const std::string chars = uniqueChars(0);
  return chars;
}

GisNewFile GisCreateUniqueFile(const std::string& prefix) {
  int err = EEXIST;
  // Only a taken name is worth another try; any other error, such as a missing folder, ends the
  // loop at once.
  for (uint64_t attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    std::string path = prefix + uniqueChars(attempt);
    const int fd = openRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return GisNewFile(fd, std::move(path));
    err = errno;
  }
  failOpen(prefix, err);
}

bool GisIsUniqueName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  // strchr also finds the string's closing NUL, hence the separate test for it. A match proves the
  // shape only: a name ending in "backup" passes too.
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (std::strchr(kUniqueChars, name[i]) == nullptr || name[i] == '\0') return false;
  return true;
}

// Follows links, unlike GisSyncFile. The returned descriptor is the caller's to close.
int GisOpenRegularFile(const std::string& path) {
  const int fd = openRetrying(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) failOpen(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    failOpen(path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // A directory opens read-only without complaint on this platform; a FIFO
    // would wait for a writer and a device never ends.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEMAPPING, path, 0,
                         S_ISDIR(st.st_mode)
                             ? systemErrorText(err)
                             : std::string(fileKind(st.st_mode)) + ", only a regular file is read");
  }
  // Reads of a regular file never block; the flag only guarded the open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string GisReadSmallFile(const std::string& path, int64_t maxBytes) {
  const int fd = GisOpenRegularFile(path);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      failOpen(path, err);
    }
    if (n == 0) break;
    // Checked before appending, so bytes never exceeds the limit. With maxBytes 5000, reads of
    // 4096 and 904 pass, while 4096 and 905 make 5001 and are refused.
    if (static_cast<int64_t>(bytes.size()) + n > maxBytes) {
      ::close(fd);
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEMAPPING, path, 0,
                           "longer than " + std::to_string(maxBytes) + " bytes");
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void GisReportFileSizeLimitAsError() {
  ::signal(SIGXFSZ, SIG_IGN);
}

GisTempFileGuard::~GisTempFileGuard() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

// Deletes the file guarded so far before taking the new path, so passing the path already held
// deletes that file.
void GisTempFileGuard::Reset(std::string path) {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_ = std::move(path);
}

}  // namespace curvista
