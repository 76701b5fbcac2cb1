// An archive being written to a file: an ArchiveSink over a file
// descriptor, written at increasing offsets (and the header once more) and
// read back by offset (the builder scrambles a compressed stream where it
// lies, and `build` copies the archive into the executable from it).
#ifndef PATCHMAKER_ARCHIVE_FILE_SINK_H
#define PATCHMAKER_ARCHIVE_FILE_SINK_H

#include <stddef.h>
#include <stdint.h>

#include "archive/archive_writer.h"

class ArchiveFileSink {
 public:
  ArchiveFileSink() = default;
  ArchiveFileSink(const ArchiveFileSink&) = delete;
  ArchiveFileSink& operator=(const ArchiveFileSink&) = delete;
  ~ArchiveFileSink();

  // Takes the descriptor of a file open for reading and writing, empty.
  void Adopt(int fd) { fd_ = fd; }
  ArchiveSink Sink();
  bool Read(uint64_t offset, uint8_t* bytes, size_t size);
  // Closes the file; false (with Errno set) when the system reports that
  // what was written did not reach it.
  bool Close();

  uint64_t Size() const { return size_; }
  // The reason of the last failed read, write or close, 0 when none failed.
  int Errno() const { return errno_; }

 private:
  bool WriteAt(uint64_t offset, const uint8_t* bytes, size_t size);

  int fd_ = -1;
  uint64_t size_ = 0;
  int errno_ = 0;
};

#endif
