/*
 * Guards and produces a picture file around a run in three steps: PreviewPathClash compares its
 * path with the files of the run, CreatePreviewFile makes a temporary beside it, and
 * RunPreviewProgram has a child process draw into that temporary and renames it into place. The
 * picture's own name is touched only by that last rename, so an earlier failure leaves an old
 * picture as it was.
 */
#include "PreviewProgram.h"

#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "GisFileSet.h"

extern char** environ;

namespace curvista {

namespace fs = std::filesystem;

namespace {

// Every name the run reads or writes.
std::vector<std::string> runFiles(const std::string& input, const std::string& output) {
  std::vector<std::string> files;
  const GisFileSet in(GisAbsolutePath(input));
  for (GisSetMember member : GisSetMembers) {
    const std::string name = in.Name(member);
    files.push_back(name);
    // The sidecars are also found under upper-case extensions.
    if (member != GisSetMember::Main && member != GisSetMember::FieldNames) {
      std::string upper = name;
      // Changes only the letters after the last dot: "roads.dbf" adds "roads.DBF". On a
      // case-sensitive file system these are two different files.
      for (size_t i = upper.rfind('.') + 1; i < upper.size(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 32);
      files.push_back(upper);
    }
  }
  const std::string out = GisAbsolutePath(output);
  // The staging set counts as well as the final one, since a picture under either name would
  // collide with the save.
  for (const GisFileSet& set : {GisFileSet(out), GisFileSet::Staging(out)}) {
    for (GisSetMember member : GisSetMembers) {
      files.push_back(set.Name(member));
      files.push_back(set.BackupName(member));
    }
    files.push_back(set.JournalName());
    files.push_back(set.LockName());
  }
  return files;
}

// The path with every link in it resolved, as far as it exists.
std::string resolved(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  // When resolving fails, for instance on a loop of links, the plain absolute path still takes
  // part in the comparison.
  return ec ? GisAbsolutePath(path) : canonical.string();
}

}  // namespace

std::string PreviewProgramPath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path helper = self.parent_path() / "curvista-preview";
  if (::access(helper.c_str(), X_OK) != 0) return {};
  return helper.string();
}

std::string PreviewPathClash(const std::string& picture, const std::string& input,
                             const std::string& output) {
  // The names the picture's path reaches: itself and, link after link, what
  // it points to, even where that does not exist yet.
  std::vector<std::string> reached = {GisAbsolutePath(picture), resolved(picture)};
  fs::path link = GisAbsolutePath(picture);
  // The bound ends a loop of links, which would otherwise be followed forever.
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec)) || ec) break;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) break;
    // A relative target counts from the link's own folder: "/a/p.png" pointing to "../b/q.png"
    // gives "/b/q.png".
    link = (target.is_absolute() ? target : link.parent_path() / target).lexically_normal();
    reached.push_back(link.string());
    reached.push_back(resolved(link.string()));
  }
  for (const std::string& file : runFiles(input, output)) {
    std::error_code ec;
    // Compares the files themselves, which finds hard links that no comparison of names can. It
    // needs existing files, so the names below cover outputs not made yet.
    if (fs::equivalent(picture, file, ec) && !ec) return file;
    const std::string fileResolved = resolved(file);
    for (const std::string& name : reached)
      if (GisSamePath(name, file) || GisSamePath(name, fileResolved)) return file;
  }
  return {};
}

GisNewFile CreatePreviewFile(const std::string& picture) {
  return GisCreateUniqueFile(picture + "~tmp");
}

bool RunPreviewProgram(const std::string& program, const std::string& input,
                       const std::string& result, const GisNewFile& file,
                       const std::string& picture, std::string& error) {
  // The helper writes through this descriptor, so it reaches exactly the
  // file made above, whatever stands at any name meanwhile.
  constexpr int pictureFd = 3;
  // The strings stay in this array until the spawn is over, because `argv` holds bare pointers
  // into them.
  std::string args[] = {program, input, result, "/dev/fd/" + std::to_string(pictureFd)};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Runs in the child only; this process keeps its descriptor numbers.
  posix_spawn_file_actions_adddup2(&actions, file.Fd(), pictureFd);
  pid_t child = 0;
  // posix_spawn returns the error number itself and need not set errno, hence strerror(spawned)
  // below.
  const int spawned =
      ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "nie można uruchomić " + program + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  // A signal handled during the wait ends it with EINTR although the child still runs, so the wait
  // is repeated.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "nie można zaczekać na " + program + ": " + std::strerror(errno);
      return false;
    }
  }
  // A helper killed by a signal fails here just like one with a nonzero exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "podgląd " + picture + " nie został zapisany";
    return false;
  }
  // The temporary's name is the picture's plus a suffix, so both share a folder and the rename can
  // swap the entry in one step. When this function returns false, the caller still has to remove
  // the temporary.
  if (::rename(file.Path().c_str(), picture.c_str()) != 0) {
    error = "podgląd " + picture + " nie został zapisany: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace curvista
