/*
 * Turns bytes at a given offset into integers and doubles and back, independent of the host's byte
 * order. Each function checks its full width before touching a byte, directly or through the
 * unsigned function it calls, so a refused write leaves the span unchanged. Signed and floating
 * values travel as unsigned bit patterns.
 */
#pragma once
// Little- and big-endian decoding and encoding over byte spans. Every file
// format field goes through these: a pointer into a buffer is never cast to a
// wider type, and an access outside the span is a programming error that
// throws std::out_of_range instead of reading foreign memory.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace curvista {

namespace byteorder_detail {
inline void CheckRange(size_t spanSize, size_t offset, size_t width) {
  // Written as a subtraction because offset + width could wrap around for a huge offset; the first
  // test keeps the subtraction itself from wrapping. With 10 bytes and width 4, offset 6 passes
  // and offset 7 throws, as 4 > 3.
  if (offset > spanSize || width > spanSize - offset) {
    throw std::out_of_range("byte span access outside its bounds");
  }
}
}  // namespace byteorder_detail

inline uint32_t ReadU32LE(std::span<const uint8_t> b, size_t off) {
  byteorder_detail::CheckRange(b.size(), off, 4);
  // Widened before shifting: a plain byte promotes to signed int, where a shift by 24 could reach
  // the sign bit.
  return uint32_t{b[off]} | uint32_t{b[off + 1]} << 8 | uint32_t{b[off + 2]} << 16 |
         uint32_t{b[off + 3]} << 24;
}

inline uint32_t ReadU32BE(std::span<const uint8_t> b, size_t off) {
  byteorder_detail::CheckRange(b.size(), off, 4);
  return uint32_t{b[off]} << 24 | uint32_t{b[off + 1]} << 16 | uint32_t{b[off + 2]} << 8 |
         uint32_t{b[off + 3]};
}

inline int32_t ReadI32LE(std::span<const uint8_t> b, size_t off) {
  // Keeps the bits, so FF FF FF FF reads as -1.
  return static_cast<int32_t>(ReadU32LE(b, off));
}
inline int32_t ReadI32BE(std::span<const uint8_t> b, size_t off) {
  return static_cast<int32_t>(ReadU32BE(b, off));
}

inline uint16_t ReadU16LE(std::span<const uint8_t> b, size_t off) {
  byteorder_detail::CheckRange(b.size(), off, 2);
  return static_cast<uint16_t>(b[off] | b[off + 1] << 8);
}

inline double ReadF64LE(std::span<const uint8_t> b, size_t off) {
  byteorder_detail::CheckRange(b.size(), off, 8);
  uint64_t v = 0;
  // Starts at the last byte, so the one at off ends up lowest.
  for (int i = 7; i >= 0; --i) v = v << 8 | b[off + static_cast<size_t>(i)];
  return std::bit_cast<double>(v);
}

inline void WriteU32LE(std::span<uint8_t> b, size_t off, uint32_t v) {
  byteorder_detail::CheckRange(b.size(), off, 4);
  for (size_t i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void WriteU32BE(std::span<uint8_t> b, size_t off, uint32_t v) {
  byteorder_detail::CheckRange(b.size(), off, 4);
  // Shifts run 24, 16, 8, 0: 0x01020304 is stored as 01 02 03 04.
  for (size_t i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline void WriteI32LE(std::span<uint8_t> b, size_t off, int32_t v) {
  WriteU32LE(b, off, static_cast<uint32_t>(v));
}
inline void WriteI32BE(std::span<uint8_t> b, size_t off, int32_t v) {
  WriteU32BE(b, off, static_cast<uint32_t>(v));
}

inline void WriteU16LE(std::span<uint8_t> b, size_t off, uint16_t v) {
  byteorder_detail::CheckRange(b.size(), off, 2);
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}

inline void WriteF64LE(std::span<uint8_t> b, size_t off, double v) {
  byteorder_detail::CheckRange(b.size(), off, 8);
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  for (size_t i = 0; i < 8; ++i) b[off + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace curvista
