#include "JobInputOverlap.h"

#include <strings.h>
#include <sys/stat.h>

#include <optional>

#include "EGIS_Exception.h"

namespace curvista {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<struct stat> statOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool sameInode(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
  return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

}  // namespace

void JobRefuseInputOverlap(const std::vector<std::string>& written,
                           const std::vector<std::string>& inputFiles) {
  for (const std::string& target : written) {
    const auto targetFile = statOf(target);
    const auto targetFolder = statOf(folderOf(target));
    for (const std::string& input : inputFiles) {
      const bool sameName =
          ::strcasecmp(fileNameOf(target).c_str(), fileNameOf(input).c_str()) == 0 &&
          sameInode(targetFolder, statOf(folderOf(input)));
      if (sameName || sameInode(targetFile, statOf(input)))
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_SAMENAME, {}, 0, target + " (" + input + ")");
    }
  }
}

}  // namespace curvista
