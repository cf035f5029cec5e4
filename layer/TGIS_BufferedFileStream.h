#pragma once
// A seekable stream over one file: reads through a buffer of 4096 bytes that
// grows to 256 KiB while the reads go on in order (and shrinks back at the
// first read elsewhere), writes
// through a 1 MiB buffer that is flushed before any read, on Flush/Close and
// when a write does not continue the buffered run. A file that grows past
// 1 MiB has its disk blocks reserved ahead of the writes; Close gives back
// what they did not use. Owns its file descriptor.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "GisFileSystem.h"
#include "TGIS_StreamAbstract.h"

namespace curvista {

class TGIS_BufferedFileStream : public TGIS_StreamAbstract {
 public:
  static constexpr int64_t ReadBufferSize = 4096;
  static constexpr int64_t ReadBufferMax = int64_t{256} << 10;
  static constexpr int64_t WriteBufferSize = int64_t{1} << 20;
  // Block reservation starts once the writes pass this size, and reserves at
  // most ReserveStepMax at a time.
  static constexpr int64_t ReserveFrom = int64_t{1} << 20;
  static constexpr int64_t ReserveStepMax = int64_t{64} << 20;
  // Bytes written in order after which the system is asked to start writing
  // them to the disk, without waiting for it.
  static constexpr int64_t WritebackStep = int64_t{16} << 20;

  // create true: create path as a new file for writing and reading; a name
  // already taken (a link too) is never written through but fails.
  // create false: open an existing regular file read-only; a FIFO or a
  // device is refused without blocking. Failure: EGIS_Exception "0030 Error
  // during mapping file" with the cause as detail.
  TGIS_BufferedFileStream(const std::string& path, bool create);
  // Writes and reads a file this process has just created.
  explicit TGIS_BufferedFileStream(GisNewFile file);
  ~TGIS_BufferedFileStream() override;

  int64_t GetSize() const override { return size_; }
  void SetSize(int64_t newSize) override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TGIS_SeekOrigin origin) override;
  int64_t Position() const override { return position_; }
  void Rewind() override;

  // Pushes buffered writes to the file; throws "0032 Error during writing
  // file" on failure.
  void Flush();
  // Flushes, gives back the blocks reserved past the end and closes; throws
  // on failure. Later calls do nothing.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  const std::string& FileName() const { return fileName_; }
  // Number of read system calls so far; lets tests see the buffer at work.
  int64_t SystemReads() const { return systemReads_; }

 private:
  void writeAll(const uint8_t* data, int64_t count, int64_t offset);
  void reserveFor(int64_t end);
  int64_t readAt(uint8_t* data, int64_t count, int64_t offset);
  [[noreturn]] void failWrite(int err) const;

  std::string fileName_;
  int fd_ = -1;
  int64_t position_ = 0;
  int64_t size_ = 0;
  int64_t systemReads_ = 0;

  std::unique_ptr<uint8_t[]> readBuffer_;  // ReadBufferMax bytes, allocated on first read
  int64_t readStart_ = 0;                  // file offset of readBuffer_[0]
  int64_t readFill_ = 0;                   // valid bytes in readBuffer_
  int64_t readWindow_ = ReadBufferSize;    // bytes the next refill asks for
  int64_t readEnd_ = -1;                   // where the last read ended

  std::unique_ptr<uint8_t[]> writeBuffer_;  // allocated on first write
  int64_t writeStart_ = 0;                  // file offset of writeBuffer_[0]
  int64_t writeFill_ = 0;

  int64_t reservedEnd_ = 0;    // blocks are reserved up to here (the size unchanged)
  bool reserving_ = true;      // false once the file system refused a reservation
  int64_t writebackFrom_ = 0;  // the disk writes were last started up to here
};

}  // namespace curvista
