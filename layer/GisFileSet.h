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
  // under the output's name: "x~job.shp" for the output "x.shp".
  static GisFileSet Staging(const std::string& outputMainName);

  const std::string& MainName() const { return main_; }
  // A file of the given name (no folder) beside the set.
  std::string Beside(const std::string& fileName) const;

  // x.shp, x.shx, x.dbf, x.shp.fld, x.prj, x.cpg: a sidecar takes the main
  // file's name without its extension, the field-name file the whole name.
  std::string Name(GisSetMember member) const;
  // x.~shp, x.~shx, x.~dbf, x.shp.~fld, x.~prj, x.~cpg: where the previous
  // file stands while a replacement moves the new one in.
  std::string BackupName(GisSetMember member) const;
  // Name + "~tmp": a new file is written under this prefix and six unique
  // characters before it takes its final name.
  std::string TempPrefix(GisSetMember member) const;
  // x.~journal: the renames of a replacement in progress, for its rollback.
  std::string JournalName() const;
  // x.~lock: the file a write of the set locks.
  std::string LockName() const;

  // True when anything stands at the name of a member: a file of the set
  // written earlier, a link or a directory.
  bool AnyMemberExists() const;
  // Deletes the temporary files that writes of this set left when they were
  // stopped (unique names under the members' and the journal's prefixes,
  // and the bare prefixes older versions wrote to).
  // Only for the holder of the set's lock: another write's files would go.
  void RemoveDeadTemporaries() const;
  // Deletes every member, backup and temporary file of the set, for a set
  // that is the job's own (its staging set). Directories stay.
  void RemoveAll() const;

 private:
  std::string main_;
  std::string base_;  // main_ without its extension
};

}  // namespace curvista
