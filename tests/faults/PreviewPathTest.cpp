// --preview writes a PNG: given the name of a file of the run it would
// replace the user's input or the output just written with a picture. Every
// such name is refused before anything is read or written (exit 2), under
// any spelling: another path to the same file, a link to one (also one not
// written yet), a hard link, a folder reached through a link.

#include <gtest/gtest.h>

#include <functional>

#include "FaultSupport.h"

namespace curvista::testing {
namespace {

struct PreviewCase {
  const char* name;
  std::function<std::string(const TempDir&)> picture;  // sets the case up, gives the path
};

TEST(PreviewPath, APictureNamingAFileOfTheRunIsRefused) {
  if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
  if (!fs::exists(std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-preview"))
    GTEST_SKIP() << "built without Qt: no preview helper";
  auto plain = [](const char* file) { return [file](const TempDir& d) { return d / file; }; };
  const std::vector<PreviewCase> cases = {
      {"the input .shp", plain("in.shp")},
      {"the input .shx", plain("in.shx")},
      {"the input .dbf", plain("in.dbf")},
      {"the input .prj", plain("in.prj")},
      {"the input .shp.fld", plain("in.shp.fld")},
      {"the output .shp", plain("out.shp")},
      {"the output .dbf", plain("out.dbf")},
      {"the output .cpg, not there yet", plain("out.cpg")},
      {"a staging file", plain("out~job.shp")},
      {"a backup", plain("out.~dbf")},
      {"the lock", plain("out.~lock")},
      {"another path to the input",
       [](const TempDir& d) {
         fs::create_directory(d.path() / "sub");
         return d / "sub/../in.shp";
       }},
      {"a link to the input .dbf",
       [](const TempDir& d) {
         fs::create_symlink(d.path() / "in.dbf", d.path() / "pic.png");
         return d / "pic.png";
       }},
      {"a link to the output .shx, not written yet",
       [](const TempDir& d) {
         fs::create_symlink("out.shx", d.path() / "pic.png");
         return d / "pic.png";
       }},
      {"a hard link of the input .shp",
       [](const TempDir& d) {
         fs::create_hard_link(d.path() / "in.shp", d.path() / "pic.png");
         return d / "pic.png";
       }},
      {"the input through a linked folder",
       [](const TempDir& d) {
         fs::create_directory_symlink(d.path(), d.path() / "again");
         return d / "again/in.shp";
       }},
  };
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteShapefile(dir / "in.shp", PolygonLayer(5, 20));
    WriteBytes(dir / "in.shp.fld", "[GIS Fields]\r\nNAZWA=Nazwa ulicy\r\n");
    WriteBytes(dir / "in.prj", "PROJCS[\"x\"]");
    const std::string picture = c.picture(dir);
    const Snapshot before = TakeSnapshot(dir.path());
    const ChildResult r =
        RunChild({CliPath(), "-q", "--preview", picture, "-o", dir / "out.shp", dir / "in.shp"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("--preview"), std::string::npos) << r.err;
    EXPECT_TRUE(TakeSnapshot(dir.path()) == before) << Describe(TakeSnapshot(dir.path()));
  }
}

// A picture of its own name is written, through a new file renamed into
// place: a link standing at its name is replaced, what it points to stays.
TEST(PreviewPath, ALinkAtThePicturesNameIsReplacedNotWrittenThrough) {
  if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
  if (!fs::exists(std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-preview"))
    GTEST_SKIP() << "built without Qt: no preview helper";
  TempDir dir;
  WriteShapefile(dir / "in.shp", PolygonLayer(5, 20));
  WriteBytes(dir / "notes.txt", "the user's");
  fs::create_symlink(dir.path() / "notes.txt", dir.path() / "pic.png");
  const ChildResult r = RunChild(
      {CliPath(), "-q", "--preview", dir / "pic.png", "-o", dir / "out.shp", dir / "in.shp"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "notes.txt"), "the user's");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "pic.png"));
  EXPECT_EQ(ReadBytes(dir / "pic.png").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  for (const auto& [name, bytes] : TakeSnapshot(dir.path()))
    EXPECT_EQ(name.find("~tmp"), std::string::npos) << name;
}

}  // namespace
}  // namespace curvista::testing
