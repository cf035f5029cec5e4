#include "GisSetReplacement.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "EGIS_Exception.h"
#include "GisReplaceRecovery.h"
#include "TGIS_BufferedFileStream.h"

namespace curvista {

namespace {

[[noreturn]] void failWrite(const std::string& path, int err) {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, path, err,
                       std::string(std::strerror(err)) + " (errno " + std::to_string(err) + ")");
}

// A file or a link stands at the name: it is ours to move to the backup. A
// directory there is the user's and stays; the new file's rename onto its
// name then fails and reports it.
bool movable(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

GisSetReplacement::GisSetReplacement(GisFileSet set) : set_(std::move(set)) {
  GisRecoverInterruptedReplace(set_.MainName());
  set_.RemoveDeadTemporaries();
}

GisSetReplacement::~GisSetReplacement() {
  if (committed_) return;
  for (const Planned& p : planned_)
    if (p.temp) GisDeleteFile(*p.temp);
}

GisNewFile GisSetReplacement::Create(GisSetMember member) {
  Remove(member);
  // A file planned after a flush is synced by the commit.
  flushed_ = false;
  GisNewFile file = GisCreateUniqueFile(set_.TempPrefix(member));
  planned_.back().temp = file.Path();
  return file;
}

void GisSetReplacement::CreateWith(GisSetMember member, const std::string& bytes) {
  TGIS_BufferedFileStream out(Create(member));
  out.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  out.Close();
}

void GisSetReplacement::Remove(GisSetMember member) {
  for (auto it = planned_.begin(); it != planned_.end(); ++it) {
    if (it->member != member) continue;
    if (it->temp) GisDeleteFile(*it->temp);
    planned_.erase(it);
    break;
  }
  planned_.push_back({member, std::nullopt});
}

void GisSetReplacement::Flush() {
  if (flushed_) return;
  for (const Planned& p : planned_)
    if (p.temp)
      if (const int err = GisSyncFile(*p.temp); err != 0) failWrite(*p.temp, err);
  flushed_ = true;
}

void GisSetReplacement::Commit() {
  // A power cut may come at any moment after the commit: the renames, and
  // later the deletion of the backups, could reach the disk before the new
  // files' bytes, which would leave both generations lost (a new file of
  // its final name but empty, its backup gone). So every new file is on the
  // disk before the journal names it, the journal before the first rename,
  // the renames before the journal goes, and its removal before the commit
  // returns and the caller deletes the backups.
  Flush();
  const auto syncFolder = [this] {
    if (const int err = GisSyncFolderOf(set_.MainName()); err != 0) failWrite(set_.Beside(""), err);
  };

  // The backups earlier writes left are older than the files about to take
  // their names; files of the plain backup names may be the user's and
  // stay.
  set_.RemoveBackups();
  std::vector<GisReplaceStep> steps;
  for (const Planned& p : planned_) {
    GisReplaceStep step;
    step.Member = p.member;
    if (p.temp) step.TempName = GisFileNamePart(*p.temp);
    step.MovesToBackup = movable(set_.Name(p.member));
    if (step.MovesToBackup) {
      // A name nobody has; the rename below never replaces, so a file that
      // takes it meanwhile fails the commit instead of being lost.
      std::string backup;
      do {
        backup = GisUniqueName(set_.BackupPrefix(p.member));
      } while (GisNameTaken(backup));
      step.Backup = GisFileNamePart(backup);
    }
    steps.push_back(std::move(step));
  }

  // The journal takes its name whole, complete, before the first rename.
  {
    GisTempFileGuard journalTemp;
    {
      TGIS_BufferedFileStream journal(GisCreateUniqueFile(set_.JournalTempPrefix()));
      journalTemp.Reset(journal.FileName());
      const std::string text = GisReplaceJournalText(steps);
      journal.Write(text.data(), static_cast<int64_t>(text.size()));
      journal.Close();
      if (const int err = GisSyncFile(journalTemp.Path()); err != 0)
        failWrite(journalTemp.Path(), err);
    }
    if (const int err = GisRenameFile(journalTemp.Path(), set_.JournalName()); err != 0)
      failWrite(set_.JournalName(), err);
    journalTemp.Release();
  }
  // Nothing is renamed yet: a failure here leaves the journal of renames
  // not done, which the rollback undoes harmlessly.
  syncFolder();

  auto undo = [&](const std::string& name, int err) {
    GisRollBackReplace(set_, steps);
    committed_ = true;  // the rollback has deleted the temporary files
    failWrite(name, err);
  };
  for (const GisReplaceStep& step : steps) {
    if (!step.MovesToBackup) continue;
    const std::string name = set_.Name(step.Member);
    if (const int err = GisRenameFile(name, set_.Beside(step.Backup)); err != 0) undo(name, err);
  }
  for (const Planned& p : planned_) {
    if (!p.temp) continue;
    const std::string name = set_.Name(p.member);
    if (const int err = GisRenameFile(*p.temp, name); err != 0) undo(name, err);
  }
  if (const int err = GisSyncFolderOf(set_.MainName()); err != 0) undo(set_.Beside(""), err);
  // Removing the journal is the moment the new set counts as written.
  if (!GisDeleteFile(set_.JournalName())) {
    const int err = errno;
    undo(set_.JournalName(), err);
  }
  committed_ = true;
  // The new set is complete on the disk; if its folder cannot be flushed
  // now, the backups must stay, and the failure is reported.
  syncFolder();
}

}  // namespace curvista
