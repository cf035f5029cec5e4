#pragma once
// The seekable byte stream interface the storage files are built on. It owns
// nothing but what its implementations add.

#include <cstdint>

namespace curvista {

enum class TGIS_SeekOrigin { Begin, Current, End };

class TGIS_StreamAbstract {
 public:
  virtual ~TGIS_StreamAbstract() = default;
  TGIS_StreamAbstract() = default;
  TGIS_StreamAbstract(const TGIS_StreamAbstract&) = delete;
  TGIS_StreamAbstract& operator=(const TGIS_StreamAbstract&) = delete;

  virtual int64_t GetSize() const = 0;
  virtual void SetSize(int64_t newSize) = 0;
  // Returns the number of bytes read; fewer than asked at the end of the data.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Returns count; a failure to store the bytes throws.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TGIS_SeekOrigin origin) = 0;
  virtual int64_t Position() const = 0;

  bool Eof() const { return Position() >= GetSize(); }
  virtual void Rewind() { Seek(0, TGIS_SeekOrigin::Begin); }
};

}  // namespace curvista
