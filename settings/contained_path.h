// Paths that stay inside their folder.
//
// The updater runs with administrator rights, and the relative paths it
// writes to come from outside: the update lines, copy lines and DataFolder
// of the update description. Each of them is joined to a folder the run
// trusts (the install folder, the data folder, a CD-ROM drive, the program's
// own folder), and the result must name something inside that folder as
// Windows itself will resolve it. Windows folds repeated separators, takes
// '/' for '\', drops "." components, lets ".." climb one level, strips
// trailing dots and spaces, treats "NUL" or "COM1" in any folder as a device
// and "name:stream" as an alternate data stream, and reads a path that starts
// with two separators as a device ("\\.\", "\\?\") or a server share. So a
// relative path is normalised here by those same rules, walked by characters
// of the code page (a double-byte character whose second byte is 0x5C holds
// no separator), and refused when it would leave its folder or when any
// component is one that Windows would not take as a plain name.
//
// The functions are pure: no system calls beyond the code page's character
// walk, so the authoring tool checks patches with the same rule.
#ifndef UPDATER_SETTINGS_CONTAINED_PATH_H
#define UPDATER_SETTINGS_CONTAINED_PATH_H

#include <stdint.h>

// The normal form of `relative`, a path below some folder: its components
// joined by single backslashes, with empty and "." components dropped and
// each ".." taking back the component before it; a leading separator means
// nothing more than that. Empty when the path names the folder itself.
// Returns 1 and writes `out` (size bytes, NUL-ended) when the path stays
// inside its folder. Returns 0 when it does not or cannot be judged:
//  - a ".." with nothing left to take back (it climbs out),
//  - a start with two separators (a device or server path: "\\.\",
//    "\\?\", "\\server\"),
//  - a component holding a character that no file name may hold
//    (a control character, < > : " | ? *), so also a drive ("C:x"), an
//    alternate data stream ("a.dat:s") and the object-manager form "\??\",
//  - a component ending in a dot or a space, which Windows strips ("...",
//    "a.dat.", "a.dat "), so that the name written would not be the one
//    checked,
//  - a reserved device name, with or without an extension (CON, PRN, AUX,
//    NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, CLOCK$),
//  - a normal form that does not fit `out`.
int NormaliseContainedPath(const char* relative, char* out, uint32_t size);

// JoinPath for outside paths: appends the normal form of `relative` to the
// folder path in the buffer of `size` bytes with one backslash between them
// and a second NUL after the result (an empty normal form adds only the
// backslash, as JoinPath does for an empty name). 0 when NormaliseContained-
// Path refuses `relative` or the result does not fit; the path is then
// unchanged.
int JoinContainedPath(char* path, uint32_t size, const char* relative);

// 1 when `folder` is a plain folder on a drive: a letter, a colon, and then
// nothing or a backslash (or '/') and the rest. The base folders that the
// update writes into must be of this form; a drive-relative "C:game", a
// path from the root of whatever drive is current, a device or a server
// share is refused.
int IsDriveFolder(const char* folder);

#endif
