#include "JobInputOverlap.h"

#include <strings.h>
#include <sys/stat.h>

#include <optional>

#include "EGIS_Exception.h"
#include "GisFileSystem.h"

namespace curvista {

namespace {

std::optional<struct stat> statOf(const std::string& path, bool followLink = true) {
  struct stat st {};
  if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
    return std::nullopt;
  return st;
}

bool sameInode(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
  return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

bool sameName(const std::string& a, const std::string& b) {
  return ::strcasecmp(GisFileNamePart(a).c_str(), GisFileNamePart(b).c_str()) == 0 &&
         sameInode(statOf(GisFolderPart(a)), statOf(GisFolderPart(b)));
}

}  // namespace

void JobRefuseInputOverlap(const std::vector<std::string>& written,
                           const std::vector<std::string>& removed,
                           const std::vector<std::string>& inputFiles) {
  for (const std::string& target : removed)
    for (const std::string& input : inputFiles)
      if (sameName(target, input)) throw EGIS_Exception(GisMessage::GIS_RS_ERR_SAMENAME, {});
  for (const std::string& target : written) {
    // A name the run writes that is a link to an input file names the
    // input, even though the replacement would move the link rather than
    // write through it; an input that is a link counts by what it names
    // and as the link itself.
    const auto targetFile = statOf(target);
    for (const std::string& input : inputFiles) {
      if (sameName(target, input) || sameInode(targetFile, statOf(input)) ||
          sameInode(targetFile, statOf(input, false)))
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_SAMENAME, {});
    }
  }
}

}  // namespace curvista
