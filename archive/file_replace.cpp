// Replacing a file by way of a temporary file beside it (see
// file_replace.h for the guarantees).
#include "archive/file_replace.h"

#include <string.h>

#include "common/shared.h"

// A name taken by something else is tried again with new random bits; with
// 64 of them a second collision means the name is not left to chance (a
// random source that repeats itself), and the write fails instead.
#define NAME_ATTEMPTS 4

static const char kHexDigits[] = "0123456789ABCDEF";

// Forms the next temporary path in the destination's folder. 0 when the
// system gives no random bits.
static int FormTemporaryPath(FileReplacement* r, uint32_t folderLength) {
  uint8_t bits[8];
  if (!SysRandomBytes(bits, sizeof bits)) return 0;
  char* at = r->Temporary;
  memcpy(at, r->Destination, folderLength);
  at += folderLength;
  memcpy(at, "~UPD", 4);
  at += 4;
  for (int i = 0; i < 8; i++) {
    *at++ = kHexDigits[bits[i] >> 4];
    *at++ = kHexDigits[bits[i] & 15];
  }
  memcpy(at, ".TMP", 5);
  return 1;
}

int BeginReplace(FileReplacement* r, const char* destination) {
  r->File = SYS_INVALID_HANDLE;
  r->InPlace = 0;
  r->Marked = 0;
  r->Failed = 1;
  r->Temporary[0] = 0;
  size_t length = strlen(destination);
  if (length >= PATH_SIZE) return 0;
  memcpy(r->Destination, destination, length + 1);

  uint32_t folderLength = NameOffset(destination);
  if (folderLength + REPLACE_TEMPORARY_NAME_LENGTH >= PATH_SIZE) {
    // No room for the temporary name: the destination itself is written.
    r->InPlace = 1;
    r->File = SystemFunctions.FileOpen(destination, SYS_GENERIC_WRITE, 0,
                                       SYS_CREATE_ALWAYS,
                                       SYS_FILE_ATTRIBUTE_NORMAL);
    r->Failed = r->File == SYS_INVALID_HANDLE;
    return !r->Failed;
  }

  for (int attempt = 0; attempt < NAME_ATTEMPTS; attempt++) {
    if (!FormTemporaryPath(r, folderLength)) return 0;
    // Created only where nothing exists: no file or link planted under the
    // name is ever opened. Nobody else may open it while it is written.
    r->File = SystemFunctions.FileOpen(r->Temporary,
                                       SYS_GENERIC_WRITE | SYS_DELETE, 0,
                                       SYS_CREATE_NEW, SYS_FILE_ATTRIBUTE_NORMAL);
    if (r->File != SYS_INVALID_HANDLE) break;
    // Anything under the name is someone else's; otherwise the folder
    // cannot be written at all.
    if (SystemFunctions.FileAttributesGet(r->Temporary) == SYS_INVALID_ATTRIBUTES)
      return 0;
  }
  if (r->File == SYS_INVALID_HANDLE) return 0;
  // Where the system cannot mark the file (a file system without the
  // disposition), it is still removed on every failure this process sees.
  r->Marked = SysSetDeleteOnClose(r->File, 1);
  r->Failed = 0;
  return 1;
}

int WriteReplace(FileReplacement* r, const void* bytes, uint32_t length) {
  if (r->Failed) return 0;
  uint32_t written = 0;
  if (SystemFunctions.FileWrite(r->File, bytes, length, &written) == 0 ||
      written != length)
    r->Failed = 1;
  return !r->Failed;
}

// Sets the three times to `time`, or leaves them when there is none.
static int SetTimes(SysHandle file, const FileTime* time) {
  return time == 0 || SysSetFileTime(file, time, time, time);
}

static void CloseFile(FileReplacement* r) {
  SystemFunctions.FileClose(r->File);
  r->File = SYS_INVALID_HANDLE;
}

int CommitReplace(FileReplacement* r, const FileTime* time) {
  if (r->File == SYS_INVALID_HANDLE) return 0;
  if (r->InPlace) {
    int ok = !r->Failed && SysFlushFile(r->File) && SetTimes(r->File, time);
    CloseFile(r);
    return ok;
  }
  // Everything that can fail comes before the rename, so a failure leaves
  // the destination as it was. The mark is taken away last: from then on
  // only the rename itself stands between the two states.
  if (r->Failed || !SysFlushFile(r->File) || !SetTimes(r->File, time) ||
      (r->Marked && !SysSetDeleteOnClose(r->File, 0)) ||
      !SysRenameOpenFile(r->File, r->Destination)) {
    AbandonReplace(r);
    return 0;
  }
  // The file now is the destination. Its times once more, as the rename
  // may have given it the replaced file's creation time, and the times
  // written through as well.
  int ok = SetTimes(r->File, time) && SysFlushFile(r->File);
  CloseFile(r);
  return ok;
}

void AbandonReplace(FileReplacement* r) {
  r->Failed = 1;
  if (r->File == SYS_INVALID_HANDLE) return;
  if (r->InPlace) {
    CloseFile(r);  // what was written stays
    return;
  }
  int marked = SysSetDeleteOnClose(r->File, 1);
  CloseFile(r);
  if (!marked) SysDeleteFile(r->Temporary);
}
