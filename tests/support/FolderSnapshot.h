#pragma once
// What a folder holds, name by name, to compare before and after a run:
// a test that must leave files untouched compares two snapshots.

#include <filesystem>
#include <map>
#include <string>

#include "FileBytes.h"

namespace curvista::testing {

// Name -> bytes of every entry directly in `dir`; a directory has the value
// "<dir>", a link "<link to TARGET>" and any other file that is not regular
// (a FIFO, which reading would block on) "<special>", so that anything in
// place of a file shows.
using Snapshot = std::map<std::string, std::string>;
inline Snapshot TakeSnapshot(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  Snapshot s;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::file_status st = entry.symlink_status();
    std::string& value = s[entry.path().filename().string()];
    if (fs::is_symlink(st))
      value = "<link to " + fs::read_symlink(entry.path()).string() + ">";
    else if (fs::is_directory(st))
      value = "<dir>";
    else if (fs::is_regular_file(st))
      value = ReadBytes(entry.path());
    else
      value = "<special>";
  }
  return s;
}

// "name (size)" per entry: what a failed comparison prints instead of bytes.
inline std::string Describe(const Snapshot& s) {
  std::string text;
  for (const auto& [name, bytes] : s)
    text += (text.empty() ? "" : ", ") + name + " (" + std::to_string(bytes.size()) + ")";
  return "{" + text + "}";
}

// Makes `dir` hold exactly what `s` holds: what a test puts back before
// each run of a loop that changes the folder.
inline void RestoreSnapshot(const std::filesystem::path& dir, const Snapshot& s) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : s) {
    if (bytes == "<dir>")
      std::filesystem::create_directory(dir / name);
    else
      WriteBytes(dir / name, bytes);
  }
}

// Only the files of one layer (base name without extension, e.g. "out").
inline Snapshot LayerFiles(const Snapshot& all, const std::string& base) {
  Snapshot s;
  for (const auto& [name, bytes] : all)
    if (name.rfind(base + ".", 0) == 0) s[name] = bytes;
  return s;
}

}  // namespace curvista::testing
