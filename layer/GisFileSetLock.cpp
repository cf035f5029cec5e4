#include "GisFileSetLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "EGIS_Exception.h"
#include "GisFileSystem.h"

namespace curvista {

namespace {

struct Held {
  int fd = -1;
  int count = 0;
  bool ours = false;  // the lock file is one of ours: removed when let go
};

// What a lock file of ours holds: a file of the lock's name without it may
// be the user's, and is used as the lock but never removed.
constexpr char kLockMark[] = "curvista lock\n";
constexpr size_t kLockMarkSize = sizeof kLockMark - 1;

// flock belongs to an open file: a second open in this process would be
// refused like another process, so the locks held here are shared by path.
std::mutex heldMutex;
std::map<std::string, Held>& heldLocks() {
  static std::map<std::string, Held> held;
  return held;
}

// The cause of a lock file that cannot be made, in the user's words: the
// folder is what the user can change, the lock file is ours.
std::string causeText(int err, const std::string& lockPath) {
  const size_t slash = lockPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : lockPath.substr(0, slash + 1);
  switch (err) {
    case EACCES:
      return "brak uprawnień do zapisu w folderze " + folder;
    case EPERM:
      return "folder " + folder + " nie pozwala na zmiany (jest zablokowany)";
    case EROFS:
      return "folder " + folder + " leży w systemie plików tylko do odczytu";
    case ENOSPC:
      return "brak miejsca na dysku w folderze " + folder;
    case EDQUOT:
      return "wyczerpany przydział miejsca na dysku w folderze " + folder;
    case ENOENT:
      return "folder " + folder + " nie istnieje";
    case ENOTDIR:
      return "ścieżka " + folder + " nie prowadzi do folderu";
    case EISDIR:
      return "w miejscu pliku blokady " + lockPath + " stoi folder";
    case ELOOP:
      return "w miejscu pliku blokady " + lockPath + " stoi dowiązanie symboliczne";
    default:
      return std::string(std::strerror(err)) + " (errno " + std::to_string(err) + ")";
  }
}

// Refusals name the user's output, not our lock file; the cause says why
// and where.
[[noreturn]] void failNotWritable(const std::string& mainName, int err,
                                  const std::string& lockPath) {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_OUTPUTNOTWRITABLE, mainName, 0,
                       causeText(err, lockPath));
}

// Locks the file standing at `path`; false when none stands there.
bool lockStanding(const std::string& path, const std::string& mainName, Held& held) {
  // Only read: a lock needs no more, and a file of the user's is never
  // written.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == EINTR) return false;
    failNotWritable(mainName, err, path);
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_OUTPUTNOTWRITABLE, mainName, 0,
                         "w miejscu pliku blokady " + path + " stoi coś innego niż zwykły plik");
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EINTR) return false;
    if (err == EWOULDBLOCK) throw EGIS_Exception(GisMessage::GIS_RS_ERR_OUTPUTBUSY, mainName);
    failNotWritable(mainName, err, path);
  }
  // Its holder removes it before it lets go: a lock on a file no longer at
  // the name is no lock, and the name is tried again.
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    ::close(fd);
    return false;
  }
  // A file a killed run left holds the mark; the user's own does not.
  char bytes[kLockMarkSize + 1] = {};
  held.fd = fd;
  held.ours = ::pread(fd, bytes, sizeof bytes, 0) == static_cast<ssize_t>(kLockMarkSize) &&
              std::memcmp(bytes, kLockMark, kLockMarkSize) == 0;
  return true;
}

Held lockFile(const GisFileSet& set, const std::string& path, const std::string& mainName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    Held held;
    if (lockStanding(path, mainName, held)) return held;
    // None there: a new one, marked and locked before it takes the name, so
    // that whoever finds it there finds it ours and held.
    const std::string temp = GisUniqueName(GisAbsolutePath(set.LockTempPrefix()));
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      if (err == EEXIST || err == EINTR) continue;
      failNotWritable(mainName, err, path);
    }
    int err = 0;
    if (::pwrite(fd, kLockMark, kLockMarkSize, 0) != static_cast<ssize_t>(kLockMarkSize) ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0)
      err = errno;
    if (err == 0) err = GisRenameFile(temp, path);
    if (err == 0) {
      held.fd = fd;
      held.ours = true;
      return held;
    }
    if (err != ENOENT) ::unlink(temp.c_str());
    ::close(fd);
    // EEXIST: another run's lock took the name first. ENOENT: our new file
    // is gone from its name, removed by a run that took the lock meanwhile
    // and cleared what looked like a killed run's leftover. Either way the
    // name is tried again, and shows who holds it now; a folder that is
    // really gone fails the next attempt's create.
    if (err != EEXIST && err != ENOENT) failNotWritable(mainName, err, path);
  }
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_OUTPUTNOTWRITABLE, mainName, 0,
                       "plik blokady " + path + " wciąż jest podmieniany");
}

}  // namespace

GisFileSetLock::GisFileSetLock(const GisFileSet& set) : path_(GisAbsolutePath(set.LockName())) {
  std::lock_guard<std::mutex> guard(heldMutex);
  Held& held = heldLocks()[path_];
  if (held.count == 0) {
    try {
      held = lockFile(set, path_, GisAbsolutePath(set.MainName()));
    } catch (...) {
      heldLocks().erase(path_);
      throw;
    }
  }
  ++held.count;
}

GisFileSetLock::~GisFileSetLock() {
  std::lock_guard<std::mutex> guard(heldMutex);
  auto it = heldLocks().find(path_);
  if (it == heldLocks().end() || --it->second.count > 0) return;
  // Removed while still locked: a process that opened the file meanwhile
  // then sees its lock is on a file gone from the name and opens it anew.
  if (it->second.ours) ::unlink(path_.c_str());
  ::close(it->second.fd);
  heldLocks().erase(it);
}

}  // namespace curvista
