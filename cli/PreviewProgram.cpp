#include "PreviewProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

namespace curvista {

std::string PreviewProgramPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path helper = self.parent_path() / "curvista-preview";
  if (::access(helper.c_str(), X_OK) != 0) return {};
  return helper.string();
}

bool RunPreviewProgram(const std::string& program, const std::string& input,
                       const std::string& result, const std::string& picture, std::string& error) {
  std::string args[] = {program, input, result, picture};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    error = "nie można uruchomić " + program + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "nie można zaczekać na " + program + ": " + std::strerror(errno);
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error = "podgląd " + picture + " nie został zapisany";
  return false;
}

}  // namespace curvista
