// The refusals of a write's lock are what the window and the command line
// show the user as they are: in Polish, naming the user's output (not our
// lock file) and saying why.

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

}  // namespace
}  // namespace curvista
