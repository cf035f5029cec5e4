/*
 * Derives the names of a layer's files from the main path and cleans up files under those names.
 * The constructor splits off the extension once; most names are then built from that base, while
 * the field-name file extends the full main name. Nothing is cached about the disk, so each check
 * or deletion looks at it anew.
 */
#include "GisFileSet.h"

#include <dirent.h>

#include <memory>
#include <vector>

#include "GisFileSystem.h"

namespace curvista {

namespace {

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
  return GisFileSet(withoutExtension(outputMainName) + "~job.shp");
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
    if (dot == std::string::npos || dot < fileNameStart(main_)) return main_ + ".~";
    // Uses the main file's own extension rather than the fixed key, so "x.SHP" is backed up as
    // "x.~SHP".
    return base_ + ".~" + main_.substr(dot + 1);
  }
  if (member == GisSetMember::FieldNames) return main_ + ".~fld";
  return base_ + ".~" + GisSetMemberKey(member);
}

std::string GisFileSet::TempPrefix(GisSetMember member) const {
  return Name(member) + "~tmp";
}

std::string GisFileSet::JournalName() const {
  return base_ + ".~journal";
}

std::string GisFileSet::LockName() const {
  return base_ + ".~lock";
}

// Backups, the journal and the lock are not looked at.
bool GisFileSet::AnyMemberExists() const {
  for (GisSetMember member : GisSetMembers)
    if (GisNameTaken(Name(member))) return true;
  return false;
}

void GisFileSet::RemoveDeadTemporaries() const {
  std::vector<std::string> prefixes;
  // Folder entries come without a path, so the prefixes are cut to their file names too.
  for (GisSetMember member : GisSetMembers) prefixes.push_back(GisFileNamePart(TempPrefix(member)));
  prefixes.push_back(GisFileNamePart(JournalName() + "~tmp"));
  const std::string folder = Beside("");
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          ::closedir);
  // A folder that cannot be opened ends the cleanup without an error.
  if (!dir) return;
  // Names are gathered first and deleted after the scan, so the folder does not change while
  // readdir walks it.
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    for (const std::string& prefix : prefixes)
      // The bare prefix is the fixed temporary name of older versions.
      if (name == prefix || GisIsUniqueName(name, prefix)) dead.push_back(name);
  }
  for (const std::string& name : dead) GisDeleteFile(Beside(name));
}

// The lock file is left alone, as its removal belongs to the lock's holder.
void GisFileSet::RemoveAll() const {
  for (GisSetMember member : GisSetMembers) {
    GisDeleteFile(Name(member));
    GisDeleteFile(BackupName(member));
  }
  GisDeleteFile(JournalName());
  RemoveDeadTemporaries();
}

}  // namespace curvista
