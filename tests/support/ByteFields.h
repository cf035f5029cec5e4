#pragma once
// Little- and big-endian fields of the shapefile and table formats, built,
// patched and read in a byte buffer (std::string or std::vector<uint8_t>)
// byte by byte, so the fixtures mean the same on any machine. Patching and
// reading assume `at` lies inside the buffer: the tests choose the offsets.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace curvista::testing {

namespace bytefields {

template <class Bytes>
void set(Bytes& b, size_t at, uint64_t v, int count, bool bigEndian) {
  for (int i = 0; i < count; ++i) {
    const int shift = 8 * (bigEndian ? count - 1 - i : i);
    b[at + static_cast<size_t>(i)] = static_cast<typename Bytes::value_type>((v >> shift) & 0xFF);
  }
}

template <class Bytes>
uint64_t get(const Bytes& b, size_t at, int count, bool bigEndian) {
  uint64_t v = 0;
  for (int i = 0; i < count; ++i) {
    const int shift = 8 * (bigEndian ? count - 1 - i : i);
    v |= uint64_t{static_cast<uint8_t>(b[at + static_cast<size_t>(i)])} << shift;
  }
  return v;
}

inline uint64_t doubleBits(double v) {
  uint64_t u;
  static_assert(sizeof u == sizeof v);
  std::memcpy(&u, &v, sizeof u);
  return u;
}

}  // namespace bytefields

// Overwrites the field at byte `at`.
template <class Bytes>
void SetLE16(Bytes& b, size_t at, int v) {
  bytefields::set(b, at, static_cast<uint16_t>(v), 2, false);
}
template <class Bytes>
void SetLE32(Bytes& b, size_t at, int32_t v) {
  bytefields::set(b, at, static_cast<uint32_t>(v), 4, false);
}
template <class Bytes>
void SetBE32(Bytes& b, size_t at, int32_t v) {
  bytefields::set(b, at, static_cast<uint32_t>(v), 4, true);
}
template <class Bytes>
void SetDouble(Bytes& b, size_t at, double v) {
  bytefields::set(b, at, bytefields::doubleBits(v), 8, false);
}

// Appends the field at the end.
template <class Bytes>
void AppendLE16(Bytes& b, int v) {
  b.resize(b.size() + 2);
  SetLE16(b, b.size() - 2, v);
}
template <class Bytes>
void AppendLE32(Bytes& b, int32_t v) {
  b.resize(b.size() + 4);
  SetLE32(b, b.size() - 4, v);
}
template <class Bytes>
void AppendBE32(Bytes& b, int32_t v) {
  b.resize(b.size() + 4);
  SetBE32(b, b.size() - 4, v);
}
template <class Bytes>
void AppendDouble(Bytes& b, double v) {
  b.resize(b.size() + 8);
  SetDouble(b, b.size() - 8, v);
}

// Reads the unsigned field at byte `at`.
template <class Bytes>
uint32_t GetLE16(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(bytefields::get(b, at, 2, false));
}
template <class Bytes>
uint32_t GetLE32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(bytefields::get(b, at, 4, false));
}
template <class Bytes>
uint32_t GetBE32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(bytefields::get(b, at, 4, true));
}

// Reads the little-endian double at byte `at`.
template <class Bytes>
double GetDouble(const Bytes& b, size_t at) {
  const uint64_t u = bytefields::get(b, at, 8, false);
  double v;
  static_assert(sizeof u == sizeof v);
  std::memcpy(&v, &u, sizeof v);
  return v;
}

}  // namespace curvista::testing
