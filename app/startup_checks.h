// The checks between opening the archive and showing the wizard.
#ifndef UPDATER_APP_STARTUP_CHECKS_H
#define UPDATER_APP_STARTUP_CHECKS_H

#include <stdint.h>

#include "common/shared.h"

// Where and how the game is installed, from its registry key.
struct InstallRecordValues {
  char InstPath[PATH_SIZE];
  char DataPath[PATH_SIZE];  // empty when the registry holds none
  uint32_t InstMode;
};

extern InstallRecordValues InstallRecord;
extern char ModeText[PATH_SIZE];          // "アップデート" or "インストール"
extern const char* AgreementDocument;     // licence text, or null
extern const char* AgreementHeading;      // first page's text, or null
// The temporary update description at UpdateIniPath, held open for reading
// (others may only read it) from its writing to ExitCleanup; or
// SYS_INVALID_HANDLE.
extern SysHandle UpdateIniFile;
// Which base folders were links or mount points themselves when the
// installation was found (InstPathWasLink, DataPathWasLink): the player's
// own arrangement. One that turns into a link later, while the wizard is
// open, is not written through.
extern int InstPathWasLink;
extern int DataPathWasLink;

// 1 when the update may be offered; 0 when the program must end (whatever
// the user is to see has been shown).
int RunStartupChecks();

// Reads InstPath, DataPath and InstMode of the game's key (Software, then
// CompanyName, then GameDir) into InstallRecord. 1 when the game counts as installed:
// InstPath and a four-byte InstMode were read. A missing DataPath leaves it
// empty. Text values are taken without their closing NUL when they are
// shorter than their 260-byte field.
int ReadInstallRecord();

// The notice's line-break escapes: a single-byte backslash followed by a
// lowercase n becomes one carriage return; double-byte characters are
// copied whole. `out` holds 1024 bytes; the notice at most 1023.
void ConvertLineBreaks(const char* notice, char* out);

#endif
