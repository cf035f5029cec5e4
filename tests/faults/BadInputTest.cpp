// curvista-cli on damaged and unusual inputs: each must end in its stated
// result (a clear error naming the file, or a normal run), write no output
// file when it fails, and leave the input byte-identical. The table in
// docs/bad-inputs.md lists the same cases; this test checks it stays true.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>

#include "FaultSupport.h"

namespace curvista::testing {
namespace {

// Three lines: 2 points, 3 points, and two parts of 2 points each. Record
// k's header starts at recordAt(k).
FixtureLayer threeLines() {
  // recordAt and the byte offsets used in badInputs are computed from this exact layout, so a
  // change in the number of parts or points here must be carried over to them.
  FixtureLayer layer;
  layer.shapeType = 3;
  // The case with the .dbf header length 32 bytes short counts five descriptors (32 + 32 * 5 + 1),
  // so the number of columns is fixed by it as well.
  layer.fields = AllKindsOfFields();
  layer.records.push_back(FixtureRecord{{Ring{{0, 0}, {1, 2}}}, AllKindsValues(0)});
  layer.records.push_back(FixtureRecord{{Ring{{10, 0}, {11, 2}, {12, 4}}}, AllKindsValues(1)});
  layer.records.push_back(
      FixtureRecord{{Ring{{20, 0}, {21, 2}}, Ring{{22, 0}, {23, 2}}}, AllKindsValues(2)});
  return layer;
}
size_t recordAt(int k) {
  // Record header, shape type, box, the two counts, one part start and the points: 88 bytes for
  // record 1 and 104 for record 2. Record 3 needs no size, as nothing is looked up behind it.
  const size_t sizes[] = {8 + 4 + 32 + 8 + 4 + 2 * 16, 8 + 4 + 32 + 8 + 4 + 3 * 16};
  // The main file's header takes 100 bytes, so the records start at 100, 188 and 292. k counts
  // from 1 and may be at most 3; a larger k would read past the end of sizes.
  size_t at = 100;
  for (int i = 1; i < k; ++i) at += sizes[i - 1];
  return at;
}
// Offsets inside record k's content (after the 8-byte record header).
constexpr size_t kParts = 8 + 4 + 32;
// The offsets already include the 8-byte record header and are added straight to recordAt(k): part
// count at 44, point count at 48, first part start at 52.
constexpr size_t kPoints = kParts + 4;
// Record 3 has a second part start 4 bytes further on. Setting that one to 0 leaves the first part
// without points and gives all four to the second, which is why that case expects one part in the
// output.
constexpr size_t kFirstStart = kPoints + 4;

// The input set as bytes in memory. A case's damage edits it, and only afterwards does the test
// write it to disk, so the damage can be anything from one changed byte to a missing file.
struct Files {
  std::string shp, shx, dbf;
  bool noShx = false, noDbf = false;
  std::string fld;                           // written when not empty
  std::map<std::string, std::string> extra;  // more files beside them, by name
  bool shpIsDirectory = false;
};

// An aggregate filled by position in badInputs: a case may leave out the trailing members, but one
// that sets keepAttributes must also give outputParts, if only as an empty list.
struct BadInput {
  const char* name;  // also the first column of its row in docs/bad-inputs.md
  // Gets a copy of the valid files, so no case sees the damage done by another.
  std::function<void(Files&)> damage;
  int exitCode;
  // Texts the error output must hold (the message number and the file).
  std::vector<std::string> says;
  // For a run that succeeds: the part count of each output shape as GDAL
  // reads it (not checked when empty).
  std::vector<size_t> outputParts = {};
  bool keepAttributes = false;  // run with --keep-attributes
};

// Replaces the three files by those of `layer`.
void useLayer(Files& f, const FixtureLayer& layer) {
  // Only shp, shx and dbf are replaced; flags, the .fld text and extra files stay as they were.
  // The bytes are read back into f, which therefore doesn't depend on the scratch folder
  // afterwards.
  TempDir scratch;
  const fs::path shp = scratch.path() / "x.shp";
  WriteShapefile(shp, layer);
  f.shp = ReadBytes(shp);
  f.shx = ReadBytes(scratch.path() / "x.shx");
  f.dbf = ReadBytes(scratch.path() / "x.dbf");
}

// Two lines, the second made of the given parts.
FixtureLayer lineWithParts(const Parts& parts) {
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = AllKindsOfFields();
  // This plain one-part line is why the expected part counts of the cases built on it begin with
  // 1: an empty middle part in the second record gives {1, 2}.
  layer.records.push_back(FixtureRecord{{Ring{{0, 0}, {1, 2}}}, AllKindsValues(0)});
  layer.records.push_back(FixtureRecord{parts, AllKindsValues(1)});
  return layer;
}

// The first vertex's X of the first record set to v, under the header's box.
std::function<void(Files&)> firstVertexX(double v) {
  // The lambda runs after this function has returned, so v is captured by value. With one part
  // start in record 1, the X lies at byte 100 + 52 + 4 = 156.
  return [v](Files& f) { SetDouble(f.shp, recordAt(1) + kFirstStart + 4, v); };
}

std::vector<BadInput> badInputs() {
  // Captured by value in the lambda below, which outlives this call. The value can't be compared
  // with ==, so the cases look for its effect in the error text.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {".shp cut inside its last record",
       [](Files& f) { f.shp.resize(f.shp.size() - 10); },
       1,
       {"0034", "in.shp\""}},
      {".shp shorter than its header", [](Files& f) { f.shp.resize(60); }, 1, {"0034", "in.shp\""}},
      {".shp empty", [](Files& f) { f.shp.clear(); }, 1, {"0034", "in.shp\""}},
      // An index that disagrees with the main file is not used: the records
      // are read in order, each once, and the user is warned.
      {".shx entry pointing past the end of the .shp",
       [](Files& f) { SetBE32(f.shx, 100 + 8, 1 << 20); },
       0,
       {"Ostrzeżenie", "in.shx", "in.shp", "read from"},
       {1, 1, 2}},
      {".shx with fewer entries than the records",
       [](Files& f) { f.shx.resize(100 + 2 * 8); },
       0,
       {"Ostrzeżenie", "in.shx"},
       {1, 1, 2}},
      {".shx with more entries than the records",
       [](Files& f) { f.shx += f.shx.substr(100 + 2 * 8, 8); },
       0,
       {"Ostrzeżenie", "in.shx"},
       {1, 1, 2}},
      {".shx with an entry repeated",
       [](Files& f) { f.shx.replace(100 + 8, 8, f.shx.substr(100, 8)); },
       0,
       {"Ostrzeżenie", "in.shx"},
       {1, 1, 2}},
      {".shx entries out of order",
       [](Files& f) {
         // Entries are 8 bytes each, starting at byte 100. The second is kept aside because the
         // next line overwrites it with the third.
         const std::string second = f.shx.substr(100 + 8, 8);
         f.shx.replace(100 + 8, 8, f.shx.substr(100 + 16, 8));
         f.shx.replace(100 + 16, 8, second);
       },
       0,
       {"Ostrzeżenie", "in.shx"},
       {1, 1, 2}},
      {".shx entry lengths that disagree with their records",
       [](Files& f) {
         // Entries still follow one another, but record 1 is said to be 16
         // bytes longer and record 2 as much shorter.
         const auto field = [&](size_t at) {
           // Index numbers are big-endian and count 16-bit words, so the 8 added or taken below
           // stands for 16 bytes.
           return static_cast<int32_t>(bytefields::get(f.shx, at, 4, true));
         };
         // In words, record 1's length goes from 40 to 48, record 2's offset from 94 to 102 and
         // its length from 48 to 40. Record 2 still ends at 102 + 4 + 40 = 146, where record 3
         // begins, so only a comparison with the lengths in the .shp shows the disagreement.
         SetBE32(f.shx, 100 + 4, field(100 + 4) + 8);
         SetBE32(f.shx, 100 + 8, field(100 + 8) + 8);
         SetBE32(f.shx, 100 + 12, field(100 + 12) - 8);
       },
       0,
       {"Ostrzeżenie", "in.shx", "gives content length"},
       {1, 1, 2}},
      {"a record of a shape type code that is no shape type",
       [](Files& f) { SetLE32(f.shp, recordAt(2) + 8, 7); },
       1,
       {"0034", "in.shp\"", "record 2 ", "shape type code 7"}},
      {"part start beyond the point count",
       [](Files& f) { SetLE32(f.shp, recordAt(3) + kFirstStart + 4, 9); },
       1,
       {"0034", "in.shp\"", "part start beyond"}},
      {"an empty part (two equal part starts)",
       [](Files& f) { SetLE32(f.shp, recordAt(3) + kFirstStart + 4, 0); },
       0,
       {},
       {1, 1, 1}},
      {"a line with an empty last part",
       [](Files& f) {
         useLayer(f, lineWithParts({Ring{{10, 0}, {11, 2}, {12, 1}}, Ring{}}));
       },
       0,
       {},
       {1, 1}},
      {"a line with an empty first part",
       [](Files& f) {
         useLayer(f, lineWithParts({Ring{}, Ring{{10, 0}, {11, 2}, {12, 1}}}));
       },
       0,
       {},
       {1, 1}},
      {"a line with an empty middle part",
       [](Files& f) {
         useLayer(f, lineWithParts({Ring{{10, 0}, {11, 2}}, Ring{}, Ring{{20, 0}, {21, 2}}}));
       },
       0,
       {},
       {1, 2}},
      {"a polygon with an empty ring",
       [](Files& f) {
         // The empty ring sits between a shell and its hole. The expected two parts show that it
         // is dropped while the hole after it is kept.
         FixtureLayer layer =
             lineWithParts({Square(0, 0, 10, true), Ring{}, Square(2, 2, 2, false)});
         // The layer was built as lines. For a polygon layer the first record's two-point line has
         // to give way to a closed ring too, or the case would test more than the empty ring.
         layer.shapeType = 5;
         layer.records[0].parts = {Square(20, 0, 4, true)};
         useLayer(f, layer);
       },
       0,
       {},
       {1, 2}},
      {"first part not starting at 0",
       [](Files& f) { SetLE32(f.shp, recordAt(2) + kFirstStart, 1); },
       1,
       {"0034", "in.shp\""}},
      {"point count 2^31-1",
       [](Files& f) { SetLE32(f.shp, recordAt(1) + kPoints, 0x7FFFFFFF); },
       1,
       {"0034", "in.shp\""}},
      {"negative part count",
       [](Files& f) { SetLE32(f.shp, recordAt(1) + kParts, -1); },
       1,
       {"0034", "in.shp\""}},
      {"record content length 0",
       [](Files& f) { SetBE32(f.shp, recordAt(1) + 4, 0); },
       1,
       {"0034", "in.shp\""}},
      {"record content length 2^31-1 words",
       [](Files& f) { SetBE32(f.shp, recordAt(1) + 4, 0x7FFFFFFF); },
       1,
       {"0034", "in.shp\""}},
      {"header extent beyond 1e100",
       [](Files& f) {
         const double huge = 1e200;
         SetDouble(f.shp, 52, huge);  // Xmax
       },
       1,
       {"0082"}},
      {"header extent not a number (recomputed from the shapes)",
       [nan](Files& f) { SetDouble(f.shp, 36, nan); },
       0,
       {}},
      {"a coordinate beyond 1e100 under an empty header box",
       [](Files& f) {
         // Xmin, Ymin, Xmax, Ymax with the minimum above the maximum, which marks a box that holds
         // nothing. It goes into both headers, so they agree and the error has to come from the
         // vertex itself.
         const double empty[4] = {1, 1, -1, -1};
         SetDouble(f.shp, recordAt(1) + kFirstStart + 4, 1e200);
         for (size_t i = 0; i < 4; ++i) {
           SetDouble(f.shp, 36 + 8 * i, empty[i]);
           SetDouble(f.shx, 36 + 8 * i, empty[i]);
         }
       },
       1,
       {"0034", "in.shp\"", "record 1 ", "vertex 1 "}},
      {"a vertex that is not a number",
       firstVertexX(nan),
       1,
       {"0034", "in.shp\"", "record 1 ", "vertex 1 "}},
      {"a vertex at infinity",
       firstVertexX(std::numeric_limits<double>::infinity()),
       1,
       {"0034", "in.shp\"", "record 1 "}},
      {"a vertex at minus infinity",
       firstVertexX(-std::numeric_limits<double>::infinity()),
       1,
       {"0034", "in.shp\"", "record 1 "}},
      {"a vertex beyond 1e100 under a sane header box",
       [](Files& f) {
         // Squares overflow from about 1.4e154.
         SetDouble(f.shp, recordAt(3) + kFirstStart + 8 + 3 * 16 + 8, -2e154);
       },
       1,
       {"0034", "in.shp\"", "record 3 ", "vertex 4 "}},
      {"a polygon record in a polyline file",
       [](Files& f) { SetLE32(f.shp, recordAt(2) + 8, 5); },
       1,
       {"0034", "in.shp\"", "record 2 is a polygon in a layer of polylines"}},
      {".dbf header length past the end of the file",
       [](Files& f) { SetLE16(f.dbf, 8, 30000); },
       1,
       {"0034", "in.dbf\""}},
      {".dbf header length beyond a signed 16-bit number",
       [](Files& f) { SetLE16(f.dbf, 8, 0xFFF0); },
       1,
       {"in.dbf\""}},
      {".dbf header length 32 bytes short of its descriptors",
       [](Files& f) { SetLE16(f.dbf, 8, 32 + 32 * 5 + 1 - 32); },
       1,
       {"0034", "in.dbf\"", "terminator"}},
      {".dbf descriptors ending with 0x0A, as in some tables of the 1990s",
       [](Files& f) {
         // The header length is a little-endian 16-bit number at bytes 8 and 9. Without the casts
         // to unsigned char, a byte of 0x80 or more could be sign-extended and spoil the sum. The
         // terminator is the header's last byte.
         const size_t headerLength = static_cast<unsigned char>(f.dbf[8]) |
                                     static_cast<size_t>(static_cast<unsigned char>(f.dbf[9])) << 8;
         f.dbf[headerLength - 1] = '\x0A';
       },
       0,
       {}},
      {".dbf record length shorter than its columns",
       [](Files& f) { SetLE16(f.dbf, 10, 5); },
       1,
       {"0034", "in.dbf\""}},
      {".dbf record count beyond the file",
       [](Files& f) { SetLE32(f.dbf, 4, 1000000); },
       1,
       {"0034", "in.dbf\""}},
      {".dbf with fewer records than the .shp, attributes kept",
       [](Files& f) { SetLE32(f.dbf, 4, 2); },
       1,
       {"0034", "in.dbf\"", "record 3"},
       {},
       true},
      {".dbf unknown column type", [](Files& f) { f.dbf[32 + 11] = 'X'; }, 1, {"0011"}},
      {".dbf column width 0 (the column holds nothing)",
       [](Files& f) { f.dbf[32 + 16] = 0; },
       0,
       {}},
      {".dbf beside a .DBF (two tables differing only in case)",
       [](Files& f) { f.extra["in.DBF"] = f.dbf; },
       1,
       {"0030", "in.DBF and ", "in.dbf both exist", "ambiguous"}},
      {".dbf missing", [](Files& f) { f.noDbf = true; }, 1, {"0030", "in.dbf\""}},
      {".shp a directory", [](Files& f) { f.shpIsDirectory = true; }, 1, {"0030", "in.shp\""}},
      {".shx missing (read by scanning)", [](Files& f) { f.noShx = true; }, 0, {}},
      {".fld of garbage bytes",
       [](Files& f) { f.fld = std::string("\0\xff[GIS Fields\n==\n\x01", 19); },
       0,
       {}},
      {".fld naming a column after another one (entry ignored)",
       [](Files& f) { f.fld = "[GIS Fields]\r\nNUMER=NAZWA\r\n"; },
       0,
       {}},
      {".fld of 200000 lines",
       [](Files& f) {
         f.fld = "[GIS Fields]\n";
         for (int i = 0; i < 200000; ++i) f.fld += "K" + std::to_string(i) + "=v\n";
       },
       0,
       {}},
      {"a point layer",
       [](Files& f) {
         // The shape type is at byte 32 of both headers, and 1 means points. The records keep
         // their polyline code.
         SetLE32(f.shp, 32, 1);
         SetLE32(f.shx, 32, 1);
       },
       1,
       {"nie została rozpoznana"}},
  };
}

class BadInputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so a build without the program
    // reports a skip and not a failure for every case.
    if (!fs::exists(CliPath())) GTEST_SKIP() << "curvista-cli is not built";
    const fs::path base = dir_.path() / "valid.shp";
    WriteShapefile(base, threeLines());
    valid_.shp = ReadBytes(base);
    valid_.shx = ReadBytes(dir_.path() / "valid.shx");
    valid_.dbf = ReadBytes(dir_.path() / "valid.dbf");
  }

  TempDir dir_;
  Files valid_;
};

TEST_F(BadInputFiles, EachDamageGivesItsResultAndTouchesNothing) {
  for (const BadInput& c : badInputs()) {
    SCOPED_TRACE(c.name);
    const fs::path work = dir_.path() / "work";
    // Output of the previous case would otherwise still be here, and could pass for this case's
    // own or show up in the snapshot.
    fs::remove_all(work);
    fs::create_directories(work);
    Files f = valid_;
    c.damage(f);
    if (f.shpIsDirectory) {
      // The bytes in f.shp are ignored in this case; the other files are still written beside the
      // directory.
      fs::create_directory(work / "in.shp");
    } else {
      WriteBytes(work / "in.shp", f.shp);
    }
    if (!f.noShx) WriteBytes(work / "in.shx", f.shx);
    if (!f.noDbf) WriteBytes(work / "in.dbf", f.dbf);
    if (!f.fld.empty()) WriteBytes(work / "in.shp.fld", f.fld);
    for (const auto& [name, bytes] : f.extra) WriteBytes(work / name, bytes);
    // Taken after the last input file is written and before the run, so every difference found
    // later comes from the program.
    const Snapshot before = TakeSnapshot(work);

    // No output path is given; the result is expected beside the input as in_.shp, in_.shx and
    // in_.dbf.
    std::vector<std::string> args = {CliPath(), "-q", (work / "in.shp").string()};
    // Inserted behind the program's path, which must stay the first argument.
    if (c.keepAttributes) args.insert(args.begin() + 1, "--keep-attributes");
    const ChildResult r = RunChild(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (const std::string& text : c.says) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    Snapshot after = TakeSnapshot(work);
    // Only a successful run has its three output files taken out of the snapshot. After a failure
    // nothing is removed, so a partial output left behind makes the comparison below fail.
    if (c.exitCode == 0) {
      EXPECT_TRUE(after.count("in_.shp") && after.count("in_.shx") && after.count("in_.dbf"))
          << Describe(after);
      if (!c.outputParts.empty()) {
        const OgrLayer out = ReadWithOgr(work / "in_.shp");
        std::vector<size_t> parts;
        for (const auto& feature : out.features) parts.push_back(feature.parts.size());
        EXPECT_EQ(parts, c.outputParts) << "parts per output shape";
        EXPECT_TRUE(out.messages.empty()) << out.messages.front();
      }
      for (const char* name : {"in_.shp", "in_.shx", "in_.dbf"}) after.erase(name);
    }
    // One comparison covers both promises: the input keeps its bytes, and no file appears besides
    // the expected output.
    EXPECT_TRUE(after == before) << "files changed or added: " << Describe(after) << " instead of "
                                 << Describe(before);
  }
}

// Every case of the test is a row of the documentation's table, and each row
// states the result the case checks (exit code, message number).
TEST(BadInputTable, DocumentsEveryCaseWithItsResult) {
  std::ifstream doc(std::string(CURVISTA_SOURCE_DIR) + "/docs/bad-inputs.md");
  ASSERT_TRUE(doc) << "docs/bad-inputs.md is missing";
  std::map<std::string, std::string> rows;
  std::string line;
  while (std::getline(doc, line)) {
    if (line.rfind("| ", 0) != 0) continue;
    // A row "| .shp empty | exit 1 |" gives the key ".shp empty" and keeps the rest as its text.
    // The table's heading may land in the map as well, which does no harm because rows are only
    // looked up by case name.
    const size_t end = line.find(" |", 2);
    if (end == std::string::npos) continue;
    rows[line.substr(2, end - 2)] = line.substr(end + 2);
  }
  for (const BadInput& c : badInputs()) {
    SCOPED_TRACE(c.name);
    const auto row = rows.find(c.name);
    // Must be an ASSERT, since the lines below dereference row. The first case without a row
    // therefore ends the test.
    ASSERT_NE(row, rows.end()) << "no row for this case";
    EXPECT_NE(row->second.find("exit " + std::to_string(c.exitCode)), std::string::npos)
        << row->second;
    for (const std::string& text : c.says) {
      // Picks the message numbers out of says: "0034" is four characters starting with a digit and
      // must be in the row, while texts such as "in.shx" are checked only against the program's
      // error output. The cast is needed because isdigit is undefined for negative values.
      if (text.size() == 4 && std::isdigit(static_cast<unsigned char>(text[0]))) {
        EXPECT_NE(row->second.find(text), std::string::npos) << row->second;
      }
    }
  }
}

}  // namespace
}  // namespace curvista::testing
