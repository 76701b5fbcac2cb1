// Writing one archive member to a file: the free-space test, the read-only
// and folder rules, the newer-date rule, and a write that never leaves a
// half-written file over a good one. The member's content is restored piece
// by piece while it is written (MemberReader), so the memory a member takes
// does not grow with its size.
#include "archive/extract.h"

#include <string.h>

#include "archive/container.h"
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
  uint32_t missing = SpaceShortfall(destination, entry->UnpackedSize, drive);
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

// The temporary file sits in the destination's own folder, so the final
// replacement is a rename within one volume.
static int FormTemporaryPath(const char* path, char* temporary) {
  static uint32_t counter = 0;
  const char* nameStart = path;
  for (const char* p = path; *p; p = SysCharNext(p))
    if (*p == '\\') nameStart = p + 1;
  uint32_t folderLength = (uint32_t)(nameStart - path);
  char name[64];
  int nameLength = SysFormat(name, "~UPD%X-%X.TMP", (unsigned)SysGetProcessId(),
                             (unsigned)++counter);
  if (folderLength + (uint32_t)nameLength + 1 > PATH_SIZE) return 0;
  memcpy(temporary, path, folderLength);
  memcpy(temporary + folderLength, name, (size_t)nameLength + 1);
  return 1;
}

// A file being written: its content goes to a temporary file first; only a
// complete file with its times set replaces the destination. A failed or
// short write (a full disk) therefore leaves the old file whole, with its
// content and attributes.
struct Replacement {
  char Temporary[PATH_SIZE];
  SysHandle File;
};

static int BeginReplacement(Replacement* r, const char* path) {
  if (!FormTemporaryPath(path, r->Temporary)) return 0;
  r->File = SystemFunctions.FileOpen(r->Temporary, SYS_GENERIC_WRITE, 0,
                                     SYS_CREATE_ALWAYS,
                                     SYS_FILE_ATTRIBUTE_NORMAL);
  return r->File != SYS_INVALID_HANDLE;
}

static int WriteReplacementPiece(Replacement* r, const void* bytes,
                                 uint32_t length) {
  uint32_t written = 0;
  return SystemFunctions.FileWrite(r->File, bytes, length, &written) != 0 &&
         written == length;
}

// Sets the times (with ok and a time), closes the file and puts it in
// place of the destination when everything succeeded; otherwise removes it.
static int FinishReplacement(Replacement* r, const char* path, int ok,
                             const FileTime* time) {
  if (ok && time != 0) ok = SysSetFileTime(r->File, time, time, time);
  SystemFunctions.FileClose(r->File);
  if (ok) ok = SysMoveFileReplace(r->Temporary, path);
  if (!ok) SysDeleteFile(r->Temporary);
  return ok;
}

int WriteWholeFile(const char* path, const void* bytes, uint32_t length,
                   const FileTime* time) {
  Replacement r;
  if (!BeginReplacement(&r, path)) return 0;
  return FinishReplacement(&r, path, WriteReplacementPiece(&r, bytes, length),
                           time);
}

// Writes the member's content as it is restored. Stored bytes that turn out
// not to decode leave the destination as it was and are reported like a
// missing member, as they would have been before anything was written.
static int WriteMemberFile(const char* path, MemberReader* reader,
                           const FileTime* time) {
  Replacement r;
  if (!BeginReplacement(&r, path)) return 0;
  int ok = 1, decoded = 1;
  for (;;) {
    const uint8_t* piece;
    uint32_t count;
    decoded = ReadMemberPiece(reader, &piece, &count);
    if (!decoded || count == 0) break;
    if (!WriteReplacementPiece(&r, piece, count)) {
      ok = 0;
      break;
    }
  }
  ok = FinishReplacement(&r, path, ok && decoded, time);
  if (!decoded) ShowUpdateError("Can't Find File in Resource !!");
  return ok;
}
