// The checks of a patch that is already packed: its UPDATE.INI member read
// as the updater reads it (code page 932, no conversion) and checked by the
// rules of a project, with the archive's members standing for the
// project's files. Used by `check` and `build` when they are given an
// archive or a patch executable instead of a project folder.
#ifndef PATCHMAKER_ARCHIVE_DESCRIPTION_H
#define PATCHMAKER_ARCHIVE_DESCRIPTION_H

#include <stdint.h>

#include <string>
#include <vector>

#include "archive_file.h"
#include "diagnostics.h"
#include "project.h"

struct ArchiveMemberInfo {
  std::string Name;  // code page 932, as the directory holds it
  uint64_t Size = 0;
  uint64_t FileTime = 0;
};

// Checks the description `ini` (the member's bytes) against the members;
// messages name `file` (for example "patch.exe:UPDATE.INI"). Fills
// *project's text, settings, lines and members (in the archive's order)
// as LoadProject does. true when nothing failed.
bool CheckArchiveDescription(const std::string& file, const std::string& ini,
                             const std::vector<ArchiveMemberInfo>& members,
                             Diagnostics& diagnostics, Project* project);

// The same for the archive open as the process's archive (OpenArchiveImage,
// LoadArchive): finds and restores UPDATE.INI, then checks it. Messages
// name `archive` and its member. With `mapping` (the open archive's), each
// member's pages are released once it has been decoded.
bool CheckOpenArchive(const std::string& archive, Diagnostics& diagnostics, Project* project,
                      const MappedArchive* mapping = nullptr);

#endif
