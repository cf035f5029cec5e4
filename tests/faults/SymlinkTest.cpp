// Links planted at every name a run writes or removes beside its output:
// the output's files, their backups, the fixed temporary names of earlier
// versions, names like the unique temporary ones, the journal, the lock and
// the job's staging set, each pointing at a file of the input or at a name
// that does not exist yet. Every file is created new and exclusive and takes
// its name by rename, so no link is ever written through: the input stays
// byte-identical, no file appears outside the output's folder, and the run
// either writes the complete output or refuses with an error naming the
// link.

#include <gtest/gtest.h>

#include "FaultSupport.h"

namespace curvista::testing {
namespace {

struct LinkCase {
  const char* name;     // the name in out/ that becomes a link
  const char* target;   // what it points to, relative to the test's folder
  const char* refusal;  // the run stops with this error (the link's path
                        // when empty); nullptr: it writes the output
  // The name is none of ours (the plain backup names, the staging and
  // temporary names without unique characters): the user's link stays.
  bool stays = false;
};

constexpr const char* kSameName = "Nie mozna zapisać warstwy pod tą samą nazwą";

TEST(Symlink, NoLinkAtAnyNameOfTheOutputIsWrittenThrough) {
  if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
  TempDir dir;
  const fs::path in = dir.path() / "in";
  const fs::path out = dir.path() / "out";
  fs::create_directories(in);
  WriteShapefile(in / "in.shp", PolygonLayer(20, 40));
  WriteBytes(in / "in.shp.fld", "[GIS Fields]\r\nNAZWA=Nazwa ulicy\r\n");
  WriteBytes(in / "in.prj", "PROJCS[\"x\"]");
  WriteBytes(in / "in.cpg", "UTF-8");
  const Snapshot input = TakeSnapshot(in);

  const std::vector<LinkCase> cases = {
      {"out.shp~tmp", "in/in.shp", nullptr, true},
      {"out.shx~tmp", "in/in.shx", nullptr, true},
      {"out.dbf~tmp", "in/in.dbf", nullptr, true},
      {"out.shp.fld~tmp", "in/in.shp.fld", nullptr, true},
      {"out.prj~tmp", "in/in.prj", nullptr, true},
      {"out.shp~tmpAAAAAA", "in/in.shp", nullptr},
      // The output or its staging set named through a link is the input:
      // refused before anything is written.
      {"out.shp", "in/in.shp", kSameName},
      {"out.shx", "in/in.shx", kSameName},
      {"out.dbf", "in/in.dbf", kSameName},
      {"out.shp.fld", "in/in.shp.fld", kSameName},
      {"out.prj", "in/in.dbf", kSameName},
      {"out.cpg", "in/in.dbf", kSameName},
      {"out.~shp", "in/in.shp", nullptr, true},
      {"out.~dbf", "in/in.dbf", nullptr, true},
      {"out.~prj", "in/in.prj", nullptr, true},
      {"out~job.shp", "in/in.shp", nullptr, true},
      {"out~job.dbf", "in/in.dbf", nullptr, true},
      {"out~job.shp~tmp", "in/in.shp", nullptr, true},
      {"out~job.dbf~tmp", "in/in.dbf", nullptr, true},
      {"out.shp~tmp", "in/new.shp", nullptr, true},
      {"out.prj", "in/new.prj", nullptr},
      // Not a journal of ours: the previous files may stand under their
      // backup names, so the run refuses rather than guess.
      {"out.~journal", "in/in.dbf", ""},
      {"out.~journal~tmpAAAAAA", "in/in.dbf", nullptr},
      {"out.~lock", "in/in.dbf", ""},
      {"out.~lock", "in/new.lock", ""},
  };
  fs::create_directories(dir.path() / "ref");
  ASSERT_EQ(RunChild({CliPath(), "-q", "-o", (dir.path() / "ref" / "out.shp").string(),
                      (in / "in.shp").string()})
                .exitCode,
            0);
  Snapshot complete = TakeSnapshot(dir.path() / "ref");
  complete.erase("out.dbf");  // its header holds the day of writing
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.target);
    fs::remove_all(out);
    fs::create_directories(out);
    fs::create_symlink(dir.path() / c.target, out / c.name);
    const ChildResult r = RunChild({CliPath(), "-q", "--overwrite", "-o",
                                    (out / "out.shp").string(), (in / "in.shp").string()});
    EXPECT_TRUE(TakeSnapshot(in) == input) << "the input changed: " << Describe(TakeSnapshot(in));
    Snapshot after = TakeSnapshot(out);
    if (c.refusal) {
      EXPECT_EQ(r.exitCode, 1) << r.err;
      const std::string expected = *c.refusal ? c.refusal : (out / c.name).string();
      EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
      EXPECT_EQ(after.size(), 1u) << "only the link stays: " << Describe(after);
      continue;
    }
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The output is the complete one; the link itself may stay only where it
    // is no name the output uses (a leftover of another name is removed).
    for (const auto& [name, bytes] : complete)
      EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " is not the new one";
    EXPECT_TRUE(after.count("out.dbf"));
    if (c.stays) {
      EXPECT_TRUE(fs::is_symlink(out / c.name)) << "the user's link went";
      after.erase(c.name);
    }
    for (const auto& [name, bytes] : after)
      EXPECT_TRUE(complete.count(name) || name == "out.dbf") << "left beside the output: " << name;
  }
}

}  // namespace
}  // namespace curvista::testing
