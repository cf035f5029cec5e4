#include "TGIS_BufferedFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "EGIS_Exception.h"
#include "GisFileSystem.h"

namespace curvista {

namespace {

std::string systemErrorText(int err) {
  return std::string(std::strerror(err)) + " (errno " + std::to_string(err) + ")";
}

}  // namespace

TGIS_BufferedFileStream::TGIS_BufferedFileStream(const std::string& path, bool create)
    : fileName_(path) {
  if (create) {
    fd_ = GisCreateNewFile(path).Take();
    return;
  }
  fd_ = GisOpenRegularFile(path);
  struct stat st {};
  if (::fstat(fd_, &st) == 0) size_ = static_cast<int64_t>(st.st_size);
}

TGIS_BufferedFileStream::TGIS_BufferedFileStream(GisNewFile file)
    : fileName_(file.Path()), fd_(file.Take()) {}

TGIS_BufferedFileStream::~TGIS_BufferedFileStream() {
  try {
    Close();
  } catch (...) {
    // A destructor closes quietly; callers that care call Close themselves.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
}

void TGIS_BufferedFileStream::failWrite(int err) const {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, fileName_, err, systemErrorText(err));
}

// A file system that allocates blocks lazily spends much of a large write
// finding them one page at a time; reserved ahead in large steps they are
// ready. The reservation does not change the file's size or bytes; when it
// is refused (no support, no space) the writes go on without one and meet
// the same limits as they would have.
void TGIS_BufferedFileStream::reserveFor(int64_t end) {
  if (!reserving_ || end <= reservedEnd_ || end < ReserveFrom) return;
  const int64_t step = std::min(end, ReserveStepMax);
  const int64_t from = std::max(reservedEnd_, size_);
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, end + step - from) != 0) {
    reserving_ = false;
    return;
  }
  reservedEnd_ = end + step;
}

void TGIS_BufferedFileStream::writeAll(const uint8_t* data, int64_t count, int64_t offset) {
  reserveFor(offset + count);
  while (count > 0) {
    const ssize_t n = ::pwrite(fd_, data, static_cast<size_t>(count), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      failWrite(errno);
    }
    if (n == 0) failWrite(ENOSPC);
    data += n;
    count -= n;
    offset += n;
  }
  // A new layer's files are flushed to the disk before they replace the
  // old ones; started as the file grows, those writes overlap the job's
  // work instead of all waiting at the commit. Failures are the flush's to
  // report.
  if (offset - writebackFrom_ >= WritebackStep) {
    ::sync_file_range(fd_, writebackFrom_, offset - writebackFrom_, SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = offset;
  }
}

int64_t TGIS_BufferedFileStream::readAt(uint8_t* data, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    ++systemReads_;
    const ssize_t n = ::pread(fd_, data + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // a read error is a short read; the caller judges the data
    }
    if (n == 0) break;
    done += n;
    // On a regular file a short read means the end of the file; asking again
    // would only cost another system call.
    if (offset + done >= size_) break;
  }
  return done;
}

void TGIS_BufferedFileStream::Flush() {
  if (writeFill_ == 0 || fd_ < 0) return;
  const int64_t fill = writeFill_;
  writeFill_ = 0;
  writeAll(writeBuffer_.get(), fill, writeStart_);
}

void TGIS_BufferedFileStream::Close() {
  if (fd_ < 0) return;
  Flush();
  const int fd = fd_;
  fd_ = -1;
  // Reserved blocks past the end would stay allocated to the file.
  if (reservedEnd_ > size_ && ::ftruncate(fd, size_) != 0) {
    const int err = errno;
    ::close(fd);
    failWrite(err);
  }
  if (::close(fd) != 0 && errno != EINTR) failWrite(errno);
}

void TGIS_BufferedFileStream::SetSize(int64_t newSize) {
  Flush();
  if (newSize < 0) newSize = 0;
  if (::ftruncate(fd_, newSize) != 0) failWrite(errno);
  size_ = newSize;
  reservedEnd_ = std::min(reservedEnd_, newSize);
  readFill_ = 0;
  if (position_ > size_) position_ = size_;
}

int64_t TGIS_BufferedFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || fd_ < 0) return 0;
  Flush();
  if (position_ >= size_) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const bool inBuffer = position_ >= readStart_ && position_ + count <= readStart_ + readFill_;
  if (!inBuffer) {
    // A file read in order (records one after the other) is read in ever
    // larger pieces, which saves most of the system calls; a read elsewhere
    // goes back to small ones, so that reads here and there cost little.
    const bool inOrder =
        position_ == readEnd_ || (position_ >= readStart_ && position_ < readStart_ + readFill_);
    readWindow_ = inOrder ? std::min(readWindow_ * 2, ReadBufferMax) : ReadBufferSize;
    if (count >= readWindow_) {
      readFill_ = 0;
      const int64_t n = readAt(out, count, position_);
      position_ += n;
      readEnd_ = position_;
      return n;
    }
    if (!readBuffer_) readBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(ReadBufferMax);
    readStart_ = position_;
    readFill_ = readAt(readBuffer_.get(), readWindow_, position_);
  }
  const int64_t available = std::max<int64_t>(0, readStart_ + readFill_ - position_);
  const int64_t n = std::min(count, available);
  std::memcpy(out, readBuffer_.get() + (position_ - readStart_), static_cast<size_t>(n));
  position_ += n;
  readEnd_ = position_;
  return n;
}

int64_t TGIS_BufferedFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (fd_ < 0) failWrite(EBADF);
  const auto* in = static_cast<const uint8_t*>(buffer);
  readFill_ = 0;
  const bool continuesRun = writeFill_ > 0 && position_ == writeStart_ + writeFill_;
  if (!continuesRun || writeFill_ + count > WriteBufferSize) Flush();
  if (count >= WriteBufferSize) {
    writeAll(in, count, position_);
  } else {
    if (!writeBuffer_) writeBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(WriteBufferSize);
    if (writeFill_ == 0) writeStart_ = position_;
    std::memcpy(writeBuffer_.get() + writeFill_, in, static_cast<size_t>(count));
    writeFill_ += count;
  }
  position_ += count;
  size_ = std::max(size_, position_);
  return count;
}

int64_t TGIS_BufferedFileStream::Seek(int64_t offset, TGIS_SeekOrigin origin) {
  int64_t target = offset;
  if (origin == TGIS_SeekOrigin::Current) target = position_ + offset;
  if (origin == TGIS_SeekOrigin::End) target = size_ + offset;
  position_ = std::max<int64_t>(0, target);
  return position_;
}

void TGIS_BufferedFileStream::Rewind() {
  position_ = 0;
  readFill_ = 0;
}

}  // namespace curvista
