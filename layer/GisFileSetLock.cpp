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
};

// flock belongs to an open file: a second open in this process would be
// refused like another process, so the locks held here are shared by path.
std::mutex heldMutex;
std::map<std::string, Held>& heldLocks() {
  static std::map<std::string, Held> held;
  return held;
}

[[noreturn]] void fail(const std::string& path, int err, const std::string& detail) {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEMAPPING, path, 0,
                       detail + " (errno " + std::to_string(err) + ")");
}

int lockFile(const std::string& path) {
  // Another process may remove the file between our open and our lock (it
  // removes it before it lets go): then the lock is on a file no longer at
  // the name, and the name is opened again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      fail(path, err, std::strerror(err));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      fail(path, EINVAL, "not a regular file, it cannot lock the layer's files");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EINTR) continue;
      if (err == EWOULDBLOCK)
        fail(path, err, "another run is writing this layer's files; try again when it is done");
      fail(path, err, std::strerror(err));
    }
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
      return fd;
    ::close(fd);
  }
  fail(path, EAGAIN, "the lock file keeps being replaced");
}

}  // namespace

GisFileSetLock::GisFileSetLock(const GisFileSet& set) : path_(GisAbsolutePath(set.LockName())) {
  std::lock_guard<std::mutex> guard(heldMutex);
  Held& held = heldLocks()[path_];
  if (held.count == 0) {
    try {
      held.fd = lockFile(path_);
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
  ::unlink(path_.c_str());
  ::close(it->second.fd);
  heldLocks().erase(it);
}

}  // namespace curvista
