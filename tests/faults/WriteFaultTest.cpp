// curvista-cli writing its output under real faults of this machine: a
// folder it may not write to, a locked output file, a directory standing at
// an output name, a file-size limit and a full file system, and an input
// .prj it must not read (a FIFO, a device, a huge file). Each run must end
// with a clear error, the previous output byte-identical (its .prj and .cpg
// too), no temporary or staging file left, and the input unchanged.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>

#include "FaultSupport.h"

namespace curvista::testing {
namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kProjection =
    "PROJCS[\"ETRS89 / Poland CS92\",GEOGCS[\"ETRS89\",DATUM[\"ETRS_1989\"]]]";

bool chattr(const fs::path& path, const char* flag) {
  return RunShell("chattr " + std::string(flag) + " " + ShellQuote(path.string())).exitCode == 0;
}

// Members are public: the fault table's set-up functions work on them.
class WriteFault : public ::testing::Test {
 public:
  void SetUp() override {
    if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
    in_ = dir_.path() / "in";
    out_ = dir_.path() / "out";
    fs::create_directories(in_);
    fs::create_directories(out_);
    // Readable for the run as another user.
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(in_, fs::perms::all, fs::perm_options::add);
    WriteShapefile(in_ / "in.shp", PolygonLayer(20, 40));
    WriteBytes(in_ / "in.prj", kProjection);
    WriteBytes(in_ / "in.cpg", "UTF-8");
    input_ = TakeSnapshot(in_);
    ASSERT_EQ(run().exitCode, 0) << "the previous output";
    previous_ = TakeSnapshot(out_);
  }

  void TearDown() override {
    for (const fs::path& p : unlockAfter_) chattr(p, "-i");
    for (const fs::path& p : unmountAfter_) ::umount(p.c_str());
  }

  ChildResult run(int degree = 1, const ChildOptions& options = {}) {
    return RunChild({CliPath(), "-q", "--overwrite", "-d", std::to_string(degree), "-o",
                     (out_ / "out.shp").string(), (in_ / "in.shp").string()},
                    options);
  }

  bool lock(const fs::path& p) {
    if (!chattr(p, "+i")) return false;
    unlockAfter_.push_back(p);
    return true;
  }

  // A fresh tmpfs at out/ holding the previous output and `spare` bytes more.
  bool mountSmall(uint64_t spare) {
    uint64_t used = 0;
    for (const auto& [name, bytes] : previous_) used += (bytes.size() + 4095) / 4096 * 4096;
    const std::string size = "size=" + std::to_string(used + spare);
    if (::mount("tmpfs", out_.c_str(), "tmpfs", 0, size.c_str()) != 0) return false;
    unmountAfter_.push_back(out_);
    for (const auto& [name, bytes] : previous_) WriteBytes(out_ / name, bytes);
    return true;
  }

  TempDir dir_;
  fs::path in_, out_;
  Snapshot input_, previous_;
  std::vector<fs::path> unlockAfter_, unmountAfter_;
};

struct FaultCase {
  const char* name;
  // Sets the fault up; returns an empty text, or why it cannot be set up here.
  std::function<std::string(WriteFault&, ChildOptions&)> setUp;
  const char* messageCode;  // the message table's number (or its text) expected in the error
  std::string namedFile;    // file name the error must mention
  bool inputFault = false;  // the error names the input's folder, not the output's
};

// Replaces the input's .prj; the input's snapshot then holds the new one.
std::string replaceInputProjection(WriteFault& t,
                                   const std::function<void(const fs::path&)>& make) {
  fs::remove(t.in_ / "in.prj");
  make(t.in_ / "in.prj");
  t.input_ = TakeSnapshot(t.in_);
  return "";
}

TEST_F(WriteFault, EveryFaultEndsInAClearErrorWithThePreviousOutputIntact) {
  const std::vector<FaultCase> cases = {
      {"output folder immutable",
       [](WriteFault& t, ChildOptions&) {
         return t.lock(t.out_) ? "" : "chattr +i is not supported here";
       },
       "Nie można zapisać pliku wynikowego", "out.shp: folder"},
      {"output folder not writable for the user",
       [](WriteFault& t, ChildOptions& o) {
         fs::permissions(t.out_, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
         // Root writes anywhere: run as nobody, who may read the input only.
         if (geteuid() != 0) return "";
         ChildOptions probe;
         probe.uid = kNobody;
         const std::string check = "test -x " + ShellQuote(CliPath()) + " && test -r " +
                                   ShellQuote((t.in_ / "in.shp").string());
         if (RunShell(check, probe).exitCode != 0)
           return "user nobody cannot reach curvista-cli or the input here";
         o.uid = kNobody;
         return "";
       },
       "Nie można zapisać pliku wynikowego", "out.shp: brak uprawnień do zapisu w folderze"},
      {"output .shp locked (immutable)",
       [](WriteFault& t, ChildOptions&) {
         return t.lock(t.out_ / "out.shp") ? "" : "chattr +i is not supported here";
       },
       "0032", "out.shp"},
      {"a directory in place of the output .shp",
       [](WriteFault& t, ChildOptions&) {
         fs::remove(t.out_ / "out.shp");
         fs::create_directory(t.out_ / "out.shp");
         WriteBytes(t.out_ / "out.shp" / "keep.txt", "the user's");
         t.previous_ = TakeSnapshot(t.out_);
         return "";
       },
       "0032", "out.shp"},
      {"rename failing halfway: a directory in place of the output .dbf",
       [](WriteFault& t, ChildOptions&) {
         fs::remove(t.out_ / "out.dbf");
         fs::create_directory(t.out_ / "out.dbf");
         t.previous_ = TakeSnapshot(t.out_);
         return "";
       },
       "0032", "out.dbf"},
      {"a directory in place of the output .prj",
       [](WriteFault& t, ChildOptions&) {
         fs::remove(t.out_ / "out.prj");
         fs::create_directory(t.out_ / "out.prj");
         t.previous_ = TakeSnapshot(t.out_);
         return "";
       },
       "0032", "out.prj"},
      {"disk full while the .prj is written: a .prj above the file-size limit",
       [](WriteFault& t, ChildOptions& o) {
         o.fileSizeLimit = 256 * 1024;
         return replaceInputProjection(t, [](const fs::path& p) {
           WriteBytes(p, std::string(kProjection) + std::string(512 * 1024, ' '));
         });
       },
       "0032", "out.prj~tmp"},
      {"the input's .prj is a FIFO",
       [](WriteFault& t, ChildOptions&) {
         return replaceInputProjection(t, [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); });
       },
       "0030", "in.prj\" (code 0): a FIFO", true},
      {"the input's .prj is /dev/zero",
       [](WriteFault& t, ChildOptions&) {
         return replaceInputProjection(
             t, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); });
       },
       "0030", "in.prj\" (code 0): a character device", true},
      {"the input's .prj is larger than any projection",
       [](WriteFault& t, ChildOptions&) {
         return replaceInputProjection(
             t, [](const fs::path& p) { WriteBytes(p, std::string(3 << 20, 'x')); });
       },
       "0030", "longer than", true},
      {"disk full: file-size limit below the first write",
       [](WriteFault&, ChildOptions& o) {
         o.fileSizeLimit = 8192;
         return "";
       },
       "0032", "out.shp~tmp"},
      {"disk full: a small file system",
       [](WriteFault& t, ChildOptions&) {
         return t.mountSmall(8192) ? "" : "mounting a tmpfs is not permitted here";
       },
       "0032", "~tmp"},
  };
  const Snapshot original = previous_;
  const Snapshot originalInput = input_;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the input and the previous output as the first
    // run left them.
    previous_ = original;
    RestoreSnapshot(out_, original);
    input_ = originalInput;
    fs::remove(in_ / "in.prj");
    WriteBytes(in_ / "in.prj", originalInput.at("in.prj"));

    ChildOptions options;
    const std::string skip = c.setUp(*this, options);
    if (!skip.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << skip << "\n";
      continue;
    }
    const ChildResult r = run(3, options);
    // Looked at before the fault is lifted: a tmpfs hides the folder below.
    const Snapshot after = TakeSnapshot(out_);
    TearDown();
    unlockAfter_.clear();
    unmountAfter_.clear();
    fs::permissions(out_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.messageCode), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.namedFile), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((c.inputFault ? in_ : out_).string()), std::string::npos) << r.err;
    EXPECT_EQ(LeftoverNames(after), std::vector<std::string>{});
    EXPECT_TRUE(after == previous_) << "the previous output changed: " << Describe(after)
                                    << " instead of " << Describe(previous_);
    EXPECT_TRUE(TakeSnapshot(in_) == input_) << "the input changed";
  }
}

// The job saves three times (the input's polygons and the emptied layer into
// its staging files, then the smoothed shapes under the output's name); here
// only the last, largest save hits the limit. Only that save touches the
// output's name, through a replacement, so the previous output stays
// byte-identical and neither a temporary nor a staging file is left.
TEST_F(WriteFault, DiskFullInTheLastSaveLeavesThePreviousOutput) {
  const uint64_t limit = 64 * 1024;
  ASSERT_LT(input_.at("in.shp").size(), limit) << "the first save must fit";
  const fs::path side = dir_.path() / "side";
  fs::create_directories(side);
  ASSERT_EQ(RunChild({CliPath(), "-q", "-d", "3", "-o", (side / "out.shp").string(),
                      (in_ / "in.shp").string()})
                .exitCode,
            0);
  ASSERT_GT(fs::file_size(side / "out.shp"), limit) << "the last save must not fit";

  ChildOptions options;
  options.fileSizeLimit = limit;
  const ChildResult r = run(3, options);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("0032"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  const Snapshot after = TakeSnapshot(out_);
  EXPECT_EQ(LeftoverNames(after), std::vector<std::string>{});
  EXPECT_TRUE(after == previous_) << Describe(after) << " instead of " << Describe(previous_);
  EXPECT_TRUE(TakeSnapshot(in_) == input_) << "the input changed";
}

// A limit set with the shell's `ulimit -f`: the system signals the writer
// the moment a write crosses it, and the signal's default is to end the
// process there, temporaries and staging files left beside the output.
// Unlike the table above the child keeps that default, as it would under a
// user's shell; the programs must turn the signal into a write error
// themselves. curvista-preview is run by hand here, as a user may, into a
// picture the limit cuts short.
TEST_F(WriteFault, AShellsFileSizeLimitEndsInAnErrorNotInTheSignal) {
  struct sigaction previous {};
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ASSERT_EQ(::sigaction(SIGXFSZ, &byDefault, &previous), 0);
  const std::string limited = "ulimit -f 16; exec ";  // 16 blocks of 512 bytes
  const ChildResult r = RunShell(limited + ShellQuote(CliPath()) + " -q --overwrite -d 3 -o " +
                                 ShellQuote((out_ / "out.shp").string()) + " " +
                                 ShellQuote((in_ / "in.shp").string()));
  EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("0032"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  const Snapshot after = TakeSnapshot(out_);
  EXPECT_EQ(LeftoverNames(after), std::vector<std::string>{});
  EXPECT_TRUE(after == previous_) << Describe(after) << " instead of " << Describe(previous_);

  const std::string preview = std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-preview";
  if (fs::exists(preview)) {
    const fs::path picture = dir_.path() / "pic.png";
    const ChildResult p = RunShell(
        "ulimit -f 1; exec " + ShellQuote(preview) + " " + ShellQuote((in_ / "in.shp").string()) +
        " " + ShellQuote((out_ / "out.shp").string()) + " " + ShellQuote(picture.string()));
    EXPECT_EQ(p.signal, 0) << "ended by signal " << p.signal;
    EXPECT_EQ(p.exitCode, 1) << p.err;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      EXPECT_EQ(entry.path().filename().string().find("pic.png"), std::string::npos)
          << entry.path();
  }
  ::sigaction(SIGXFSZ, &previous, nullptr);
}

}  // namespace
}  // namespace curvista::testing
