// Building archive images (patchmaker and every test that needs an archive).
#ifndef UPDATER_ARCHIVE_ARCHIVE_WRITER_H
#define UPDATER_ARCHIVE_ARCHIVE_WRITER_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/compress.h"

struct ArchiveWriterMember {
  std::string Name;            // file name only, at most 259 bytes
  std::vector<uint8_t> Bytes;  // the member's content
  uint64_t FileTime = 0;       // FILETIME: 100 ns since 1601-01-01 UTC
  bool Compress = true;
  // With Compress: a member whose compressed stream would not be smaller
  // than its content is stored instead (entry Flags 1), so that no member
  // ever grows. The tools set it; tests that need a compressed member of
  // any size leave it off.
  bool OnlyIfSmaller = false;
  CompressLevel Level = CompressOptimal;  // when compressed
  // Threads its compression may use (CompressTo); the bytes are the same.
  unsigned Threads = 1;
  // Told how far its compression has come (CompressTo's progress).
  CompressProgress Progress;
  bool Scramble = true;
};

// Called after each member is stored: members done so far and the sum of
// their content sizes.
typedef std::function<void(size_t members, uint64_t bytes)> ArchiveWriterProgress;

// Where an archive is written: bytes appended at its end, and bytes
// written again over ones already appended (the header, which names the
// directory's offset, is completed last). Both give false when the write
// failed.
struct ArchiveSink {
  std::function<bool(const uint8_t* bytes, size_t size)> Append;
  std::function<bool(uint64_t offset, const uint8_t* bytes, size_t size)> Overwrite;
  // Optional: reads back bytes already appended. With it, a compressed
  // member's stream goes to the sink as it is made and is scrambled there
  // afterwards (the scrambling is keyed by the stream's final length), so
  // the stream is never held whole beside the member.
  std::function<bool(uint64_t offset, uint8_t* bytes, size_t size)> Read;
};

// Builds an archive member by member, each member's stored bytes going to
// the sink as soon as they are made: the builder itself holds only the
// directory (280 bytes a member), so an archive of any size is written in
// the memory of its largest member.
class ArchiveBuilder {
 public:
  // directoryFlags is the header's Flags (0 to 3); a compressed directory
  // is compressed at directoryLevel.
  ArchiveBuilder(ArchiveSink sink, uint32_t directoryFlags,
                 CompressLevel directoryLevel = CompressOptimal);
  // Each false sets *error; the archive is then unusable.
  bool Add(const ArchiveWriterMember& member, std::string* error);
  bool Finish(std::string* error);

  // A member's stored form made ahead of its place in the archive, so
  // that members can be compressed on other threads while the archive is
  // written in order. Prepare touches nothing shared; the stream is held
  // whole, but never reaches the member's size where the member may not
  // grow (it is given up there and the member stored).
  struct Prepared {
    bool Compressed = false;
    std::vector<uint8_t> Stream;  // with Compressed
  };
  static Prepared Prepare(const ArchiveWriterMember& member);
  // What Add refuses in a member itself (its name, its size), before any
  // work is done on it; false sets *error.
  static bool Acceptable(const ArchiveWriterMember& member, std::string* error);
  // Adds a member as Add does, from its prepared form: the same bytes.
  bool AddPrepared(const ArchiveWriterMember& member, const Prepared& prepared,
                   std::string* error);

 private:
  bool Begin(const ArchiveWriterMember& member, std::string* error);
  bool Complete(const ArchiveWriterMember& member, bool compressed,
                uint32_t storedSize, std::string* error);
  bool StorePrepared(const ArchiveWriterMember& member, const Prepared& prepared,
                     std::string* error);
  bool Append(const uint8_t* bytes, size_t size, std::string* error);
  bool Overwrite(uint64_t offset, const uint8_t* bytes, size_t size,
                 std::string* error);
  bool AddStreamed(const ArchiveWriterMember& member, bool* compressed,
                   uint32_t* storedSize, std::string* error);
  bool StoreFrom(uint64_t start, uint64_t written, const uint8_t* bytes,
                 uint32_t size, bool scramble, std::string* error);

  ArchiveSink sink_;
  uint32_t directoryFlags_;
  CompressLevel directoryLevel_;
  uint64_t size_ = 0;  // bytes appended so far
  std::vector<uint8_t> directory_;
};

// The whole image: header, padded members, directory. directoryFlags is the
// header's Flags (0 to 3). Returns false and sets *error for a member that
// cannot be stored (a name too long, sizes beyond 32 bits).
bool WriteArchive(const std::vector<ArchiveWriterMember>& members,
                  uint32_t directoryFlags, std::vector<uint8_t>* image,
                  std::string* error,
                  const ArchiveWriterProgress& progress = ArchiveWriterProgress());

#endif
