// --preview writes a PNG: given the name of a file of the run it would
// replace the user's input or the output just written with a picture. Every
// such name is refused before anything is read or written (exit 2), under
// any spelling: another path to the same file, a link to one (also one not
// written yet), a hard link, a folder reached through a link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>
#include <iostream>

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

// What already stands at the picture's name: a picture is replaced only
// with --overwrite, as an output is, and only when it is a regular file; a
// name not ending in .png is refused. Each refusal comes before the job, so
// the previous output and the thing at the name stay as they were; a FIFO
// is never opened (the run would wait for a reader).
struct PlaceCase {
  const char* name;
  std::function<std::string(const TempDir&)> picture;  // sets the case up, gives the path
  bool overwrite;
  int exitCode;
  const char* message;  // part of the error; "" for a picture written
};

std::vector<PlaceCase> placeCases() {
  auto file = [](const char* name) {
    return [name](const TempDir& d) {
      WriteBytes(d / name, "the user's");
      return d / name;
    };
  };
  return {
      {"a text file, not a picture name", file("thesis.txt"), true, 2, ".png"},
      {"a picture name without .png", [](const TempDir& d) { return d / "pic"; }, false, 2, ".png"},
      {"an earlier picture, no --overwrite", file("pic.png"), false, 1, "--overwrite"},
      {"an earlier picture, --overwrite", file("pic.png"), true, 0, ""},
      {"a folder",
       [](const TempDir& d) {
         fs::create_directory(d.path() / "pic.png");
         WriteBytes(d / "pic.png/inside", "the user's");
         return d / "pic.png";
       },
       true, 1, "folder"},
      {"a FIFO",
       [](const TempDir& d) {
         ::mkfifo((d / "pic.png").c_str(), 0644);
         return d / "pic.png";
       },
       true, 1, "FIFO"},
      {"a link to the user's file",
       [](const TempDir& d) {
         WriteBytes(d / "notes.txt", "the user's");
         fs::create_symlink(d.path() / "notes.txt", d.path() / "pic.png");
         return d / "pic.png";
       },
       true, 1, "dowiązanie"},
      {"a device node",
       [](const TempDir& d) {
         // The null device's numbers: harmless if it were written.
         if (::mknod((d / "pic.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
           return std::string();
         return d / "pic.png";
       },
       true, 1, "urządzenie"},
  };
}

TEST(PreviewPath, WhatStandsAtThePicturesNameIsReplacedOnlyWhenAllowed) {
  if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
  if (!fs::exists(std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-preview"))
    GTEST_SKIP() << "built without Qt: no preview helper";
  for (const PlaceCase& c : placeCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteShapefile(dir / "in.shp", PolygonLayer(5, 20));
    ASSERT_EQ(RunChild({CliPath(), "-q", "-o", dir / "out.shp", dir / "in.shp"}).exitCode, 0);
    const std::string picture = c.picture(dir);
    if (picture.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": mknod is not permitted here\n";
      continue;
    }
    const Snapshot before = WithoutTableDates(TakeSnapshot(dir.path()));
    std::vector<std::string> args = {CliPath(), "-q", "-d", "3", "--preview", picture};
    if (c.overwrite) args.push_back("--overwrite");
    args.insert(args.end(), {"-o", dir / "out.shp", dir / "in.shp"});
    struct stat placeBefore {};
    ::lstat(picture.c_str(), &placeBefore);
    const ChildResult r = RunChild(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const Snapshot after = WithoutTableDates(TakeSnapshot(dir.path()));
    if (c.exitCode != 0) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(picture), std::string::npos) << r.err;
      EXPECT_TRUE(after == before) << Describe(after);
      struct stat placeAfter {};
      ::lstat(picture.c_str(), &placeAfter);
      EXPECT_EQ(placeAfter.st_mode, placeBefore.st_mode) << "the kind of file at the name changed";
      EXPECT_EQ(placeAfter.st_ino, placeBefore.st_ino);
    } else {
      EXPECT_EQ(ReadBytes(picture).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
      for (const auto& [name, bytes] : after) EXPECT_FALSE(IsLeftoverName(name)) << name;
    }
  }
}

// curvista-preview is on the PATH once installed, and a user may run it by
// hand: the same rule holds there, and its picture too takes its name only
// when it is complete.
TEST(PreviewPath, ThePreviewProgramRunByHandKeepsTheSameRule) {
  const std::string preview = std::string(CURVISTA_BINARY_DIR) + "/cli/curvista-preview";
  if (!fs::exists(preview)) GTEST_SKIP() << "built without Qt: no preview helper";
  std::vector<PlaceCase> cases = placeCases();
  cases.push_back({"a link to the input",
                   [](const TempDir& d) {
                     fs::create_symlink(d.path() / "in.shp", d.path() / "pic.png");
                     return d / "pic.png";
                   },
                   true, 2, "wejściowej"});
  cases.push_back({"a hard link of the result's table",
                   [](const TempDir& d) {
                     fs::create_hard_link(d.path() / "out.dbf", d.path() / "pic.png");
                     return d / "pic.png";
                   },
                   true, 2, "wynikowej"});
  cases.push_back({"a new picture", [](const TempDir& d) { return d / "new.png"; }, false, 0, ""});
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteShapefile(dir / "in.shp", PolygonLayer(5, 20));
    ASSERT_EQ(RunChild({CliPath(), "-q", "-o", dir / "out.shp", dir / "in.shp"}).exitCode, 0);
    const std::string picture = c.picture(dir);
    if (picture.empty()) continue;
    const Snapshot before = TakeSnapshot(dir.path());
    std::vector<std::string> args = {preview};
    if (c.overwrite) args.push_back("--overwrite");
    args.insert(args.end(), {dir / "in.shp", dir / "out.shp", picture});
    const ChildResult r = RunChild(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const Snapshot after = TakeSnapshot(dir.path());
    if (c.exitCode != 0) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_TRUE(after == before) << Describe(after);
    } else {
      EXPECT_EQ(ReadBytes(picture).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
      for (const auto& [name, bytes] : after) EXPECT_FALSE(IsLeftoverName(name)) << name;
    }
  }
}

}  // namespace
}  // namespace curvista::testing
