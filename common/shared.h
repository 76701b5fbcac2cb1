// Values and helpers every part of the updater shares: the window caption,
// the wizard's window, the error box of the update flow and the status line.
#ifndef UPDATER_COMMON_SHARED_H
#define UPDATER_COMMON_SHARED_H

#include "platform/platform.h"

#define TEXT_SIZE 1024
#define PATH_SIZE 260

extern char WindowCaption[TEXT_SIZE];  // starts as "UPDATE"
extern SysWindow DialogWindow;         // the wizard while it exists
extern SysModule ProgramInstance;

// Modal OK box with the error icon, caption WindowCaption, owner
// DialogWindow.
void ShowUpdateError(const char* text);
// Formats (wvsprintfA rules, at most 1023 characters) into control 1001.
void SetStatusText(SysWindow dialog, const char* format, ...);
// Enables or disables a control of the dialog; a template without that
// control makes this do nothing.
void EnableDialogItem(SysWindow dialog, int id, int enable);
// The index in `path` of the first character after its last single-byte
// backslash (the start of its last name), or 0 when there is none. Walked by
// characters of the code page: the second byte of a double-byte character
// is never taken for a separator.
uint32_t NameOffset(const char* path);
// 1 when something exists at `path` and is a link or a mount point (a
// reparse point).
int IsReparsePoint(const char* path);
// The bytes that `needed` lacks where `path` is written: the free space of
// the folder `path` names (the folder it lies in when pathIsFile), or of its
// drive when that folder is not there. The drive is named by the path's
// first two characters ("C:", written to `drive`, 3 bytes) for messages. 0
// when they fit, when 4 GiB or more are free, and when the free space
// cannot be determined (no drive letter, or the query fails): the write
// itself then tells whether it fits.
uint32_t SpaceShortfall(const char* path, int pathIsFile, uint32_t needed, char* drive);

#endif
