// Writing one archive member to a file: the free-space test, the read-only
// and folder rules, the newer-date rule, and a write that never leaves a
// half-written file over a good one (file_replace.h). The member's content
// is restored piece by piece while it is written (MemberReader), so the
// memory a member takes does not grow with its size.
#include "archive/extract.h"

#include <string.h>

#include "archive/container.h"
#include "archive/file_replace.h"
#include "archive/member_reader.h"
#include "common/shared.h"

static int WriteMemberFile(const char* path, MemberReader* reader,
                           const FileTime* time);

// FILETIME values compare as unsigned 64-bit numbers: the upper halves
// first, then the lower ones. Equal times are not later.

static int IsLater(const FileTime* a, uint32_t bLow, uint32_t bHigh) {
  if (a->High != bHigh) return a->High > bHigh;
  return a->Low > bLow;
}

int ExtractMember(const char* name, const char* destination, int newerRule) {
  const uint8_t* stored = 0;
  const ArchiveEntry* entry = LocateMember(name, &stored);
  if (entry == 0) {
    ShowUpdateError("Can't Find File in Resource !!");
    return 0;
  }

  // Four GiB or more of free space always suffice; a drive whose space
  // cannot be determined is written to (see SpaceShortfall).
  char drive[4];
  uint32_t missing = SpaceShortfall(destination, 1, entry->UnpackedSize, drive);
  if (missing != 0) {
    char message[TEXT_SIZE];
    // The shortfall is an unsigned count: a member above 2 GiB must not
    // show a negative number.
    SysFormat(message,
              "ディスク容量が足りません。%s ドライブに %u バイトの空き容量が必要です",
              drive, (unsigned)missing);
    ShowUpdateError(message);
    return 0;
  }

  // The reader's memory is had (or found missing) before anything on disk
  // is touched.
  MemberReader reader;
  int allocFailed = 0;
  if (!OpenMemberReader(&reader, entry, stored, &allocFailed)) {
    // A member whose stored bytes cannot be right is as good as missing.
    ShowUpdateError(allocFailed ? "Can't Allocate Memory !!"
                                : "Can't Find File in Resource !!");
    return 0;
  }

  int result = 0;
  uint32_t attributes = SystemFunctions.FileAttributesGet(destination);
  if (attributes != SYS_INVALID_ATTRIBUTES) {
    if (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY) goto done;
    if (attributes & SYS_FILE_ATTRIBUTE_READONLY)
      SystemFunctions.FileAttributesSet(destination, SYS_FILE_ATTRIBUTE_NORMAL);
  }

  if (newerRule && attributes != SYS_INVALID_ATTRIBUTES) {
    SysHandle file =
        SystemFunctions.FileOpen(destination, SYS_GENERIC_READ, SYS_FILE_SHARE_READ,
                                 SYS_OPEN_EXISTING, SYS_FILE_ATTRIBUTE_NORMAL);
    if (file != SYS_INVALID_HANDLE) {
      FileTime written;
      int haveTime = SysGetFileTime(file, 0, 0, &written);
      SystemFunctions.FileClose(file);
      if (haveTime && IsLater(&written, entry->FileTimeLow, entry->FileTimeHigh)) {
        result = 1;  // the installed file is newer: keep it
        goto done;
      }
    }
  }

  {
    FileTime stamp;
    stamp.Low = entry->FileTimeLow;
    stamp.High = entry->FileTimeHigh;
    result = WriteMemberFile(destination, &reader, &stamp);
  }

done:
  CloseMemberReader(&reader);
  return result;
}

int WriteWholeFile(const char* path, const void* bytes, uint32_t length,
                   const FileTime* time) {
  // Only a complete file with its times set replaces the destination: a
  // failed or short write (a full disk), or the end of the process, leaves
  // the old file whole, with its content and attributes.
  FileReplacement replacement;
  if (!BeginReplace(&replacement, path)) return 0;
  WriteReplace(&replacement, bytes, length);
  return CommitReplace(&replacement, time);
}

// Writes the member's content as it is restored. Stored bytes that turn out
// not to decode leave the destination as it was (where it is not written in
// place, see file_replace.h) and are reported like a missing member, as
// they would have been before anything was written.
static int WriteMemberFile(const char* path, MemberReader* reader,
                           const FileTime* time) {
  FileReplacement replacement;
  if (!BeginReplace(&replacement, path)) return 0;
  int decoded = 1;
  for (;;) {
    const uint8_t* piece;
    uint32_t count;
    decoded = ReadMemberPiece(reader, &piece, &count);
    if (!decoded || count == 0) break;
    if (!WriteReplace(&replacement, piece, count)) break;  // the commit fails
  }
  if (!decoded) {
    AbandonReplace(&replacement);
    ShowUpdateError("Can't Find File in Resource !!");
    return 0;
  }
  return CommitReplace(&replacement, time);
}
