/*
 * Takes SQLite's exclusive lock on a file about to be replaced, tells whether that file holds one
 * layer alone, and copies its bytes elsewhere. The constructor ends in one of three ways: db_ open
 * inside a transaction, db_ null because no file was found, or an exception. HoldsOnly queries
 * through that same connection, while CopyTo reads the file through a descriptor of its own, fd_,
 * which is kept for later copies. The destructor ends the transaction, then closes the connection,
 * then the descriptor, and the lock depends on that order.
 */
#include "GeoPackageHold.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "EGIS_Exception.h"
#include "GisFileSystem.h"

namespace curvista {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& cause) {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, path, 0, cause);
}

std::string inUse(const std::string& path) {
  return "plik " + path +
         " jest otwarty w innym programie (np. QGIS); zamknij go tam i uruchom ponownie, "
         "poprzedni plik pozostaje bez zmian";
}

}  // namespace

GeoPackageHold::GeoPackageHold(const std::string& path) : path_(path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;  // nothing to replace
  // lstat describes a symbolic link itself and not its target, so a link is refused here just as a
  // directory is.
  if (!S_ISREG(st.st_mode))
    refuse(path, "poprzedni plik wynikowy nie jest zwykłym plikiem GeoPackage");
  // No URI, no link followed, no file created, no wait for a lock.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. SQLite leaves a
    // null handle only when it could not allocate one.
    const std::string cause = db_ ? sqlite3_errmsg(db_) : "brak pamięci";
    sqlite3_close(db_);
    db_ = nullptr;
    refuse(path, "nie można otworzyć poprzedniego pliku GeoPackage: " + cause);
  }
  // The destructor does not run for an object whose constructor throws, so every refusal after the
  // open has to close the connection itself.
  auto fail = [this](const std::string& cause) {
    sqlite3_close(db_);
    db_ = nullptr;
    refuse(path_, cause);
  };
  sqlite3_busy_timeout(db_, 0);
  // Leaving WAL mode needs the only connection: it fails while any other
  // has the file open, and otherwise writes the WAL's pages into the file
  // and deletes the -wal and -shm. A hot -journal is rolled back on the
  // way (the first read).
  sqlite3_stmt* mode = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=DELETE", -1, &mode, nullptr) != SQLITE_OK)
    fail(sqlite3_errmsg(db_));
  const int step = sqlite3_step(mode);
  std::string result;
  if (step == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(mode, 0);
    result = text ? reinterpret_cast<const char*>(text) : "";
  }
  // Code and message are taken before the finalize, since later calls on the connection may
  // replace them.
  const int code = sqlite3_extended_errcode(db_);
  const std::string message = sqlite3_errmsg(db_);
  sqlite3_finalize(mode);
  if (step == SQLITE_BUSY || step == SQLITE_LOCKED || code == SQLITE_BUSY) fail(inUse(path));
  if (step != SQLITE_ROW) fail("poprzedni plik nie jest bazą GeoPackage: " + message);
  if (result != "delete") fail(inUse(path));
  // The mode change has to come first: an exclusive transaction shuts out readers in
  // rollback-journal mode, but not in WAL mode. It stays open until the destructor.
  if (sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
    fail(inUse(path));
  // Held: no connection but ours reads or writes it now, and none of its
  // sidecars may stay beside the file that takes its name.
  for (const char* sidecar : {"-wal", "-shm", "-journal"}) {
    if (GisNameTaken(path + sidecar))
      fail("obok poprzedniego pliku pozostał " + path + sidecar + "; " + inUse(path));
  }
}

GeoPackageHold::~GeoPackageHold() {
  if (db_) {
    // Only queries ran inside the transaction, so ending it changes nothing in the file.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  if (fd_ >= 0) ::close(fd_);
}

// Every query must run and count 0; one that fails gives false, the answer that keeps the old
// data. With layers roads and rivers, asking about "Roads" counts 1 for rivers, hence false. The
// '!' escapes are needed because a bare _ in LIKE matches any character: without them a user's
// table gpkgroads would pass for a system one.
bool GeoPackageHold::HoldsOnly(const std::string& layerName) const {
  if (!db_) return false;
  // Each query counts what a file of the new layer alone would lose.
  const char* const queries[] = {
      "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view') "
      "AND name NOT LIKE 'gpkg!_%' ESCAPE '!' AND name NOT LIKE 'rtree!_%' ESCAPE '!' "
      "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' AND lower(name) <> lower(?1)",
      "SELECT COUNT(*) FROM gpkg_contents WHERE lower(table_name) <> lower(?1)",
  };
  std::vector<std::string> all(std::begin(queries), std::end(queries));
  // Optional tables, asked about only where the file has them.
  const struct {
    const char* table;
    // Takes the layer name as ?1 like the queries above, so one bind serves all. The metadata test
    // on ?1 always holds, so every metadata row counts.
    const char* query;
  } optional[] = {
      {"gpkg_metadata", "SELECT COUNT(*) FROM gpkg_metadata WHERE ?1 IS NOT NULL"},
      {"gpkg_data_columns",
       "SELECT COUNT(*) FROM gpkg_data_columns WHERE lower(table_name) <> lower(?1)"},
  };
  for (const auto& table : optional) {
    sqlite3_stmt* statement = nullptr;
    // A query on an absent table would fail to prepare and turn the answer into false, so its
    // presence is checked first.
    const std::string exists =
        std::string("SELECT 1 FROM sqlite_master WHERE name = '") + table.table + "'";
    if (sqlite3_prepare_v2(db_, exists.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement);
      return false;
    }
    const int step = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (step == SQLITE_ROW)
      all.emplace_back(table.query);
    else if (step != SQLITE_DONE)
      return false;
  }
  for (const std::string& query : all) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement);
      return false;
    }
    sqlite3_bind_text(statement, 1, layerName.c_str(), -1, SQLITE_TRANSIENT);
    const bool none =
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int64(statement, 0) == 0;
    sqlite3_finalize(statement);
    if (!none) return false;
  }
  return true;
}

// Expects a file at path_; without one the open fails and this throws. Reading at explicit offsets
// leaves the descriptor's position alone, so a second call starts again from byte 0.
void GeoPackageHold::CopyTo(const std::string& target) const {
  auto* self = const_cast<GeoPackageHold*>(this);
  if (fd_ < 0) self->fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEMAPPING, path_, err, std::strerror(err));
  }
  GisNewFile out = GisCreateNewFile(target);
  std::string buffer(size_t{1} << 20, '\0');
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), at);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEMAPPING, path_, err, std::strerror(err));
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      // write may take fewer bytes than offered: if 4096 of 1048576 are taken, the next round goes
      // on from byte 4096 of the buffer.
      const ssize_t put = ::write(out.Fd(), buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, target, err, std::strerror(err));
      }
      done += put;
    }
    at += got;
  }
}

}  // namespace curvista
