// Building archive images (patchmaker and every test that needs an archive).
#ifndef UPDATER_ARCHIVE_ARCHIVE_WRITER_H
#define UPDATER_ARCHIVE_ARCHIVE_WRITER_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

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
  bool Scramble = true;
};

// Called after each member is stored: members done so far and the sum of
// their content sizes.
typedef std::function<void(size_t members, uint64_t bytes)> ArchiveWriterProgress;

// The whole image: header, padded members, directory. directoryFlags is the
// header's Flags (0 to 3). Returns false and sets *error for a member that
// cannot be stored (a name too long, sizes beyond 32 bits).
bool WriteArchive(const std::vector<ArchiveWriterMember>& members,
                  uint32_t directoryFlags, std::vector<uint8_t>* image,
                  std::string* error,
                  const ArchiveWriterProgress& progress = ArchiveWriterProgress());

#endif
