// Where a path of UPDATE.INI lands once the updater joins it under its
// base folder (the install folder or the data folder). The verdict is the
// updater's own (NormaliseContainedPath, settings/contained_path.h); this
// file adds the words that tell the author why a path is refused, and the
// names a path resolves to, by which the project's file is found. Paths are
// code page 932 text, walked by its characters.
#ifndef PATCHMAKER_PATH_RULES_H
#define PATCHMAKER_PATH_RULES_H

#include <string>
#include <vector>

// The names between separators ('\' or '/'), empty ones left out.
std::vector<std::string> SplitPath(const std::string& cp932);

// The names of the path as Windows resolves it below its folder ("."
// dropped, ".." taking back the name before it); false when the updater
// refuses the path.
bool ResolvePath(const std::string& cp932, std::vector<std::string>* names);

// Why the updater refuses the path, joined under a folder: it would leave
// the folder or name something other than a plain file there. Empty when
// the updater takes it.
std::string PathLeavesBase(const std::string& cp932);

#endif
