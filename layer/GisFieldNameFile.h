#pragma once
// The field-name file beside a main file (INI text, section "GIS Fields",
// key = column name as stored, value = the field's long name). Plain data;
// owns only its strings.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace curvista {

class GisFieldNameFile {
 public:
  // Larger files are refused as damage: real ones hold a line per column.
  static constexpr int64_t MaxBytes = int64_t{64} << 20;

  // Reads path: lines ending in CR LF, LF or CR, a UTF-8 byte-order mark
  // skipped. A missing file gives no entries; one that cannot be opened or
  // read, or is larger than MaxBytes, throws EGIS_Exception naming it.
  static GisFieldNameFile Load(const std::string& path);

  // The long name recorded for a stored name (case-insensitive key), or
  // nullptr when there is none.
  const std::string* Find(const std::string& storedName) const;
  void Add(std::string storedName, std::string name);
  bool Empty() const { return entries_.empty(); }

  // The file text: "[GIS Fields]" then one key=value line per entry.
  std::string Text() const;
  // Writes Text() to path; throws "0032 Error during writing file" on failure.
  void Save(const std::string& path) const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  // Key with ASCII letters lowered -> its first entry: a damaged file of
  // millions of lines must not make every lookup a scan.
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace curvista
