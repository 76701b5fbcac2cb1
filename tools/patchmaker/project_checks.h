// The rules of UPDATE.INI, each one a rule the updater applies when it
// runs: what start-up requires of [SETUP], how [UPDATE]'s lines are read
// (numbering, fields, kinds, install modes, paths) and what the buffers
// hold. Errors are what would make the updater stop, refuse a line or
// install something other than what was written; warnings are what it
// would take in a way the author probably did not mean.
//
// The line rules call the updater's own readers (NextListField,
// ParseUpdateLine, ParseCopyLine, ConvertDecimal), so a line means here what
// it means to the updater.
#ifndef PATCHMAKER_PROJECT_CHECKS_H
#define PATCHMAKER_PROJECT_CHECKS_H

#include "diagnostics.h"
#include "project.h"

// [SETUP]: the required keys, value lengths, numbers, DataFolder, the
// agreement names; unknown keys and sections in the whole file.
void CheckSettings(const Project& project, Diagnostics& diagnostics);

// [UPDATE]'s lists: fills project->Lines and project->CopyLines with the
// lines the updater reads and checks each; lines it never reads are errors.
void ReadUpdateLines(Project* project, Diagnostics& diagnostics);

// What needs the members: RequiredDiskSpace against the bytes written,
// OverwriteOnly against the kinds, lists the updater would find empty.
void CheckUpdateTotals(const Project& project, Diagnostics& diagnostics);

// Whether the key's value fits the buffer of `buffer` bytes the updater
// reads it into (its NUL included); a longer value, which the updater cuts,
// is reported: as an error, or as a warning for a text that is only shown.
bool ValueFits(const Project& project, const ProfileKey& key, unsigned buffer, bool shownOnly,
               Diagnostics& diagnostics);

// The size of the buffer the updater reads the key of [section] into (its
// NUL included), or 0 for a key it does not read.
unsigned KeyBuffer(const char* section, const char* key);

// The words added to "not in the project" / "no such member" for a plain
// line whose path is one character: usually a mistyped kind letter.
std::string MistypedKindHint(const ProjectLine& line);

// The warning at a "u" line whose member's time is 0.
extern const char kTimeZeroWarning[];

// The value of a key the updater reads, or null when it reads none or the
// value is empty (the updater's "missing").
const ProfileKey* FindValue(const Project& project, const char* section,
                            const char* key);

#endif
