// Where a path of UPDATE.INI lands once the updater joins it under its
// base folder (the install folder or the data folder). Paths are code page
// 932 text and are walked by its characters, so the second byte of a
// double-byte character is never taken for a separator. Windows takes both
// '\' and '/' as separators, so both split a path here.
#ifndef PATCHMAKER_PATH_RULES_H
#define PATCHMAKER_PATH_RULES_H

#include <string>
#include <vector>

// The names between separators, empty ones (doubled or leading separators)
// left out.
std::vector<std::string> SplitPath(const std::string& cp932);

// The names of a path that stays inside its base (PathLeavesBase is empty),
// with "." left out and ".." taking back the name before it.
std::vector<std::string> ResolvePath(const std::string& cp932);

// Why the path, joined under a folder, would name something outside it: a
// network or device form ("\\server\", "\\.\", "\\?\"), a drive or stream
// (a colon), a device name (CON, NUL, COM1...), a name of dots and blanks
// only, or ".." climbing above the folder. Empty when it stays inside.
std::string PathLeavesBase(const std::string& cp932);

#endif
