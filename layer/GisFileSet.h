#pragma once
// The files of one shapefile layer on disk, all named from its main file:
// the members (.shp, .shx, .dbf, .shp.fld, .prj, .cpg) and the names a write
// of them uses beside them (backups, unique temporary files, the journal of
// a replacement, the lock). Plain data over one path; owns no file.

#include <array>
#include <string>

namespace curvista {

enum class GisSetMember { Main, Index, Table, FieldNames, Projection, CodePage };

inline constexpr std::array<GisSetMember, 6> GisSetMembers = {
    GisSetMember::Main,       GisSetMember::Index,      GisSetMember::Table,
    GisSetMember::FieldNames, GisSetMember::Projection, GisSetMember::CodePage};

// A short stable word per member ("shp", "shx", "dbf", "fld", "prj", "cpg").
const char* GisSetMemberKey(GisSetMember member);

class GisFileSet {
 public:
  // mainName: the main file's path (any extension; the folder may hold dots).
  explicit GisFileSet(std::string mainName);
  // The set a job writes its intermediate saves to before the last one goes
  // under the output's name: "x~jobTTTTTT.shp" for the output "x.shp",
  // where TTTTTT is this process's own six unique characters, so that it is
  // never a name of the user's ("x~job.shp" is one they may have). The same
  // in every call of one process; cut short like the other names of ours
  // (TempPrefix) so that all its names fit wherever the output's name fits.
  static GisFileSet Staging(const std::string& outputMainName);

  const std::string& MainName() const { return main_; }
  // A file of the given name (no folder) beside the set.
  std::string Beside(const std::string& fileName) const;

  // x.shp, x.shx, x.dbf, x.shp.fld, x.prj, x.cpg: a sidecar takes the main
  // file's name without its extension, the field-name file the whole name.
  std::string Name(GisSetMember member) const;
  // x.~shp, x.~shx, x.~dbf, x.shp.~fld, x.~prj, x.~cpg: where earlier
  // versions moved the previous file while a replacement moved the new one
  // in. A file of that name may be the user's: it is never written or
  // removed now (a journal of an earlier version still names it).
  std::string BackupName(GisSetMember member) const;
  // BackupName + six unique characters is where a replacement moves the
  // previous file: a name nobody has, so no file of the user's is replaced
  // or removed with the backups.
  std::string BackupPrefix(GisSetMember member) const;
  // Name + "~tmp": a new file is written under this prefix and six unique
  // characters before it takes its final name.
  std::string TempPrefix(GisSetMember member) const;
  // x.~journal: the renames of a replacement in progress, for its rollback.
  std::string JournalName() const;
  // JournalName + "~tmp": the journal is written under this prefix and six
  // unique characters before it takes its name.
  std::string JournalTempPrefix() const;
  // x.~lock: the file a write of the set locks.
  std::string LockName() const;
  // LockName + "~tmp": a new lock file is made under this prefix and six
  // unique characters before it takes its name.
  std::string LockTempPrefix() const;
  // Every name above that a set's own file name would make longer than a
  // folder entry may be (255 bytes) is cut short and given a hash of the
  // whole name instead, so that a write never fails on a name of ours where
  // the output's own name fits, and two sets never share such a name.

  // True when anything stands at the name of a member: a file of the set
  // written earlier, a link or a directory.
  bool AnyMemberExists() const;
  // Deletes the temporary files that writes of this set left when they were
  // stopped (unique names under the members' and the journal's prefixes;
  // the bare prefixes older versions wrote to may be names of the user's
  // files and stay).
  // Only for the holder of the set's lock: another write's files would go.
  void RemoveDeadTemporaries() const;
  // Deletes the backups replacements of this set left (BackupPrefix names);
  // files at the BackupName names are not ours to remove. Only for the
  // holder of the set's lock.
  void RemoveBackups() const;
  // Deletes every member, backup and temporary file of the set, for a set
  // that is the job's own (its staging set). Directories stay. A staging
  // set also takes with it what killed runs left in staging sets of the
  // same output (their names hold the same stem and another process's
  // characters); only for the holder of the output's lock.
  void RemoveAll() const;

 private:
  std::string main_;
  std::string base_;  // main_ without its extension
  // For a staging set: the start of the file names of every staging set of
  // the same output (the six characters of the process follow it).
  std::string stagingStem_;
};

}  // namespace curvista
