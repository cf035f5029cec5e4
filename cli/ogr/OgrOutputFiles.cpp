/*
 * Carries a written output from a hidden folder beside it to its place under the output's name.
 * The folder's listing is the one source of what was written: planMoves turns it into a list of
 * moves and removals, and throws if that plan cannot be carried out or touches an input file.
 * OgrCheckStagedFiles stops at the plan, while OgrReplaceOutput makes it afresh and carries it out
 * through a GisSetReplacement. The OgrStagingFolder must live until then, as its destructor
 * deletes what was not moved out.
 */
#include "OgrOutputFiles.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <system_error>

#include "EGIS_Exception.h"
#include "GisFileSystem.h"
#include "GisSetReplacement.h"
#include "JobInputOverlap.h"

namespace curvista {

namespace fs = std::filesystem;

namespace {

// ".<output name>.curvista-": a staging folder's name before mkdtemp's six
// characters.
std::string stagingPrefix(const std::string& output) {
  // For out.gpkg this gives ".out.gpkg.curvista-". ShownToUser and RemoveLeftovers recognise
  // folders by this form, so the three have to change together.
  return "." + GisFileNamePart(output) + ".curvista-";
}

// A folder that cannot be opened gives an empty list, not an error. The names are sorted because
// readdir promises no order.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Deletes a folder of this run's own with what is in it; links are
// removed, never followed.
void removeTree(const std::string& path) {
  // The overload with an error code reports a failed deletion without throwing, which matters
  // because the destructor calls this.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

struct Move {
  GisSetMember member;
  std::optional<std::string> from;  // none: the member is removed
};

// Only looks at the disk and changes nothing on it, so a throw from here leaves the previous
// output as it was.
std::vector<Move> planMoves(const OgrStagingFolder& staging, const GisFileSet& output,
                            bool shapefile, const std::vector<std::string>& inputFiles) {
  std::vector<Move> moves;
  for (const std::string& entry : staging.Entries()) {
    const std::string path = staging.Path() + "/" + entry;
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused here as well as a folder.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output.MainName(), 0,
                           "sterownik zapisał " + entry +
                               " jako katalog, a nie plik; wybierz inny format lub nazwę");
    moves.push_back({OgrMemberOfEntry(entry, output, shapefile), path});
  }
  // A shapefile's set is replaced whole: a sidecar the new set does not
  // have would describe the old table.
  if (shapefile) {
    for (GisSetMember member : GisSetMembers) {
      const bool written = std::any_of(moves.begin(), moves.end(),
                                       [member](const Move& m) { return m.member == member; });
      if (!written) moves.push_back({member, std::nullopt});
    }
  }
  // Each member's backup name is listed along with the member, as an input file of that name would
  // be lost too. The staged name is added because its case may differ from the member's: OUT.DBF
  // beside out.dbf.
  std::vector<std::string> written;
  std::vector<std::string> removed;
  for (const Move& move : moves) {
    (move.from ? written : removed).push_back(output.Name(move.member));
    removed.push_back(output.BackupName(move.member));
    if (move.from) written.push_back(output.Beside(GisFileNamePart(*move.from)));
  }
  JobRefuseInputOverlap(written, removed, inputFiles);
  return moves;
}

}  // namespace

OgrStagingFolder::OgrStagingFolder(const std::string& output) {
  std::string pattern = GisFolderPart(output) + "/" + stagingPrefix(output) + "XXXXXX";
  // mkdtemp writes the chosen characters over the six X's, so it needs a writable, null-terminated
  // copy of the pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    // Saved first, because building the message below may change errno.
    const int err = errno;
    // The user's folder is what cannot be written, not our own name in it.
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output, err,
                         "katalog " + GisFolderPart(output) +
                             " nie pozwala utworzyć pliku wynikowego: " + std::strerror(err));
  }
  path_ = name.data();
}

OgrStagingFolder::~OgrStagingFolder() {
  removeTree(path_);
}

void OgrStagingFolder::Clear() const {
  for (const std::string& entry : Entries()) removeTree(path_ + "/" + entry);
}

std::vector<std::string> OgrStagingFolder::Entries() const {
  return folderEntries(path_);
}

std::string OgrStagingFolder::ShownToUser(const std::string& message) {
  // The match takes the folder's name with the slash before it, and $1 puts back the slash after
  // it, if there was one: /data/.out.gpkg.curvista-Ab12Cd/out.gpkg becomes /data/out.gpkg.
  static const std::regex staged(R"(/\.[^/]*\.curvista-[A-Za-z0-9]{6}(/|$))");
  return std::regex_replace(message, staged, "$1");
}

void OgrStagingFolder::RemoveLeftovers(const std::string& output) {
  const std::string folder = GisFolderPart(output);
  const std::string prefix = stagingPrefix(output);
  for (const std::string& name : folderEntries(folder)) {
    // The length must fit exactly, prefix and six characters, so a longer name that merely begins
    // alike is left alone. For out.gpkg that is 19 and 6, 25 in all.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    // Only a real folder of ours: never a link followed elsewhere.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    removeTree(path);
  }
}

GisSetMember OgrMemberOfEntry(const std::string& entry, const GisFileSet& output, bool shapefile) {
  // Case is ignored because a driver may write the extension in another case than asked. The main
  // file is tried first and for every format; sidecars are matched for a shapefile only.
  if (::strcasecmp(entry.c_str(), GisFileNamePart(output.MainName()).c_str()) == 0)
    return GisSetMember::Main;
  if (shapefile) {
    for (GisSetMember member : GisSetMembers) {
      if (::strcasecmp(entry.c_str(), GisFileNamePart(output.Name(member)).c_str()) == 0)
        return member;
    }
  }
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output.MainName(), 0,
                       "sterownik zapisał także plik " + entry +
                           ", którego nie można zastąpić razem z wynikiem; wybierz inny format");
}

void OgrCheckStagedFiles(const OgrStagingFolder& staging, const GisFileSet& output, bool shapefile,
                         const std::vector<std::string>& inputFiles) {
  // The plan itself is dropped; what counts is whether making it throws.
  planMoves(staging, output, shapefile, inputFiles);
}

void OgrReplaceOutput(const OgrStagingFolder& staging, const GisFileSet& output, bool shapefile,
                      const std::vector<std::string>& inputFiles) {
  // Planned again from what the folder holds now, and before the replacement is begun, so a
  // refusal comes before any member is touched.
  const std::vector<Move> moves = planMoves(staging, output, shapefile, inputFiles);
  GisSetReplacement replacement(output);
  for (const Move& move : moves) {
    if (!move.from) {
      replacement.Remove(move.member);
      continue;
    }
    // The replacement's own new file takes the staged bytes by a rename
    // within the output's folder: no copy of a large output.
    std::string temp;
    {
      // Only the path is kept: the file object ends with this block, before the rename puts the
      // staged file in its place.
      GisNewFile file = replacement.Create(move.member);
      temp = file.Path();
    }
    if (std::rename(move.from->c_str(), temp.c_str()) != 0) {
      const int err = errno;
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, output.Name(move.member), err,
                           std::strerror(err));
    }
  }
  // Reached only once every planned member has been prepared; a failed rename above throws before
  // it.
  replacement.Commit();
}

}  // namespace curvista
