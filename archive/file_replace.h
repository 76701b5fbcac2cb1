// Replacing a file so that it is always either the old file or the new one.
//
// The new content is written to a temporary file in the destination's own
// folder, under a name made of system random bits and created only where
// nothing exists (so that no file or link planted there is followed). The
// system removes that file if the process ends before the replacement, for
// whatever reason. Only a complete file, flushed to the disk, takes the
// destination's place, in one rename of the open file; the member's times
// are set after the rename, since the file system may hand a new file of a
// recently used name the old one's creation time.
//
// A destination whose folder leaves no room for the temporary name within
// the path limit is written in place, as a plain write would (a failure then
// leaves what was written).
//
// Use: BeginReplace, any number of WriteReplace, then CommitReplace; on any
// failure (or to give up) AbandonReplace, which removes the temporary file
// and leaves the destination untouched. Every call after a failed one fails.
#ifndef UPDATER_ARCHIVE_FILE_REPLACE_H
#define UPDATER_ARCHIVE_FILE_REPLACE_H

#include <stdint.h>

#include "common/shared.h"
#include "platform/platform.h"

struct FileReplacement {
  SysHandle File;  // SYS_INVALID_HANDLE once closed
  int InPlace;     // writing the destination itself
  int Marked;      // the system removes the temporary file on close
  int Failed;
  char Temporary[PATH_SIZE];
  char Destination[PATH_SIZE];
};

// Length of the temporary names: "~UPD", 16 hexadecimal digits, ".TMP".
#define REPLACE_TEMPORARY_NAME_LENGTH 24

// Creates the file to write. 1 when it is open; 0 when nothing could be
// created (nothing is left behind then).
int BeginReplace(FileReplacement* r, const char* destination);
// Appends the bytes; 1 when all of them were written.
int WriteReplace(FileReplacement* r, const void* bytes, uint32_t length);
// Flushes the file, puts it in the destination's place and gives it the
// time as its creation, last-access and last-write time (none: the times
// stay the system's). 1 on success; on 0 the destination is as it was and
// the temporary file is gone.
int CommitReplace(FileReplacement* r, const FileTime* time);
// Closes and removes the temporary file of an unfinished replacement.
void AbandonReplace(FileReplacement* r);

#endif
