#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>
#include <string>
#include <vector>

#include "EGIS_Exception.h"
#include "StorageFixtures.h"
#include "TGIS_BufferedFileStream.h"

namespace curvista {
namespace {

using namespace curvista::testing;

std::string countingBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 251);
  return s;
}

TEST(TGIS_BufferedFileStream, ShortFileReadReturnsWhatIsThereAndReachesEnd) {
  TempDir dir;
  WriteBytes(dir / "five", "abcde");
  TGIS_BufferedFileStream s(dir / "five", false);
  char out[10] = {};
  EXPECT_EQ(s.Read(out, 10), 5);
  EXPECT_EQ(std::string(out, 5), "abcde");
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(s.Read(out, 10), 0);
}

TEST(TGIS_BufferedFileStream, SmallReadsComeFromTheBufferLongReadsGoStraight) {
  TempDir dir;
  const std::string data = countingBytes(20000);
  WriteBytes(dir / "data", data);
  TGIS_BufferedFileStream s(dir / "data", false);

  std::vector<char> big(10000);
  EXPECT_EQ(s.Read(big.data(), 10000), 10000);
  EXPECT_EQ(std::string(big.data(), 10000), data.substr(0, 10000));
  const int64_t afterBig = s.SystemReads();

  // The next short read refills from the new position...
  char small[8];
  EXPECT_EQ(s.Read(small, 8), 8);
  EXPECT_EQ(std::string(small, 8), data.substr(10000, 8));
  EXPECT_EQ(s.SystemReads(), afterBig + 1);

  // ...and seeking back inside the buffered block costs no system read.
  s.Seek(10002, TGIS_SeekOrigin::Begin);
  char again[4];
  EXPECT_EQ(s.Read(again, 4), 4);
  EXPECT_EQ(std::string(again, 4), data.substr(10002, 4));
  for (int i = 0; i < 500; ++i) s.Read(small, 8);  // 4000 bytes, still inside the block
  EXPECT_EQ(s.SystemReads(), afterBig + 1);

  // Reading sequentially in small pieces costs one system read per 4096 bytes.
  s.Seek(0, TGIS_SeekOrigin::Begin);
  const int64_t before = s.SystemReads();
  std::string seen;
  char piece[12];
  int64_t n;
  while ((n = s.Read(piece, 12)) > 0) seen.append(piece, static_cast<size_t>(n));
  EXPECT_EQ(seen, data);
  EXPECT_LE(s.SystemReads() - before, 20000 / 4096 + 2);
}

// Reads in order grow the buffer, a read elsewhere shrinks it: whichever
// size the buffer has, every read gives the file's bytes, also reads that
// start inside the buffer and end past it, or run into the end of the file.
TEST(TGIS_BufferedFileStream, ReadsInAnyOrderGiveTheFilesBytesWhateverTheBufferHolds) {
  TempDir dir;
  const std::string data = countingBytes(4'000'000);
  WriteBytes(dir / "data", data);
  TGIS_BufferedFileStream s(dir / "data", false);
  auto expectAt = [&](int64_t at, int64_t count) {
    s.Seek(at, TGIS_SeekOrigin::Begin);
    std::string got(static_cast<size_t>(count), '\0');
    const int64_t n = s.Read(got.data(), count);
    const int64_t expected = std::min<int64_t>(count, static_cast<int64_t>(data.size()) - at);
    ASSERT_EQ(n, expected) << "at " << at << " count " << count;
    got.resize(static_cast<size_t>(n));
    ASSERT_EQ(got, data.substr(static_cast<size_t>(at), static_cast<size_t>(n)))
        << "at " << at << " count " << count;
  };
  // In order, in pieces of every size around the buffer's steps.
  int64_t at = 0;
  for (int64_t count : {8, 3000, 5000, 9000, 20000, 70000, 140000, 300000, 7, 262144, 262145, 12})
    for (int repeat = 0; repeat < 3; ++repeat) {
      expectAt(at, count);
      at += count;
    }
  // Back inside what the last refill held, and over its end.
  expectAt(at - 100, 50);
  expectAt(at - 100, 5000);
  // Here and there, then in order again from a place of its own.
  for (int64_t place : {3'999'990, 17, 1'234'567, 600'001, 2'500'000}) expectAt(place, 4000);
  for (int64_t p = 100'000; p < 1'000'000; p += 1500) expectAt(p, 1500);
  // Past the end, and a piece that runs into it.
  expectAt(3'999'000, 5000);
  char byte;
  s.Seek(4'000'000, TGIS_SeekOrigin::Begin);
  EXPECT_EQ(s.Read(&byte, 1), 0);

  // A file read in order in small pieces costs far fewer system reads than
  // one per 4096 bytes.
  TGIS_BufferedFileStream again(dir / "data", false);
  std::string seen;
  char piece[100];
  int64_t n;
  while ((n = again.Read(piece, sizeof piece)) > 0) seen.append(piece, static_cast<size_t>(n));
  EXPECT_EQ(seen, data);
  EXPECT_LE(again.SystemReads(), 4'000'000 / 4096 / 16);
}

TEST(TGIS_BufferedFileStream, BufferedWritesLandWhereTheyWereWritten) {
  TempDir dir;
  const std::string path = dir / "out";
  const std::string bulk = countingBytes(100000);
  {
    TGIS_BufferedFileStream s(path, true);
    EXPECT_EQ(s.GetSize(), 0);
    s.Write("HEADER..", 8);
    for (size_t i = 0; i < 1000; ++i) s.Write(bulk.data() + i * 100, 100);  // many small appends
    EXPECT_EQ(s.GetSize(), 100008);
    // Back to the start to patch the header, then on at the end again.
    s.Seek(0, TGIS_SeekOrigin::Begin);
    s.Write("head", 4);
    EXPECT_EQ(s.GetSize(), 100008);
    s.Seek(0, TGIS_SeekOrigin::End);
    s.Write("END", 3);
    EXPECT_EQ(s.GetSize(), 100011);
    EXPECT_TRUE(s.Eof());
    // A read sees what was written, even what is still buffered.
    s.Seek(4, TGIS_SeekOrigin::Begin);
    char mid[4];
    EXPECT_EQ(s.Read(mid, 4), 4);
    EXPECT_EQ(std::string(mid, 4), "ER..");
    s.Close();
  }
  EXPECT_EQ(ReadBytes(path), "headER.." + bulk + "END");
}

TEST(TGIS_BufferedFileStream, WritePastTheEndRaisesTheSize) {
  TempDir dir;
  TGIS_BufferedFileStream s(dir / "grow", true);
  s.Seek(50, TGIS_SeekOrigin::Begin);
  EXPECT_TRUE(s.Eof());
  s.Write("x", 1);
  EXPECT_EQ(s.GetSize(), 51);
  s.Seek(10, TGIS_SeekOrigin::Begin);
  EXPECT_FALSE(s.Eof());
  s.Close();
  EXPECT_EQ(ReadBytes(dir / "grow"), std::string(50, '\0') + "x");
}

// Blocks reserved ahead of a growing file must not stay allocated past its
// end: the user would see a file whose disk use is tens of megabytes more
// than its size. A file shrunk by SetSize gives them back as well.
TEST(TGIS_BufferedFileStream, ReservedBlocksPastTheEndAreGivenBackOnClose) {
  TempDir dir;
  const std::string piece = countingBytes(40000);
  struct Case {
    const char* name;
    int64_t writtenBytes;
    int64_t shrinkTo;  // < 0: no SetSize
  };
  for (const Case& c : {Case{"grown in small writes", 3'000'000, -1},
                        Case{"grown, then shrunk", 5'000'000, 1'500'000},
                        Case{"grown, shrunk, grown again", 5'000'000, 2'000'000}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    std::string expected;
    {
      TGIS_BufferedFileStream s(path, true);
      for (int64_t done = 0; done < c.writtenBytes; done += 40000) {
        s.Write(piece.data(), 40000);
        expected += piece;
      }
      if (c.shrinkTo >= 0) {
        s.SetSize(c.shrinkTo);
        expected.resize(static_cast<size_t>(c.shrinkTo));
        if (std::string(c.name).find("again") != std::string::npos) {
          s.Seek(0, TGIS_SeekOrigin::End);
          for (int i = 0; i < 50; ++i) s.Write(piece.data(), 40000);
          for (int i = 0; i < 50; ++i) expected += piece;
        }
      }
      s.Close();
    }
    EXPECT_EQ(ReadBytes(path), expected);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(expected.size()));
    // What a file of this size takes anyway, with room for the file
    // system's own rounding; a kept reservation is megabytes.
    EXPECT_LE(static_cast<int64_t>(st.st_blocks) * 512,
              static_cast<int64_t>(expected.size()) + (int64_t{256} << 10));
  }
}

TEST(TGIS_BufferedFileStream, OpenFailureNamesTheFileAndTheSystemError) {
  TempDir dir;
  const std::string missing = dir / "missing.shp";
  try {
    TGIS_BufferedFileStream s(missing, false);
    FAIL() << "opened a missing file";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_FILEMAPPING);
    EXPECT_EQ(e.Text(), "0030 Error during mapping file \"" + missing + "\" (code 0)");
    EXPECT_NE(std::string(e.what()).find("No such file or directory (errno 2)"), std::string::npos)
        << e.what();
  }
  // A directory is no layer file either.
  EXPECT_THROW(TGIS_BufferedFileStream(dir.path().string(), false), EGIS_Exception);
  EXPECT_THROW(TGIS_BufferedFileStream(dir / "no/such/dir/x", true), EGIS_Exception);
}

}  // namespace
}  // namespace curvista
