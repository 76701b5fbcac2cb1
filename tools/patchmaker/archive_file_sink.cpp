// An archive being written to a file, by offset, with short reads and
// writes and interruptions taken up again.
#include "archive_file_sink.h"

#include <errno.h>
#include <unistd.h>

ArchiveFileSink::~ArchiveFileSink() {
  if (fd_ >= 0) close(fd_);
}

ArchiveSink ArchiveFileSink::Sink() {
  ArchiveSink sink;
  sink.Append = [this](const uint8_t* bytes, size_t size) {
    if (!WriteAt(size_, bytes, size)) return false;
    size_ += size;
    return true;
  };
  sink.Overwrite = [this](uint64_t offset, const uint8_t* bytes, size_t size) {
    return WriteAt(offset, bytes, size);
  };
  // A compressed stream goes to the file as it is made and is scrambled
  // there, so it is never held beside its member.
  sink.Read = [this](uint64_t offset, uint8_t* bytes, size_t size) {
    return Read(offset, bytes, size);
  };
  return sink;
}

bool ArchiveFileSink::Read(uint64_t offset, uint8_t* bytes, size_t size) {
  while (size > 0) {
    ssize_t got = pread(fd_, bytes, size, (off_t)offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      errno_ = got < 0 ? errno : EIO;
      return false;
    }
    bytes += got;
    offset += (uint64_t)got;
    size -= (size_t)got;
  }
  return true;
}

bool ArchiveFileSink::WriteAt(uint64_t offset, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    ssize_t put = pwrite(fd_, bytes, size, (off_t)offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      errno_ = put < 0 ? errno : EIO;
      return false;
    }
    bytes += put;
    offset += (uint64_t)put;
    size -= (size_t)put;
  }
  return true;
}

bool ArchiveFileSink::Close() {
  const int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && close(fd) != 0) {
    errno_ = errno;
    return false;
  }
  return true;
}
