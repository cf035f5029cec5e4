#pragma once
// The one way the tests run another program: fork and exec with stdin from
// /dev/null and stdout and stderr captured, optionally under a file-size
// limit, as another user, killed after a delay, or signalled at a line it
// writes to stderr. Header-only; results are
// owned by the caller.

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace curvista::testing {

// Quotes a word for /bin/sh.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ChildOptions {
  // RLIMIT_FSIZE for the child (bytes); 0 = none. SIGXFSZ is ignored so a
  // write past the limit fails with EFBIG like a full disk would.
  uint64_t fileSizeLimit = 0;
  // Run the child as this uid/gid (root tests drop to "nobody").
  std::optional<uid_t> uid;
  // Kill the child with SIGKILL after this long; nullopt = let it finish.
  std::optional<std::chrono::microseconds> killAfter;
  // Called with each line the child writes to stderr, as it comes (stderr
  // then goes through a pipe); the first time it returns true the child is
  // sent `signalOnLine`. Not together with killAfter.
  std::function<bool(const std::string& line)> signalWhen;
  int signalOnLine = SIGTERM;
};

struct ChildResult {
  bool killed = false;  // ended by our SIGKILL after killAfter
  int exitCode = -1;    // when it exited on its own; -1 otherwise
  int signal = 0;       // the signal that ended it; 0 when it exited
  std::string out;      // its stdout
  std::string err;      // its stderr, or why it could not be run
};

namespace childprocess {

// An unnamed temp file the child writes its output to: unlinked at once,
// so nothing is left behind whatever happens to the test.
class Capture {
 public:
  Capture() {
    std::string name = (std::filesystem::temp_directory_path() / "curvista-run-XXXXXX").string();
    fd_ = ::mkstemp(name.data());
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  ~Capture() {
    if (fd_ >= 0) ::close(fd_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  int fd() const { return fd_; }
  std::string contents() const {
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(fd_, buffer, sizeof buffer, at)) > 0; at += n)
      bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
  }

 private:
  int fd_ = -1;
};

inline std::string failure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Waits for the child until the deadline; false when the deadline passed
// first. The wait is on the child's pidfd, so it ends the moment the child
// does and a kill lands when it is asked for.
inline bool waitUntil(int pidfd, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(nanos / 1000000000),
                           static_cast<long>(nanos % 1000000000)};
    pollfd watch{pidfd, POLLIN, 0};
    const int ready = ::ppoll(&watch, 1, &timeout, nullptr);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Reads the child's stderr from the pipe until the child closes it, line by
// line, and signals the child at the first line the options pick.
inline std::string readLines(int fd, pid_t pid, const ChildOptions& options) {
  std::string all;
  size_t lineStart = 0;
  bool sent = false;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    all.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = all.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
      if (!sent && options.signalWhen(all.substr(lineStart, end - lineStart))) {
        ::kill(pid, options.signalOnLine);
        sent = true;
      }
    }
  }
  return all;
}

}  // namespace childprocess

// Runs `args` (argv[0] is the program's path, not looked up in PATH).
inline ChildResult RunChild(const std::vector<std::string>& args,
                            const ChildOptions& options = {}) {
  ChildResult result;
  const childprocess::Capture out, err;
  if (args.empty() || out.fd() < 0 || err.fd() < 0) {
    result.err = args.empty() ? "no program to run" : childprocess::failure("capture file");
    return result;
  }
  if (options.signalWhen && options.killAfter) {
    result.err = "signalWhen and killAfter together are not supported";
    return result;
  }
  int errPipe[2] = {-1, -1};
  if (options.signalWhen && ::pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = childprocess::failure("pipe");
    return result;
  }
  const int errTarget = options.signalWhen ? errPipe[1] : err.fd();
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(out.fd(), 1) < 0 ||
        ::dup2(errTarget, 2) < 0)
      ::_exit(127);
    for (int fd : {devNull, out.fd(), err.fd()})
      if (fd > 2) ::close(fd);
    if (options.fileSizeLimit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.uid) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(*options.uid) != 0 ||
          ::setuid(*options.uid) != 0)
        ::_exit(125);
    }
    ::execv(argv[0], argv.data());
    ::_exit(124);
  }
  if (pid < 0) {
    result.err = childprocess::failure("fork");
    for (int fd : errPipe)
      if (fd >= 0) ::close(fd);
    return result;
  }
  int status = 0;
  if (options.signalWhen) {
    ::close(errPipe[1]);
    result.err = childprocess::readLines(errPipe[0], pid, options);
    ::close(errPipe[0]);
  }
  if (options.killAfter) {
    const auto deadline = std::chrono::steady_clock::now() + *options.killAfter;
    // Through syscall(): Debian 12's <sys/pidfd.h> lacks extern "C".
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
      // Without a pidfd the moment of the kill would be a guess: stop the
      // child and say so, rather than report a kill at a chosen moment.
      result.err = childprocess::failure("pidfd_open");
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return result;
    }
    if (!childprocess::waitUntil(pidfd, deadline)) ::kill(pid, SIGKILL);
    ::close(pidfd);
  }
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.killed = options.killAfter && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = out.contents();
  if (!options.signalWhen) result.err = err.contents();
  return result;
}

// Runs `program` with `args` after it.
inline ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                              const ChildOptions& options = {}) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv, options);
}

// Runs a command line through /bin/sh.
inline ChildResult RunShell(const std::string& commandLine, const ChildOptions& options = {}) {
  return RunChild({"/bin/sh", "-c", commandLine}, options);
}

}  // namespace curvista::testing
