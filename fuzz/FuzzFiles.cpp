/*
 * Helpers for fuzzing: they cut one input into several chunks and join chunks back, read and write
 * whole files, keep a scratch directory for an object's lifetime, and walk a shape's geometry.
 * Broken geometry invariants abort the process, while file errors throw.
 */
#include "FuzzFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "TGIS_Shape.h"

namespace curvista {

// The first count - 1 chunks carry a four-byte length and the last takes the rest. With count 2,
// the bytes 2 0 0 0 65 66 67 give {65, 66} and {67}. The chunks are views, so the data must
// outlive them.
std::vector<std::span<const uint8_t>> SplitFuzzChunks(std::span<const uint8_t> data, size_t count) {
  std::vector<std::span<const uint8_t>> chunks;
  for (size_t i = 0; i + 1 < count; ++i) {
    if (data.size() < 4) {
      // Too short for a length: this chunk is empty and the leftover bytes go to the last one.
      chunks.push_back({});
      continue;
    }
    const uint32_t length = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                            uint32_t{data[3]} << 24;
    data = data.subspan(4);
    // A length past the end is cut to what is left, so any input splits without an error.
    const size_t taken = length < data.size() ? length : data.size();
    chunks.push_back(data.first(taken));
    data = data.subspan(taken);
  }
  chunks.push_back(data);
  return chunks;
}

// Inverse of SplitFuzzChunks when that is given the same number of chunks; the last one gets no
// length.
std::vector<uint8_t> JoinFuzzChunks(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i + 1 < chunks.size()) {
      const auto length = static_cast<uint32_t>(chunks[i].size());
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(length >> (8 * b)));
    }
    out.insert(out.end(), chunks[i].begin(), chunks[i].end());
  }
  return out;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

FuzzTempDir::FuzzTempDir() {
  std::string base = "/dev/shm";
  if (!std::filesystem::is_directory(base)) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp ? tmp : "/tmp";
  }
  std::string pattern = base + "/curvista-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
  path_ = pattern;
}

FuzzTempDir::~FuzzTempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Empties the directory but keeps it, so path_ stays usable for the next input.
void FuzzTempDir::Clear() const {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

namespace {
// Volatile, so the compiler cannot drop the coordinate reads whose sum nobody uses.
volatile double geometrySink = 0;
}  // namespace

void VisitShapeGeometry(const TGIS_Shape& shape) {
  int64_t total = 0;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    const int32_t count = shape.GetPartSize(part);
    if (count < 0) std::abort();
    for (int32_t i = 0; i < count; ++i) {
      const GeoPoint p = shape.GetPoint(part, i);
      geometrySink = geometrySink + p.X + p.Y;
    }
    total += count;
  }
  const bool hasParts = shape.Type() == ShapeType::Arc || shape.Type() == ShapeType::Polygon;
  // A record may hold points no part refers to (a part count of 0); with
  // parts, the parts must cover the point block exactly.
  if (hasParts && shape.GetNumParts() > 0 && total != shape.GetNumPoints()) std::abort();
  (void)shape.GetExtent();
}

}  // namespace curvista
