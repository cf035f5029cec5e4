/*
 * Writes, reads and undoes the journal of a file replacement. GisReplaceJournalText and
 * parseJournal are the two halves of one text format and must change together.
 * GisRecoverInterruptedReplace parses the whole journal before GisRollBackReplace touches a file;
 * a failing commit calls the rollback directly with the steps it holds in memory. The journal
 * records no progress, so the rollback tells from the names present on disk how far the renames
 * got.
 */
#include "GisReplaceRecovery.h"

#include <sys/stat.h>

#include <sstream>

#include "EGIS_Exception.h"
#include "GisFileSystem.h"

namespace curvista {

namespace {

// Version 1 journals, of earlier versions, name no backup: theirs is the
// set's BackupName.
constexpr const char* kJournalHeader = "curvista replacement 2";
constexpr const char* kJournalHeaderV1 = "curvista replacement 1";
constexpr int64_t kJournalMaxBytes = 4096;

// lstat does not follow a link, so a link to a directory counts as no directory here.
bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void failJournal(const std::string& path, const std::string& detail) {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, path, 0, detail);
}

// Parses a journal; every name in it must be a temporary name of its own
// member, so that a damaged or foreign journal can never make the rollback
// delete or move anything outside the set.
std::vector<GisReplaceStep> parseJournal(const GisFileSet& set, const std::string& text) {
  const std::string path = set.JournalName();
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || (line != kJournalHeader && line != kJournalHeaderV1))
    failJournal(path, "unknown journal");
  // Taken now, while line still holds the header; the loop below overwrites it.
  const bool namesBackups = line == kJournalHeader;
  std::vector<GisReplaceStep> steps;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    std::istringstream fields(line);
    std::string key, temp, moves, backup;
    if (!(fields >> key >> temp >> moves) || (moves != "0" && moves != "1") ||
        (namesBackups && !(fields >> backup)))
      failJournal(path, "bad line \"" + line + "\"");
    GisReplaceStep step;
    bool known = false;
    for (GisSetMember member : GisSetMembers)
      if (key == GisSetMemberKey(member)) {
        step.Member = member;
        known = true;
      }
    if (!known) failJournal(path, "unknown member \"" + key + "\"");
    if (temp != "-") {
      // The expected prefix depends on step.Member, so the member must be found before its names
      // are checked.
      if (!GisIsUniqueName(temp, GisFileNamePart(set.TempPrefix(step.Member))))
        failJournal(path, "\"" + temp + "\" is not a temporary name of the set");
      step.TempName = temp;
    }
    step.MovesToBackup = moves == "1";
    if (namesBackups && backup != "-") {
      if (!GisIsUniqueName(backup, GisFileNamePart(set.BackupPrefix(step.Member))))
        failJournal(path, "\"" + backup + "\" is not a backup name of the set");
      step.Backup = backup;
    }
    // An empty Backup would send the rollback to the set's BackupName, so a version 2 line that
    // moves a file but gives "-" as its backup is refused.
    if (namesBackups && step.MovesToBackup && step.Backup.empty())
      failJournal(path, "bad line \"" + line + "\"");
    steps.push_back(std::move(step));
  }
  // Without its end line the journal may have lost steps, and undoing only some of them would
  // leave a mixed set.
  if (!ended) failJournal(path, "journal without its end");
  return steps;
}

}  // namespace

std::string GisReplaceJournalText(const std::vector<GisReplaceStep>& steps) {
  std::string text = kJournalHeader;
  text += "\n";
  for (const GisReplaceStep& step : steps) {
    text += GisSetMemberKey(step.Member);
    text += " ";
    // An empty name is written as "-" because the parser splits at blanks and would otherwise take
    // the next field in its place.
    text += step.TempName.empty() ? "-" : step.TempName;
    text += step.MovesToBackup ? " 1 " : " 0 ";
    text += step.Backup.empty() ? "-" : step.Backup;
    text += "\n";
  }
  text += "end\n";
  return text;
}

void GisRollBackReplace(const GisFileSet& set, const std::vector<GisReplaceStep>& steps) {
  for (const GisReplaceStep& step : steps) {
    const std::string name = set.Name(step.Member);
    if (!step.TempName.empty()) {
      const std::string temp = set.Beside(step.TempName);
      // Still under its temporary name: it never took the member's name.
      // Gone from there: what stands at the name is the new file.
      if (GisNameTaken(temp)) {
        GisDeleteFile(temp);
      } else if (!isDirectory(name)) {
        GisDeleteFile(name);
      }
    }
    const std::string backup =
        step.Backup.empty() ? set.BackupName(step.Member) : set.Beside(step.Backup);
    // Comes after the deletion above, which frees the name for the backup. If the temporary file
    // was still there and the old file had not moved yet, the name is taken and nothing is
    // renamed.
    if (step.MovesToBackup && !GisNameTaken(name) && GisNameTaken(backup))
      GisRenameFile(backup, name);
  }
  GisDeleteFile(set.JournalName());
}

bool GisRecoverInterruptedReplace(const std::string& mainName) {
  const GisFileSet set(mainName);
  const std::string path = set.JournalName();
  if (!GisNameTaken(path)) return false;
  std::string text;
  try {
    text = GisReadSmallFile(path, kJournalMaxBytes);
  } catch (const EGIS_Exception& e) {
    failJournal(path, e.Detail());
  }
  GisRollBackReplace(set, parseJournal(set, text));
  return true;
}

}  // namespace curvista
