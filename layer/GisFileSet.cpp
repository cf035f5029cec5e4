#include "GisFileSet.h"

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "GisFileSystem.h"

namespace curvista {

namespace {

// The longest file name a folder entry takes on the file systems we write
// to (ext4, XFS, tmpfs, Btrfs).
constexpr size_t kNameMax = 255;
// Characters a staging set's names add after the process's six: the
// journal's temporary, ".~journal~tmp" and six unique ones, is the longest.
constexpr size_t kStagingSuffixMax = 19;
constexpr size_t kUniqueLength = 6;

size_t fileNameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The path without its extension; a "." in a folder name is not one.
std::string withoutExtension(const std::string& path) {
  // The last dot counts only inside the file name: for "a.b/x" the dot is at 1 and the name starts
  // at 4, so the path stays whole.
  const size_t dot = path.rfind('.');
  return (dot == std::string::npos || dot < fileNameStart(path)) ? path : path.substr(0, dot);
}

// The path whose file name, with `reserve` more bytes after it, fits a
// folder entry: a name too long keeps its start (cut where no UTF-8
// character is split) and ends in "~" and a hash of the whole name, so that
// names cut from different whole names differ.
std::string fitted(const std::string& path, size_t reserve) {
  const size_t start = fileNameStart(path);
  const std::string name = path.substr(start);
  if (name.size() + reserve <= kNameMax) return path;
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
  size_t keep = kNameMax - reserve - 9;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return path.substr(0, start) + name.substr(0, keep) + "~" + hex;
}

void forEachEntry(const std::string& folder, const std::function<void(const std::string&)>& see) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          ::closedir);
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) names.push_back(entry->d_name);
  dir.reset();
  for (const std::string& name : names) see(name);
}

}  // namespace

// Name and BackupName use these words as file extensions for the index, table, projection and code
// page, so changing one renames files on disk.
const char* GisSetMemberKey(GisSetMember member) {
  switch (member) {
    case GisSetMember::Main:
      return "shp";
    case GisSetMember::Index:
      return "shx";
    case GisSetMember::Table:
      return "dbf";
    case GisSetMember::FieldNames:
      return "fld";
    case GisSetMember::Projection:
      return "prj";
    case GisSetMember::CodePage:
      return "cpg";
  }
  return "";
}

GisFileSet::GisFileSet(std::string mainName)
    : main_(std::move(mainName)), base_(withoutExtension(main_)) {}

GisFileSet GisFileSet::Staging(const std::string& outputMainName) {
  const std::string stem = GisFileNamePart(
      fitted(withoutExtension(outputMainName) + "~job", kUniqueLength + kStagingSuffixMax));
  const std::string folder = outputMainName.substr(0, fileNameStart(outputMainName));
  GisFileSet set(folder + stem + GisProcessUniqueChars() + ".shp");
  set.stagingStem_ = stem;
  return set;
}

// Keeps the folder with its slash: "data/x.shp" and "y" give "data/y". An empty fileName gives the
// folder alone, or empty text when the path has none.
std::string GisFileSet::Beside(const std::string& fileName) const {
  return main_.substr(0, fileNameStart(main_)) + fileName;
}

std::string GisFileSet::Name(GisSetMember member) const {
  switch (member) {
    case GisSetMember::Main:
      return main_;
    case GisSetMember::FieldNames:
      return main_ + ".fld";
    default:
      return base_ + "." + GisSetMemberKey(member);
  }
}

std::string GisFileSet::BackupName(GisSetMember member) const {
  if (member == GisSetMember::Main) {
    const size_t dot = main_.rfind('.');
    if (dot == std::string::npos || dot < fileNameStart(main_)) return fitted(main_ + ".~", 0);
    return fitted(base_ + ".~" + main_.substr(dot + 1), 0);
  }
  if (member == GisSetMember::FieldNames) return fitted(main_ + ".~fld", 0);
  return fitted(base_ + ".~" + GisSetMemberKey(member), 0);
}

std::string GisFileSet::BackupPrefix(GisSetMember member) const {
  // Cut from the whole backup name, so that a prefix cut short still
  // differs from the other members'.
  if (member == GisSetMember::Main) {
    const size_t dot = main_.rfind('.');
    if (dot == std::string::npos || dot < fileNameStart(main_))
      return fitted(main_ + ".~", kUniqueLength);
    return fitted(base_ + ".~" + main_.substr(dot + 1), kUniqueLength);
  }
  if (member == GisSetMember::FieldNames) return fitted(main_ + ".~fld", kUniqueLength);
  return fitted(base_ + ".~" + GisSetMemberKey(member), kUniqueLength);
}

std::string GisFileSet::TempPrefix(GisSetMember member) const {
  return fitted(Name(member) + "~tmp", kUniqueLength);
}

std::string GisFileSet::JournalName() const {
  return fitted(base_ + ".~journal", 0);
}

std::string GisFileSet::JournalTempPrefix() const {
  return fitted(base_ + ".~journal~tmp", kUniqueLength);
}

std::string GisFileSet::LockName() const {
  return fitted(base_ + ".~lock", 0);
}

std::string GisFileSet::LockTempPrefix() const {
  return fitted(base_ + ".~lock~tmp", kUniqueLength);
}

// Backups, the journal and the lock are not looked at.
bool GisFileSet::AnyMemberExists() const {
  for (GisSetMember member : GisSetMembers)
    if (GisNameTaken(Name(member))) return true;
  return false;
}

void GisFileSet::RemoveDeadTemporaries() const {
  std::vector<std::string> prefixes;
  for (GisSetMember member : GisSetMembers) prefixes.push_back(GisFileNamePart(TempPrefix(member)));
  prefixes.push_back(GisFileNamePart(JournalTempPrefix()));
  prefixes.push_back(GisFileNamePart(LockTempPrefix()));
  forEachEntry(Beside(""), [&](const std::string& name) {
    for (const std::string& prefix : prefixes)
      // Not the bare prefix: older versions wrote to that fixed name, but a
      // file of a name without unique characters may be the user's.
      if (GisIsUniqueName(name, prefix)) {
        GisDeleteFile(Beside(name));
        return;
      }
  });
}

void GisFileSet::RemoveBackups() const {
  std::vector<std::string> prefixes;
  for (GisSetMember member : GisSetMembers)
    prefixes.push_back(GisFileNamePart(BackupPrefix(member)));
  forEachEntry(Beside(""), [&](const std::string& name) {
    for (const std::string& prefix : prefixes)
      if (GisIsUniqueName(name, prefix)) {
        GisDeleteFile(Beside(name));
        return;
      }
  });
}

void GisFileSet::RemoveAll() const {
  for (GisSetMember member : GisSetMembers) GisDeleteFile(Name(member));
  RemoveBackups();
  GisDeleteFile(JournalName());
  GisDeleteFile(LockName());
  RemoveDeadTemporaries();
  if (stagingStem_.empty()) return;
  // Staging sets of killed runs: the stem and six unique characters, then
  // one of a staging set's own names.
  std::vector<std::string> others;
  forEachEntry(Beside(""), [&](const std::string& name) {
    if (name.size() < stagingStem_.size() + kUniqueLength + 4 ||
        name.compare(0, stagingStem_.size(), stagingStem_) != 0)
      return;
    const std::string chars = name.substr(stagingStem_.size(), kUniqueLength);
    if (!GisIsUniqueName(stagingStem_ + chars, stagingStem_)) return;
    const std::string other = Beside(stagingStem_ + chars + ".shp");
    if (other != main_ && name[stagingStem_.size() + kUniqueLength] == '.') others.push_back(other);
  });
  for (const std::string& other : others) GisFileSet(other).RemoveAll();
}

}  // namespace curvista
