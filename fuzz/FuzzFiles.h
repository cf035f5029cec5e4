#pragma once
// Helpers the fuzz targets and the seed writer share: one fuzz input carries
// several files as length-prefixed chunks, and a private temporary folder
// (in /dev/shm, so no disk traffic per input) holds them while a layer reads
// them. The folder object owns the folder and removes it with its content.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace curvista {

class TGIS_Shape;

// Splits `data` into `count` chunks: every chunk but the last starts with its
// length as a little-endian 32-bit number; a length beyond what is left takes
// what is left. The last chunk is the rest of the input.
std::vector<std::span<const uint8_t>> SplitFuzzChunks(std::span<const uint8_t> data, size_t count);
// The inverse, for the seed writer.
std::vector<uint8_t> JoinFuzzChunks(const std::vector<std::vector<uint8_t>>& chunks);

// Visits every point the shape claims to have, so that a part table that
// disagrees with the point block is read and caught by the sanitizers; aborts
// when the parts of a line or polygon do not cover its point block.
void VisitShapeGeometry(const TGIS_Shape& shape);

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);

class FuzzTempDir {
 public:
  // Creates a fresh folder under /dev/shm (or $TMPDIR when /dev/shm is absent).
  FuzzTempDir();
  ~FuzzTempDir();
  FuzzTempDir(const FuzzTempDir&) = delete;
  FuzzTempDir& operator=(const FuzzTempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Removes every file in the folder, keeping the folder.
  void Clear() const;

 private:
  std::string path_;
};

}  // namespace curvista
