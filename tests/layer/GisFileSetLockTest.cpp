// The refusals of a write's lock are what the window and the command line
// show the user as they are: in Polish, naming the user's output (not our
// lock file) and saying why.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "EGIS_Exception.h"
#include "GisFileSet.h"
#include "GisFileSetLock.h"
#include "StorageFixtures.h"

// What runs just before the next rename with no replacing, once, then goes:
// the moment a new lock file is about to take the lock's name, where
// another run may come in.
namespace {
std::function<void()> beforeNextRename;
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
  if (beforeNextRename) {
    const std::function<void()> hook = std::move(beforeNextRename);
    beforeNextRename = nullptr;
    hook();
  }
  return real(fromFolder, from, toFolder, to, flags);
}

namespace curvista {
namespace {

using namespace curvista::testing;
namespace fs = std::filesystem;

struct LockCase {
  const char* name;
  // Sets the case up in the folder; returns "" or why it cannot be here.
  std::function<std::string(const fs::path& folder, int& heldFd)> setUp;
  GisMessage key;
  const char* cause;  // part of the detail; "" for none
};

TEST(GisFileSetLock, RefusalsNameTheOutputAndTheCauseInPolish) {
  const std::vector<LockCase> cases = {
      {"another writer holds the lock",
       [](const fs::path& folder, int& heldFd) {
         heldFd = ::open((folder / "out.~lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         return heldFd >= 0 && ::flock(heldFd, LOCK_EX | LOCK_NB) == 0 ? "" : "flock failed";
       },
       GisMessage::GIS_RS_ERR_OUTPUTBUSY, ""},
      {"a read-only file system",
       [](const fs::path& folder, int&) {
         return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0
                    ? ""
                    : "mounting a tmpfs is not permitted here";
       },
       GisMessage::GIS_RS_ERR_OUTPUTNOTWRITABLE, "tylko do odczytu"},
      {"a folder that is not there",
       [](const fs::path& folder, int&) {
         fs::remove(folder);
         return "";
       },
       GisMessage::GIS_RS_ERR_OUTPUTNOTWRITABLE, "nie istnieje"},
      {"a link at the lock's name",
       [](const fs::path& folder, int&) {
         fs::create_symlink("elsewhere", folder / "out.~lock");
         return "";
       },
       GisMessage::GIS_RS_ERR_OUTPUTNOTWRITABLE, "dowiązanie"},
      {"a folder at the lock's name",
       [](const fs::path& folder, int&) {
         fs::create_directory(folder / "out.~lock");
         return "";
       },
       GisMessage::GIS_RS_ERR_OUTPUTNOTWRITABLE, "pliku blokady"},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = dir.path() / "wyniki";
    fs::create_directory(folder);
    int heldFd = -1;
    if (const std::string why = c.setUp(folder, heldFd); !why.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << why << "\n";
      continue;
    }
    const std::string output = (folder / "out.shp").string();
    try {
      const GisFileSetLock lock{GisFileSet(output)};
      ADD_FAILURE() << "locked";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(e.Key(), c.key) << e.what();
      EXPECT_EQ(e.Name(), output);
      EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
      for (const char* english : {"Error", "errno", ".~lock\" (code"})
        EXPECT_EQ(std::string(e.what()).find(english), std::string::npos) << e.what();
    }
    if (heldFd >= 0) ::close(heldFd);
    ::umount(folder.c_str());
  }
}

// A file at the lock's name that no run made (the user's) serves as the
// lock and stays; one a killed run left carries the runs' mark and goes
// when the lock is let go, as the lock file of a run that ended does.
TEST(GisFileSetLock, OnlyALockFileOfOursIsRemoved) {
  TempDir dir;
  const std::string output = dir / "out.shp";
  const std::string lockName = GisFileSet(output).LockName();
  struct Case {
    const char* name;
    const char* before;  // nullptr: nothing at the name
    bool stays;
  };
  for (const Case& c :
       {Case{"none there", nullptr, false}, Case{"the user's file", "the user's", true},
        Case{"the user's empty file", "", true},
        Case{"left by a killed run", "curvista lock\n", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove(lockName);
    if (c.before) WriteBytes(lockName, c.before);
    { const GisFileSetLock lock{GisFileSet(output)}; }
    EXPECT_EQ(fs::exists(lockName), c.stays);
    if (c.stays) {
      EXPECT_EQ(ReadBytes(lockName), c.before);
    }
  }
}

// A run that takes the lock while this one is making its own lock file
// clears the temporaries beside the output, as it would a killed run's, and
// our new lock file is one of them. This run then finds its file gone when
// it renames it to the lock's name: it must look again and see who holds
// the lock, not report the folder as missing.
TEST(GisFileSetLock, ALockFileClearedAwayByTheRunThatTookTheLockIsMadeAgain) {
  struct Case {
    const char* name;
    bool otherStillHolds;  // the other run holds the lock when ours looks again
  };
  for (const Case& c : {Case{"the other run still writes", true},
                        Case{"the other run has ended meanwhile", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string output = dir / "out.shp";
    const GisFileSet set(output);
    const std::string lockName = set.LockName();
    int otherFd = -1;
    bool cleared = false;
    beforeNextRename = [&] {
      otherFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (otherFd < 0 || ::flock(otherFd, LOCK_EX | LOCK_NB) != 0) return;
      const std::string mark = "curvista lock\n";
      if (::write(otherFd, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) return;
      set.RemoveDeadTemporaries();
      cleared = true;
      if (c.otherStillHolds) return;
      ::unlink(lockName.c_str());
      ::close(otherFd);
      otherFd = -1;
    };
    try {
      const GisFileSetLock lock(set);
      EXPECT_FALSE(c.otherStillHolds) << "locked while the other run held the lock";
      // Ours now, and held: a third opener is refused.
      const int probe = ::open(lockName.c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_GE(probe, 0);
      EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
      ::close(probe);
    } catch (const EGIS_Exception& e) {
      EXPECT_TRUE(c.otherStillHolds) << e.what();
      EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_OUTPUTBUSY) << e.what();
    }
    beforeNextRename = nullptr;
    EXPECT_TRUE(cleared) << "the other run did not come in before the rename";
    if (otherFd >= 0) {
      ::unlink(lockName.c_str());
      ::close(otherFd);
    }
    // Nothing of either run's is left: no lock file, no temporary.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
  }
}

}  // namespace
}  // namespace curvista
