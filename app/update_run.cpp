// The update run: the space check, the [UPDATE] lists, the archive members
// written into the installation, the copies from CD-ROM, and the completion
// page. Nothing written before a failure is undone.
#include "app/update_run.h"

#include <string.h>

#include "app/startup_checks.h"
#include "app/wizard.h"
#include "archive/extract.h"
#include "common/shared.h"
#include "settings/contained_path.h"
#include "settings/profile.h"
#include "settings/update_ini.h"
#include "settings/updater_settings.h"

// Path buffers of one run: a full path of up to 259 characters and the two
// NULs the shell's copy takes.
#define LIST_SIZE (PATH_SIZE + 1)

static void FailRun(SysWindow dialog, const char* message) {
  ShowUpdateError(message);
  SysEndDialog(dialog, -1);
}

int CheckUpdateTarget(const char* path) {
  char target[LIST_SIZE];
  strcpy(target, InstallRecord.InstPath);
  uint32_t attributes = SYS_INVALID_ATTRIBUTES;
  // A path too long to be read or joined, or one that leaves the install
  // folder, cannot name the expected file.
  if (path != 0 && IsDriveFolder(target) && JoinContainedPath(target, LIST_SIZE, path))
    attributes = SystemFunctions.FileAttributesGet(target);
  // A bare folder (the folder attribute and nothing else) is not the file
  // of the expected version; a folder with further attribute bits passes.
  if (attributes != SYS_INVALID_ATTRIBUTES &&
      attributes != SYS_FILE_ATTRIBUTE_DIRECTORY)
    return 1;
  ShowUpdateError(UpdaterSettings.ExistErrorMessage[0] != 0
                      ? UpdaterSettings.ExistErrorMessage
                      : "アップデートエラー：アップデート対象のバージョンが違います");
  return 0;
}

// 1 when the run may write; 0 after the shortfall page has been shown.
static int CheckSpace(SysWindow dialog) {
  char value[PATH_SIZE];
  if (!ReadUpdateKey("UPDATE", "RequiredDiskSpace", value, PATH_SIZE)) return 1;
  // The number is a count of bytes, taken unsigned: -1 asks for 4294967295.
  uint32_t required = (uint32_t)ConvertDecimal(value);
  if (required == 0) return 1;

  // When the free space cannot be determined the run goes on as if there
  // were enough: each write still checks its own member, and a full disk
  // fails that write with the old file left whole.
  char drive[4];
  uint32_t missing = SpaceShortfall(InstallRecord.InstPath, 0, required, drive);
  if (missing == 0) return 1;

  SetStatusText(dialog,
                "ディスク容量が足りません。\r%s ドライブに %u バイトの空き容量が必要です",
                drive, (unsigned)missing);
  EnableDialogItem(dialog, ID_BACK, 1);
  EnableDialogItem(dialog, ID_NEXT, 0);
  EnableDialogItem(dialog, ID_CANCEL, 1);
  return 0;
}

// A data file that exists is the player's and is never replaced: when it
// can be read whole it is written back unchanged (which gives it a new
// last-write time); when it cannot (too large to hold, no memory for it, a
// read error, held open by another program) it is left exactly as it is.
// 1 when a file is there; 0 when nothing or a folder is (the member is
// written then, and a folder makes that write fail).
static int KeepDataFile(const char* destination) {
  uint32_t attributes = SystemFunctions.FileAttributesGet(destination);
  if (attributes == SYS_INVALID_ATTRIBUTES ||
      (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  SysHandle file =
      SystemFunctions.FileOpen(destination, SYS_GENERIC_READ, SYS_FILE_SHARE_READ,
                               SYS_OPEN_EXISTING, SYS_FILE_ATTRIBUTE_NORMAL);
  if (file == SYS_INVALID_HANDLE) return 1;
  uint8_t* block = 0;
  int whole = 0;
  uint64_t size = 0;
  // The write-back takes one block of a 32-bit size.
  if (SystemFunctions.FileSizeQuery(file, &size) && size <= 0xFFFFFFFFu)
    block = (uint8_t*)SysAlloc((uint32_t)size, 0);
  if (block != 0) {
    uint32_t done = 0;
    whole = SystemFunctions.FileRead(file, block, (uint32_t)size, &done) != 0 &&
            done == size;
  }
  SystemFunctions.FileClose(file);
  if (whole) WriteWholeFile(destination, block, (uint32_t)size, 0);  // result not needed
  if (block != 0) SysFree(block);
  return 1;
}

// 1 when some part of `path` below `base` is a link or a mount point (a
// reparse point). The run writes with administrator rights, and the folders
// of an installation are often the player's to change: a folder of the game
// that another program has turned into a link to the system folder, or to
// another program's, would carry this run's writes out of the installation,
// however clean the path's text; a data file that is a link would have its
// target, which the player may not read, read and written back into the
// game. The base itself may be one (a game moved to another drive through a
// link) when it was one already when the installation was found
// (`baseWasLink`); what lies below it may not. Parts that do not exist yet
// are made by the run as plain folders and files. Checked just before the
// write; a program quick enough to make the link between the check and the
// write is not caught here.
static int CrossesLink(const char* base, int baseWasLink, const char* path) {
  char part[LIST_SIZE];
  const size_t start = strlen(base);
  if (strlen(path) >= sizeof part || strncmp(path, base, start) != 0) return 1;
  if (!baseWasLink && IsReparsePoint(base)) return 1;
  // Walked by characters of the code page: the second byte of a double-byte
  // character is never taken for a separator. Each part below the base is
  // asked once, up to the end of its name: an empty part (the separator
  // after the base, or a folder path that ends in one) would ask for the
  // folder before it again, the base itself included.
  const char* name = path + start;
  for (const char* p = path + start;; p = SysCharNext(p)) {
    if (*p != '\\' && *p != 0) continue;
    if (p > name) {
      memcpy(part, path, (size_t)(p - path));
      part[p - path] = 0;
      uint32_t attributes = SystemFunctions.FileAttributesGet(part);
      if (attributes == SYS_INVALID_ATTRIBUTES) return 0;
      if (attributes & SYS_FILE_ATTRIBUTE_REPARSE_POINT) return 1;
    }
    if (*p == 0) return 0;
    name = p + 1;
  }
}

// The folder an entry writes into (its base folder joined with DataFolder)
// and its destination below it. The data folder serves "d" lines; without
// one they go to the install folder, never to the root of some drive. Both
// results must stay inside the base folder as Windows resolves them; the
// entry's path may climb back out of DataFolder, but not out of the base.
// 0 when they do not, or do not fit.
static int FormDestination(const UpdateEntry* entry, char* folder,
                           char* destination, const char** baseOut,
                           int* baseWasLink) {
  if (entry->PathTooLong) return 0;
  const char* base = InstallRecord.InstPath;
  *baseWasLink = InstPathWasLink;
  if (entry->Kind == Data && InstallRecord.DataPath[0] != 0) {
    base = InstallRecord.DataPath;
    *baseWasLink = DataPathWasLink;
  }
  *baseOut = base;
  if (!IsDriveFolder(base)) return 0;

  // DataFolder and the path as one relative path. Without a DataFolder the
  // path stands alone, so that a device or server form at its start
  // ("\\.\", "\\server\") is seen as one.
  char relative[2 * PATH_SIZE];
  relative[0] = 0;
  if (UpdaterSettings.DataFolder[0] != 0) {
    strcpy(relative, UpdaterSettings.DataFolder);
    strcat(relative, "\\");
  }
  strcat(relative, entry->Path);
  strcpy(folder, base);
  strcpy(destination, base);
  // An empty DataFolder adds only the separating backslash.
  return JoinContainedPath(folder, LIST_SIZE, UpdaterSettings.DataFolder) &&
         JoinContainedPath(destination, LIST_SIZE, relative);
}

// 1 when every entry was written or passed over by its rule.
static int WriteMembers(SysWindow dialog, int overwriteOnly) {
  for (int32_t i = 0; i < UpdateList.Count; i++) {
    const UpdateEntry* entry = &UpdateList.Entries[i];
    char folder[LIST_SIZE];
    char destination[LIST_SIZE];
    const char* base = 0;
    int baseWasLink = 0;
    // A path that cannot be held, or that would leave the installation by
    // its text or through a link, cannot be written.
    // The folder is checked as well: the path may climb back out of it, so
    // it need not lie on the destination's way.
    if (!FormDestination(entry, folder, destination, &base, &baseWasLink) ||
        CrossesLink(base, baseWasLink, destination) ||
        CrossesLink(base, baseWasLink, folder)) {
      FailRun(dialog, "ファイルの書き込みに失敗しました");
      return 0;
    }
    // The folder is created when missing (only its last level; an existing
    // one is fine).
    SysCreateDirectory(folder);

    if (overwriteOnly || entry->Kind == Overwrite) {
      uint32_t attributes = SystemFunctions.FileAttributesGet(destination);
      if (attributes == SYS_INVALID_ATTRIBUTES ||
          (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY))
        continue;
    }
    if (entry->Kind == Data && KeepDataFile(destination)) continue;

    if (!ExtractMember(entry->Path + entry->NameOffset, destination,
                       entry->Kind == Update)) {
      FailRun(dialog, "ファイルの書き込みに失敗しました");
      return 0;
    }
  }
  return 1;
}

// Finds the CD-ROM drive that holds the check file of the disk. 1 with the
// drive's name; 0 when the user gave up.
static int FindDiskDrive(SysWindow dialog, int32_t diskNumber, char* drive) {
  for (;;) {
    for (char letter = 'A'; letter <= 'Z'; letter++) {
      drive[0] = letter;
      drive[1] = ':';
      drive[2] = 0;
      drive[3] = 0;
      if (SysGetDriveType(drive) != SYS_DRIVE_CDROM) continue;
      char check[LIST_SIZE];
      strcpy(check, drive);
      if (JoinPath(check, LIST_SIZE, UpdaterSettings.DiskCheckFiles[diskNumber]) &&
          SystemFunctions.FileAttributesGet(check) != SYS_INVALID_ATTRIBUTES)
        return 1;
    }
    char prompt[TEXT_SIZE];
    SysFormat(prompt, "ＣＤ－ＲＯＭドライブに「%s」ディスク %i を入れて下さい",
              UpdaterSettings.GameTitle, (int)diskNumber);
    if (SysMessageBox(dialog, prompt, WindowCaption, SYS_MB_OKCANCEL) != SYS_IDOK)
      return 0;
  }
}

// The copy of a line failed: the box with the error icon, then the end of
// the dialog.
static int FailCopy(SysWindow dialog, const CopyEntry* entry) {
  char message[TEXT_SIZE];
  SysFormat(message, "SETUP.INI : \"%s\" のコピーに失敗しました", entry->Path);
  SysMessageBox(dialog, message, WindowCaption, SYS_MB_ICONERROR);
  SysEndDialog(dialog, -1);
  return 0;
}

static int CopyFromDisks(SysWindow dialog) {
  for (int32_t i = 0; i < CopyList.Count; i++) {
    const CopyEntry* entry = &CopyList.Entries[i];
    char source[LIST_SIZE];
    char destination[LIST_SIZE];
    // Disk 0 names no disc: its files lie beside the updater itself (a
    // patch shipped on a disc or in a folder with its files).
    if (entry->DiskNumber >= 1 && entry->DiskNumber <= 9) {
      if (!FindDiskDrive(dialog, entry->DiskNumber, source)) {
        SysEndDialog(dialog, -1);
        return 0;
      }
    } else {
      source[0] = 0;
      SysGetProgramFolder(source, PATH_SIZE);
      source[PATH_SIZE - 1] = 0;
    }
    // Both ends stay inside their folders: a line neither copies a file
    // from elsewhere on the machine into the game nor writes outside it. A
    // line must name something below its source folder: one that names the
    // folder itself (an empty path, ".") would copy a whole disc, or the
    // whole folder the updater was started from (often the player's
    // downloads), into the game. A source folder that could not be found
    // (a program folder too long to query) is no folder to copy from.
    char normal[LIST_SIZE];
    char sourceBase[LIST_SIZE];
    strcpy(sourceBase, source);
    int joined = !entry->PathTooLong && IsDriveFolder(source) &&
                 NormaliseContainedPath(entry->Path, normal, sizeof normal) &&
                 normal[0] != 0 && JoinContainedPath(source, LIST_SIZE, entry->Path);
    strcpy(destination, InstallRecord.InstPath);
    destination[strlen(destination) + 1] = 0;
    joined = joined && IsDriveFolder(destination);
    // Nor through a link, at either end: the source below its folder (the
    // updater's own folder is often the player's downloads), the
    // destination below the install folder.
    joined = joined && !CrossesLink(sourceBase, 1, source);

    // A source that cannot be queried counts as a folder (all bits set).
    uint32_t attributes = SystemFunctions.FileAttributesGet(source);
    uint16_t flags = SYS_FOF_NOCONFIRMATION | SYS_FOF_NOCONFIRMMKDIR;
    if (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY) {
      flags |= SYS_FOF_NOERRORUI;  // into the install folder, under its name
      // A folder is copied under its own name, so that name below the
      // install folder is what is written; and it is copied whole by the
      // shell, which goes through links inside it at either end, so both
      // trees are looked through first.
      char written[LIST_SIZE];
      strcpy(written, InstallRecord.InstPath);
      joined = joined && JoinPath(written, LIST_SIZE, normal + FindNameOffset(normal)) &&
               !CrossesLink(InstallRecord.InstPath, InstPathWasLink, written) &&
               !SysFolderHoldsLink(source) && !SysFolderHoldsLink(written);
    } else
      joined = joined && JoinContainedPath(destination, LIST_SIZE, entry->Path) &&
               !CrossesLink(InstallRecord.InstPath, InstPathWasLink, destination);

    if (!joined) return FailCopy(dialog, entry);

    SetStatusText(dialog, "%s をコピーしています", entry->Path);
    ShellCopyRequest request;
    memset(&request, 0, sizeof request);
    request.Owner = dialog;
    request.Function = SYS_FO_COPY;
    request.Source = source;
    request.Destination = destination;
    request.Flags = flags;
    int result = SystemFunctions.ShellCopy(&request);
    // A copy the user stopped ends the run without a word of its own; this
    // is looked at before the result.
    if (request.Aborted) {
      SysEndDialog(dialog, -1);
      return 0;
    }
    if (result != 0) return FailCopy(dialog, entry);
    // A file loses the read-only attribute it brought from the disc; for a
    // folder this touches the install folder itself.
    SystemFunctions.FileAttributesSet(destination, SYS_FILE_ATTRIBUTE_NORMAL);
  }
  return 1;
}

int32_t UpdateCompleted = 0;

void RunUpdate(SysWindow dialog) {
  UpdateCompleted = 0;
  if (!CheckSpace(dialog)) return;

  SetStatusText(dialog, "%sを実行しています", ModeText);
  EnableDialogItem(dialog, ID_BACK, 0);
  EnableDialogItem(dialog, ID_NEXT, 0);
  EnableDialogItem(dialog, ID_CANCEL, 0);
  SysSetCursor(SysCursorWait);

  char value[PATH_SIZE];
  int overwriteOnly = ReadUpdateKey("UPDATE", "OverwriteOnly", value, PATH_SIZE) &&
                      ConvertDecimal(value) != 0;

  // The lists are read before anything is written, so a failed existence
  // check leaves the installation untouched.
  if (!ReadUpdateLists(InstallRecord.InstMode, CheckUpdateTarget)) {
    SysEndDialog(dialog, -1);
    return;
  }
  if (UpdateList.Count == 0 && CopyList.Count == 0) {
    FailRun(dialog, "No 'UpdateFileXX' and 'CopyFileXX'");
    return;
  }
  if (!WriteMembers(dialog, overwriteOnly)) return;
  if (!CopyFromDisks(dialog)) return;

  UpdateCompleted = 1;
  SetStatusText(dialog, "%sは完了しました", ModeText);
  SysSetDlgItemText(dialog, ID_NEXT, "完了");
  EnableDialogItem(dialog, ID_NEXT, 1);
  SysSetFocus(SysGetDlgItem(dialog, ID_NEXT));
  SysSetCursor(SysCursorArrow);
}
