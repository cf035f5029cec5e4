#pragma once
// An exclusive lock on one layer's set of files while this process writes
// them: an flock on the set's lock file beside them. Another process that
// wants the same set is refused at once, so two runs never mix their files;
// this process may take the lock again (the job holds its output's lock
// around the layer's own save). Owns its share of the lock; the lock file is
// removed when the last holder in this process lets go, if it is one of
// ours (made by a run, marked so): a file of the user's at that name is
// used as the lock, never written or removed.

#include <string>

#include "GisFileSet.h"

namespace curvista {

class GisFileSetLock {
 public:
  // Throws, naming the set's main file (the user's output), "Plik wynikowy
  // … jest właśnie zapisywany …" when another process holds the lock, and
  // "Nie można zapisać pliku wynikowego …" with the cause as detail when the
  // lock file cannot be made (a read-only folder, a link or a directory in
  // its place).
  explicit GisFileSetLock(const GisFileSet& set);
  ~GisFileSetLock();
  GisFileSetLock(const GisFileSetLock&) = delete;
  GisFileSetLock& operator=(const GisFileSetLock&) = delete;

 private:
  std::string path_;
};

}  // namespace curvista
