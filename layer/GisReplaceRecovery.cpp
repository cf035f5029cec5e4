#include "GisReplaceRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "GisByteOrder.h"
#include "GisFileSystem.h"

namespace curvista {

namespace {

// Anything at the name counts, a directory too: such a name is not free.
bool nameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// True when a temporary file was finished: the write rewrites the main and
// index headers with the final length and ends the table with its marker
// only after the last record, so a file cut off while being written fails.
bool finishedTemp(const std::string& path, bool table) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::array<uint8_t, 32> head{};
  uint8_t last = 0;
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 32 &&
                    ::pread(fd, head.data(), head.size(), 0) == 32 &&
                    ::pread(fd, &last, 1, st.st_size - 1) == 1;
  ::close(fd);
  if (!read) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (table) {
    const uint64_t records = readU32LE(head, 4);
    return last == 0x1A && size == readU16LE(head, 8) + records * readU16LE(head, 10) + 1;
  }
  return size >= 100 && uint64_t{readU32BE(head, 24)} * 2 == size;
}

}  // namespace

bool GisRecoverInterruptedReplace(const std::string& mainName) {
  // The same four names, in the same order, as the layer's write renames.
  const std::string names[4] = {mainName, GisChangeFileExt(mainName, ".shx"),
                                GisChangeFileExt(mainName, ".dbf"), mainName + ".fld"};
  // A replacement renames only after all its temporary files were finished,
  // so one that was cut short left a missing file with its backup and its
  // finished temporary file. The field-name file is renamed last; a write
  // deletes a temporary one it does not need, so one left over also means
  // a replacement cut short.
  bool cutShort = false;
  for (int i = 0; i < 4; ++i) {
    const std::string temp = GisTempFileName(names[i]);
    if (i < 3 && nameTaken(temp) && !finishedTemp(temp, i == 2)) return false;
    if (!nameTaken(names[i]) && GisFileExists(GisBackupFileName(names[i])) && nameTaken(temp))
      cutShort = true;
  }
  if (!cutShort) return false;

  for (const std::string& name : names) {
    const std::string backup = GisBackupFileName(name);
    if (!GisFileExists(backup)) continue;
    if (nameTaken(name)) {
      // Still beside its temporary file: the write had not moved it yet, so it
      // is the previous content and its backup is an older one.
      if (nameTaken(GisTempFileName(name))) continue;
      if (!GisFileExists(name) || !GisDeleteFile(name)) continue;
    }
    GisRenameFile(backup, name);
  }
  return true;
}

}  // namespace curvista
