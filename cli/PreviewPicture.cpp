/*
 * Decides whether a picture may take a given name, then carries its new file from creation to that
 * name. The check comes first and creates nothing: it compares the name with the run's files, then
 * looks at what stands there. The file object holds a uniquely named file beside the target,
 * filled through its descriptor, until Commit renames it. Commit looks at the place again, because
 * the check's answer may be out of date by then.
 */
#include "PreviewPicture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "GisFileSet.h"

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
      // Only what follows the last dot is raised, and only ASCII letters, so no locale matters:
      // "a/b.dbf" adds "a/b.DBF".
      for (size_t i = upper.rfind('.') + 1; i < upper.size(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 32);
      files.push_back(upper);
    }
  }
  const std::string out = GisAbsolutePath(output);
  // Listed without testing whether they exist, so a name the run has yet to create is protected as
  // well.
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
  return ec ? GisAbsolutePath(path) : canonical.string();
}

// The file of the run the picture would replace, or "".
std::string clashingRunFile(const std::string& picture, const std::string& input,
                            const std::string& output) {
  // The names the picture's path reaches: itself and, link after link, what
  // it points to, even where that does not exist yet.
  std::vector<std::string> reached = {GisAbsolutePath(picture), resolved(picture)};
  fs::path link = GisAbsolutePath(picture);
  // The bound ends a circle of links. A relative target counts from the link's own folder:
  // "/a/p.png" pointing to "../b/x.dbf" gives "/b/x.dbf".
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec)) || ec) break;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) break;
    link = (target.is_absolute() ? target : link.parent_path() / target).lexically_normal();
    reached.push_back(link.string());
    reached.push_back(resolved(link.string()));
  }
  for (const std::string& file : runFiles(input, output)) {
    std::error_code ec;
    // Compares the files themselves, so another hard link to a run file is caught. It needs files
    // that exist; the name comparisons below cover those that don't yet.
    if (fs::equivalent(picture, file, ec) && !ec) return file;
    const std::string fileResolved = resolved(file);
    for (const std::string& name : reached)
      if (GisSamePath(name, file) || GisSamePath(name, fileResolved)) return file;
  }
  return {};
}

const char* kindName(mode_t mode) {
  if (S_ISDIR(mode)) return "folder";
  if (S_ISLNK(mode)) return "dowiązanie symboliczne";
  if (S_ISFIFO(mode)) return "kolejka FIFO";
  if (S_ISCHR(mode)) return "urządzenie znakowe";
  if (S_ISBLK(mode)) return "urządzenie blokowe";
  if (S_ISSOCK(mode)) return "gniazdo";
  return "nie zwykły plik";
}

// The length test asks for at least one character before the extension: "a.png" passes, ".png"
// alone does not.
bool endsInPng(const std::string& picture) {
  const std::string name = GisFileNamePart(picture);
  return name.size() > 4 && GisSamePath(name.substr(name.size() - 4), ".png");
}

}  // namespace

std::optional<PreviewRefusal> PreviewPictureRefusal(const std::string& picture,
                                                    const std::string& input,
                                                    const std::string& output, bool overwrite) {
  if (!endsInPng(picture))
    return PreviewRefusal{2, "obraz musi mieć rozszerzenie .png: " + picture};
  // Tested before anything about overwriting, so --overwrite cannot permit a clash with the run's
  // own files.
  if (const std::string clash = clashingRunFile(picture, input, output); !clash.empty())
    return PreviewRefusal{
        2, "obraz nie może zastąpić pliku warstwy wejściowej ani wynikowej: " + clash};
  struct stat st {};
  // lstat does not follow a link, so a link to a regular file, or to nothing, counts as a taken
  // place.
  if (::lstat(picture.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode))
    return PreviewRefusal{1, "w miejscu obrazu " + picture + " jest " + kindName(st.st_mode) +
                                 ", a nie zwykły plik; obraz go nie zastąpi"};
  if (!overwrite)
    return PreviewRefusal{1,
                          "obraz " + picture + " już istnieje; użyj --overwrite, aby go zastąpić"};
  return std::nullopt;
}

// The prefix keeps the picture's folder ("a/p.png" gives "a/p.png~tmp"), because a rename cannot
// cross file systems.
PreviewPictureFile::PreviewPictureFile(const std::string& picture)
    : file_(GisCreateUniqueFile(picture + "~tmp")), picture_(picture) {}

PreviewPictureFile::~PreviewPictureFile() {
  if (!committed_) GisDeleteFile(file_.Path());
}

// "self" is whichever process opens the path, so the text is of use only in this process and while
// the descriptor is open.
std::string PreviewPictureFile::DescriptorPath() const {
  return "/proc/self/fd/" + std::to_string(file_.Fd());
}

// The flush precedes the rename, so the name is not given to data still waiting to be written.
// Each failure returns with committed_ still false, which leaves the deletion to the destructor.
std::string PreviewPictureFile::Commit(bool overwrite) {
  const std::string failed = "obraz " + picture_ + " nie został zapisany: ";
  if (::fsync(file_.Fd()) != 0) return failed + std::strerror(errno);
  int err = GisRenameFile(file_.Path(), picture_);
  if (err == EEXIST && overwrite) {
    // Only a regular file is replaced: what stands there is looked at
    // again, as it may have changed since the run began.
    struct stat st {};
    if (::lstat(picture_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return failed + "w jego miejscu jest " + kindName(st.st_mode);
    // Plain rename replaces the old picture in one step, so a reader finds either the old or the
    // new one. errno is read only on failure, as success does not reset it.
    err = ::rename(file_.Path().c_str(), picture_.c_str()) == 0 ? 0 : errno;
  }
  if (err != 0) return failed + std::strerror(err);
  committed_ = true;
  return {};
}

}  // namespace curvista
