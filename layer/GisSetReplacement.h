#pragma once
// One replacement of a layer's files as a whole: the new files are written
// under unique temporary names beside the old ones, then, after a journal
// of the renames, every old file moves to its backup name and every new
// one takes its final name. A failure at any rename, and the next write
// after a kill, roll the journal back (GisReplaceRecovery), so the set on
// disk is always the previous one or the complete new one. Owns its
// temporary files until Commit; the caller holds the set's lock.

#include <optional>
#include <string>
#include <vector>

#include "GisFileSet.h"
#include "GisFileSystem.h"

namespace curvista {

class GisSetReplacement {
 public:
  // Rolls back a replacement of the set that was cut short and deletes the
  // temporary files stopped writes left.
  explicit GisSetReplacement(GisFileSet set);
  // Deletes the temporary files of a replacement that was not committed.
  ~GisSetReplacement();
  GisSetReplacement(const GisSetReplacement&) = delete;
  GisSetReplacement& operator=(const GisSetReplacement&) = delete;

  // A new temporary file whose content replaces the member's file.
  GisNewFile Create(GisSetMember member);
  // Creates the member's new file with these bytes.
  void CreateWith(GisSetMember member, const std::string& bytes);
  // The commit moves the member's file to its backup and puts none back.
  void Remove(GisSetMember member);
  // Moves the files; members neither created nor removed stay as they are.
  // The new files must be complete and closed. Every new file, the journal
  // and the folder's renames are flushed to the disk on the way, so once
  // Commit returns the new set survives a power cut and the backups may
  // go. Throws "0032 Error during writing file" naming the member whose
  // rename failed (or the file or folder that could not be flushed), after
  // the previous files were put back.
  void Commit();
  // The first step of Commit on its own: every new file's bytes on the
  // disk. A writer that calls it first may still drop the replacement
  // afterwards (the user stopped it) with nothing of the output touched;
  // Commit does not sync what it already synced.
  void Flush();

  const GisFileSet& Set() const { return set_; }

 private:
  struct Planned {
    GisSetMember member;
    std::optional<std::string> temp;  // path of the new file; none: removed
  };

  GisFileSet set_;
  std::vector<Planned> planned_;
  bool committed_ = false;
  bool flushed_ = false;
};

}  // namespace curvista
