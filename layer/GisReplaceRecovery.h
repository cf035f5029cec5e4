#pragma once
// The journal of a replacement of a layer's files and its rollback. A
// replacement records, before its first rename, which member moves to its
// backup and which temporary file takes each member's name; it removes the
// journal once every rename is done. A journal found later means the
// replacement was cut short (the process killed, the machine stopped) or
// failed: rolling it back puts the previous set of files in place. Owns
// nothing; works on the names of a GisFileSet.

#include <string>
#include <vector>

#include "GisFileSet.h"

namespace curvista {

struct GisReplaceStep {
  GisSetMember Member = GisSetMember::Main;
  // File name (no folder) of the new file that takes the member's name;
  // empty when the member is only removed.
  std::string TempName;
  // The member's previous file moves to its backup name.
  bool MovesToBackup = false;
  // File name (no folder) of that backup; empty: the set's BackupName, as
  // the journals of earlier versions have it.
  std::string Backup;
};

// The journal's text for these steps.
std::string GisReplaceJournalText(const std::vector<GisReplaceStep>& steps);

// Undoes whatever part of the steps was done: a new file that already took
// its member's name is deleted, a temporary one not yet moved too, and each
// backup returns to its member's name when that name is free. Then deletes
// the journal. Never touches a name outside the set.
void GisRollBackReplace(const GisFileSet& set, const std::vector<GisReplaceStep>& steps);

// Rolls back a replacement of mainName's set whose journal is left; returns
// true when there was one. A journal that is not ours (unreadable, not a
// regular file, damaged) fails with 0034 naming it and is left as it is:
// the previous files may stand under their backup names.
bool GisRecoverInterruptedReplace(const std::string& mainName);

}  // namespace curvista
