/*
 * Finds the drawing helper next to the running executable and runs it to its end as a child
 * process. The picture's file goes to it as an open descriptor and the rest as plain arguments;
 * only the exit status is read back.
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

extern char** environ;

namespace curvista {

namespace fs = std::filesystem;

std::string PreviewProgramPath() {
  std::error_code ec;
  // The link names the running executable itself, so neither the working directory nor PATH
  // affects where the helper is sought.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path helper = self.parent_path() / "curvista-preview";
  if (::access(helper.c_str(), X_OK) != 0) return {};
  return helper.string();
}

bool RunPreviewProgram(const std::string& program, const std::string& input,
                       const std::string& result, const std::string& layer,
                       const PreviewPictureFile& file, const std::string& picture,
                       std::string& error) {
  // The helper writes through this descriptor, so it reaches exactly the
  // file made above, whatever stands at any name meanwhile.
  constexpr int pictureFd = 3;
  // The layer always goes, even empty, so that no input's name is taken for
  // an option.
  std::vector<std::string> args = {
      program, "--descriptor", std::to_string(pictureFd), "--layer", layer, input, result};
  // These pointers reach into the strings of args, which must stay unchanged until the spawn; the
  // null ends the list.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Done in the child only, so this process's own descriptor 3 is untouched.
  posix_spawn_file_actions_adddup2(&actions, file.Fd(), pictureFd);
  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself rather than setting errno.
  if (spawned != 0) {
    error = "nie można uruchomić " + program + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  // A signal handler can interrupt the wait, so EINTR only repeats it.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "nie można zaczekać na " + program + ": " + std::strerror(errno);
      return false;
    }
  }
  // A helper killed by a signal has no exit code and counts as failed too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "podgląd " + picture + " nie został zapisany";
    return false;
  }
  return true;
}

}  // namespace curvista
