// A power cut soon after a run reported its output written. The output's
// folder is an ext4 file system in an image file, mounted through a loop
// device; what the loop device has received by a moment is what a disk
// would hold if the power went then, and a copy of the image file read at
// that moment is such a disk. (Dropping caches or unmounting would write
// everything first, which is no power cut.) Mounted, the copy replays its
// journal as after a real one. A run that said "done" must have left its
// new files there, whole, however much of the rest the system had still
// to write: the backups it deleted are gone for good.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "FaultSupport.h"

namespace curvista::testing {
namespace {

// An ext4 image mounted at a folder, unmounted and detached when done.
class LoopMount {
 public:
  // Empty when mounted, else why not.
  std::string Mount(const fs::path& image, const fs::path& at, const char* options) {
    const ChildResult r = RunShell("mount -o loop," + std::string(options) + " " +
                                   ShellQuote(image.string()) + " " + ShellQuote(at.string()));
    if (r.exitCode != 0) return "mount: " + r.err;
    at_ = at;
    return {};
  }
  ~LoopMount() {
    if (!at_.empty()) ::umount(at_.c_str());
  }

 private:
  fs::path at_;
};

TEST(PowerCut, AnOutputReportedWrittenSurvivesACutSecondsLater) {
  if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
  if (::geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
  TempDir dir;
  const fs::path image = dir.path() / "disk.img";
  const fs::path live = dir.path() / "live";
  const fs::path after = dir.path() / "after";
  fs::create_directories(live);
  fs::create_directories(after);
  if (RunShell("truncate -s 64M " + ShellQuote(image.string()) + " && mkfs.ext4 -q -F " +
               ShellQuote(image.string()))
          .exitCode != 0)
    GTEST_SKIP() << "mkfs.ext4 is not available";
  WriteShapefile(dir / "in.shp", PolygonLayer(200, 400));
  WriteBytes(dir / "in.prj", "PROJCS[\"ETRS89 / Poland CS92\"]");
  WriteBytes(dir / "in.cpg", "UTF-8");

  Snapshot reported;
  {
    LoopMount mount;
    // The journal commits every second, so that the cut below comes after
    // the renames reached the disk, as the one a user met did.
    if (const std::string why = mount.Mount(image, live, "commit=1"); !why.empty())
      GTEST_SKIP() << "loop devices are not available here: " << why;
    const auto cli = [&](int degree) {
      return RunChild({CliPath(), "-q", "--overwrite", "-d", std::to_string(degree), "-o",
                       (live / "out.shp").string(), dir / "in.shp"});
    };
    ASSERT_EQ(cli(1).exitCode, 0) << "the previous output";
    ::sync();  // the previous output is on the disk, as one written long ago
    const ChildResult r = cli(3);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    reported = TakeSnapshot(live);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // The cut: the disk as the loop device has it now.
    ASSERT_EQ(RunShell("cp --sparse=always " + ShellQuote(image.string()) + " " +
                       ShellQuote((dir.path() / "cut.img").string()))
                  .exitCode,
              0);
  }
  // Read-write: mounting replays the file system's journal, as after a cut.
  LoopMount mount;
  ASSERT_EQ(mount.Mount(dir.path() / "cut.img", after, "rw"), "");
  const Snapshot survived = TakeSnapshot(after);
  EXPECT_TRUE(survived == reported)
      << "after the cut: " << Describe(survived) << "\nreported written: " << Describe(reported);
  EXPECT_GT(survived.count("out.shx") ? survived.at("out.shx").size() : 0u, 100u);
}

}  // namespace
}  // namespace curvista::testing
