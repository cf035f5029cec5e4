#pragma once
// The previous GeoPackage under an output's name, held by this run from
// before the smoothing until its replacement is in place. A GeoPackage is a
// SQLite database: a program that has it open (QGIS keeps GeoPackages open
// in WAL mode) or a write cut short leaves pages in its -wal or -journal
// that SQLite applies to whatever file then stands under the name, so a new
// file renamed over an old one still in use turns both into a malformed
// database. The hold asks SQLite itself: it folds the old file's WAL back
// into it (which SQLite allows only to the one connection left) and keeps
// an exclusive lock, so no other connection reads or writes the file until
// the run ends. Owns its connection and a descriptor of the old file.

#include <string>

struct sqlite3;

namespace curvista {

class GeoPackageHold {
 public:
  // Holds `path` when a file stands there; nothing otherwise. Throws, naming
  // the file, when another connection has it open or it is not a database
  // SQLite can lock.
  explicit GeoPackageHold(const std::string& path);
  ~GeoPackageHold();
  GeoPackageHold(const GeoPackageHold&) = delete;
  GeoPackageHold& operator=(const GeoPackageHold&) = delete;

  bool Held() const { return db_ != nullptr; }
  // True when the held file keeps nothing but the layer `layerName`: no
  // other table, view or contents entry, and no metadata, so that a new
  // file with the new layer alone replaces it with nothing lost. False
  // whenever that cannot be told.
  bool HoldsOnly(const std::string& layerName) const;
  // Copies the held file, whole and as it is, to the new file `target`,
  // so that its other layers go with the replaced one.
  void CopyTo(const std::string& target) const;

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  // The old file opened for the copy. POSIX releases every lock the process
  // has on a file when any of its descriptors of it is closed, SQLite's
  // included, so this one stays open until the connection is closed.
  int fd_ = -1;
};

}  // namespace curvista
