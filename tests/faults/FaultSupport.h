#pragma once
// Helpers of the fault tests: snapshots of a folder's files, runs of
// curvista-cli in a child process under real constraints (a file-size limit,
// another user, a kill after a delay), and the check that a shapefile set is
// one consistent generation. Header-only; results are owned by the caller.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "JobFixtures.h"

namespace curvista::testing {

inline std::string CliPath() {
  return std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-cli";
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Name -> bytes of every regular file directly in `dir`; directories are
// listed with the value "<dir>" so that a directory in place of a file shows.
using Snapshot = std::map<std::string, std::string>;
inline Snapshot TakeSnapshot(const fs::path& dir) {
  Snapshot s;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".run-", 0) == 0) continue;  // RunCommand's capture files
    s[name] = entry.is_directory() ? std::string("<dir>") : ReadBytes(entry.path());
  }
  return s;
}

// "name (size)" per entry: what a failed comparison prints instead of bytes.
inline std::string Describe(const Snapshot& s) {
  std::string text;
  for (const auto& [name, bytes] : s)
    text += (text.empty() ? "" : ", ") + name + " (" + std::to_string(bytes.size()) + ")";
  return "{" + text + "}";
}

// Only the files of one layer (base name without extension, e.g. "out").
inline Snapshot LayerFiles(const Snapshot& all, const std::string& base) {
  Snapshot s;
  for (const auto& [name, bytes] : all)
    if (name.rfind(base + ".", 0) == 0) s[name] = bytes;
  return s;
}

// Names in `s` of the leftovers a write may leave behind: temporary files,
// backups and the job's staging files.
inline std::vector<std::string> LeftoverNames(const Snapshot& s) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : s) {
    const bool temp = name.size() > 4 && name.compare(name.size() - 4, 4, "~tmp") == 0;
    const bool backup = name.find(".~") != std::string::npos;
    const bool staging = name.find("~job") != std::string::npos;
    if (temp || backup || staging) names.push_back(name);
  }
  return names;
}

struct ChildOptions {
  // RLIMIT_FSIZE for the child (bytes); 0 = none. SIGXFSZ is ignored so a
  // write past the limit fails with EFBIG like a full disk would.
  uint64_t fileSizeLimit = 0;
  // Run the child as this uid/gid (root tests drop to "nobody").
  std::optional<uid_t> uid;
  // Kill the child with SIGKILL after this long; nullopt = let it finish.
  std::optional<std::chrono::microseconds> killAfter;
};

struct ChildResult {
  bool killed = false;  // ended by our SIGKILL
  int exitCode = -1;    // when it exited on its own
  std::string err;      // its stderr
};

// Runs `args` (argv[0] included) with stdout to /dev/null and stderr
// captured in `scratch`.
inline ChildResult RunChild(const std::vector<std::string>& args, const fs::path& scratch,
                            const ChildOptions& options = {}) {
  const std::string errPath = (scratch / ".run-child-stderr").string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (devNull < 0 || errFd < 0) _exit(127);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(errFd, 2);
    if (options.fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.uid) {
      if (setgroups(0, nullptr) != 0 || setgid(*options.uid) != 0 || setuid(*options.uid) != 0)
        _exit(125);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(124);
  }
  ChildResult result;
  if (pid < 0) return result;
  int status = 0;
  if (options.killAfter) {
    const auto deadline = std::chrono::steady_clock::now() + *options.killAfter;
    while (true) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        break;
      }
      const timespec pause{0, 200000};  // 0.2 ms: fine enough to land inside a rename
      nanosleep(&pause, nullptr);
    }
  } else {
    waitpid(pid, &status, 0);
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.err = ReadBytes(errPath);
  fs::remove(errPath);
  return result;
}

// A polygon layer of `count` rings of `vertices` vertices each, with every
// field kind: large enough that its smoothed output takes a while to write.
inline FixtureLayer PolygonLayer(int count, int vertices) {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = AllKindsOfFields();
  for (int i = 0; i < count; ++i) {
    FixtureRecord rec;
    Ring ring;
    const double cx = (i % 100) * 10.0;
    const double cy = (i / 100) * 10.0;
    for (int k = 0; k < vertices; ++k) {
      const double a = -2.0 * 3.14159265358979 * k / vertices;  // clockwise: an outer ring
      ring.emplace_back(cx + 4.0 * std::cos(a), cy + 4.0 * std::sin(a) * (1.0 + 0.2 * (k % 3)));
    }
    ring.push_back(ring.front());
    rec.parts.push_back(ring);
    rec.values = AllKindsValues(i);
    layer.records.push_back(std::move(rec));
  }
  return layer;
}

}  // namespace curvista::testing
