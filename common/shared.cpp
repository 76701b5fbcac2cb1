// The values every part of the updater shares, and the two output helpers
// of the update flow: the error box and the status line.
#include "common/shared.h"

#include <stdarg.h>
#include <string.h>

char WindowCaption[TEXT_SIZE] = "UPDATE";
SysWindow DialogWindow = 0;
SysModule ProgramInstance = 0;

void ShowUpdateError(const char* text) {
  SysMessageBox(DialogWindow, text, WindowCaption,
                SYS_MB_OK | SYS_MB_ICONERROR);
}

void SetStatusText(SysWindow dialog, const char* format, ...) {
  char text[TEXT_SIZE];
  va_list args;
  va_start(args, format);
  SysFormatV(text, format, args);
  va_end(args);
  SysSetDlgItemText(dialog, 1001, text);
}

void EnableDialogItem(SysWindow dialog, int id, int enable) {
  SysEnableWindow(SysGetDlgItem(dialog, id), enable);
}

uint32_t NameOffset(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != 0; p = SysCharNext(p))
    if (*p == '\\') name = p + 1;
  return (uint32_t)(name - path);
}

int IsReparsePoint(const char* path) {
  uint32_t attributes = SystemFunctions.FileAttributesGet(path);
  return attributes != SYS_INVALID_ATTRIBUTES &&
         (attributes & SYS_FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

uint32_t SpaceShortfall(const char* path, int pathIsFile, uint32_t needed, char* drive) {
  drive[0] = path[0];
  drive[1] = drive[0] ? path[1] : 0;
  drive[2] = 0;
  // The folder that is written to is asked first: it may lie on another
  // volume than its drive's root (a volume mounted on a folder, an install
  // folder linked to another disk). A file's folder is the path up to its
  // last backslash.
  char folder[PATH_SIZE + 2];
  uint64_t freeBytes = 0;
  int known = 0;
  size_t length = strlen(path);
  if (length < sizeof folder) {
    memcpy(folder, path, length + 1);
    if (pathIsFile) folder[NameOffset(folder)] = 0;
    known = folder[0] != 0 && SysGetDiskFreeSpace(folder, &freeBytes);
  }
  // A folder that is not there yet: its drive's root.
  if (!known && !SysGetDiskFreeSpace(drive, &freeBytes)) return 0;
  if ((freeBytes >> 32) != 0 || needed <= (uint32_t)freeBytes) return 0;
  return needed - (uint32_t)freeBytes;
}
