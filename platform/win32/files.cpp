// The file system services the updater imports directly: the temporary
// folder, the program's folder, free space, drive types, folders, deletion,
// file times, replacing a file, and what a safe replacement needs besides
// (removal on close, flushing, renaming an open file, random names), and a
// look through a folder for links.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/name_pieces.h"

namespace {

// The system's random source of the advanced-services library, which the
// binding of the system functions has loaded (RtlGenRandom).
NamePieces RandomName = {"System", "Function", "036", 0};
typedef BOOLEAN(WINAPI* RandomProc)(PVOID, ULONG);

FILETIME ToSystemTime(const FileTime& time) {
  FILETIME converted;
  converted.dwLowDateTime = time.Low;
  converted.dwHighDateTime = time.High;
  return converted;
}

void FromSystemTime(const FILETIME& time, FileTime* out) {
  if (out == 0) return;
  out->Low = time.dwLowDateTime;
  out->High = time.dwHighDateTime;
}

}  // namespace

uint32_t SysGetTempPath(char* buffer, uint32_t size) {
  DWORD length = GetTempPathA(size, buffer);
  // A result of `size` or more is the room the path would need: the buffer
  // was not filled, which the caller sees as no temporary folder.
  if (length == 0 || length >= size) {
    if (size != 0) buffer[0] = 0;
    return 0;
  }
  return length;
}

uint32_t SysGetProgramFolder(char* buffer, uint32_t size) {
  DWORD length = GetModuleFileNameA(0, buffer, size);
  if (length == 0 || length >= size) {
    if (size != 0) buffer[0] = 0;
    return 0;
  }
  // Cut at the last backslash, found by walking the path character by
  // character so that the second byte of a double-byte character is never
  // taken for one.
  char* separator = 0;
  for (char* at = buffer; *at != 0; at = CharNextA(at)) {
    if (*at == '\\') separator = at;
  }
  if (separator == 0) {
    buffer[0] = 0;
    return 0;
  }
  *separator = 0;
  return static_cast<uint32_t>(separator - buffer);
}

uint32_t SysGetProcessId() { return GetCurrentProcessId(); }

int SysGetDiskFreeSpace(const char* root, uint64_t* freeBytes) {
  ULARGE_INTEGER available;
  // A bare drive name ("C:") would name the drive's current folder, which
  // may lie on another volume mounted there; the root is what is meant.
  char folder[4] = {0, ':', '\\', 0};
  if (root != 0 && root[0] != 0 && root[1] == ':' && root[2] == 0) {
    folder[0] = root[0];
    root = folder;
  }
  if (!GetDiskFreeSpaceExA(root, &available, 0, 0)) return 0;
  *freeBytes = available.QuadPart;
  return 1;
}

uint32_t SysGetDriveType(const char* root) {
  // The system asks for the root folder with its backslash; a bare drive
  // name ("E:") is given one so that the drive itself is asked about.
  if (root != 0 && root[0] != 0 && root[1] == ':' && root[2] == 0) {
    char folder[4] = {root[0], ':', '\\', 0};
    return GetDriveTypeA(folder);
  }
  return GetDriveTypeA(root);
}

int SysCreateDirectory(const char* path) {
  return CreateDirectoryA(path, 0) ? 1 : 0;
}

int SysDeleteFile(const char* path) { return DeleteFileA(path) ? 1 : 0; }

int SysGetFileTime(SysHandle file, FileTime* creation, FileTime* access,
                   FileTime* write) {
  FILETIME times[3];
  if (!GetFileTime(static_cast<HANDLE>(file), &times[0], &times[1],
                   &times[2])) {
    return 0;
  }
  FromSystemTime(times[0], creation);
  FromSystemTime(times[1], access);
  FromSystemTime(times[2], write);
  return 1;
}

int SysSetFileTime(SysHandle file, const FileTime* creation,
                   const FileTime* access, const FileTime* write) {
  // A null time leaves that time of the file as it is.
  FILETIME times[3];
  if (creation != 0) times[0] = ToSystemTime(*creation);
  if (access != 0) times[1] = ToSystemTime(*access);
  if (write != 0) times[2] = ToSystemTime(*write);
  return SetFileTime(static_cast<HANDLE>(file), creation ? &times[0] : 0,
                     access ? &times[1] : 0, write ? &times[2] : 0)
             ? 1
             : 0;
}

int SysMoveFileReplace(const char* from, const char* to) {
  return MoveFileExA(from, to,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 1
             : 0;
}

int SysSetDeleteOnClose(SysHandle file, int remove) {
  // A disposition set on the handle, unlike FILE_FLAG_DELETE_ON_CLOSE at
  // the open, can be taken back again before the file is kept.
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(static_cast<HANDLE>(file),
                                    FileDispositionInfo, &disposition,
                                    sizeof disposition)
             ? 1
             : 0;
}

int SysFlushFile(SysHandle file) {
  return FlushFileBuffers(static_cast<HANDLE>(file)) ? 1 : 0;
}

int SysRenameOpenFile(SysHandle file, const char* to) {
  // The record ends with the new name in UTF-16; the system takes a full
  // path of the Windows form ("C:\folder\name") here.
  union {
    FILE_RENAME_INFO info;
    char bytes[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(WCHAR)];
  } record;
  ZeroMemory(&record, sizeof record);
  int characters = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, to, -1,
                                       record.info.FileName, MAX_PATH);
  if (characters <= 1) return 0;
  record.info.ReplaceIfExists = TRUE;
  record.info.RootDirectory = 0;
  record.info.FileNameLength =
      static_cast<DWORD>((characters - 1) * sizeof(WCHAR));
  return SetFileInformationByHandle(static_cast<HANDLE>(file), FileRenameInfo,
                                    &record.info, sizeof record)
             ? 1
             : 0;
}

int SysRandomBytes(void* buffer, uint32_t size) {
  HMODULE library = static_cast<HMODULE>(SystemFunctions.AdvancedLibrary);
  if (library == 0) return 0;
  char name[NAME_PIECES_SIZE];
  FARPROC found = GetProcAddress(library, JoinNamePieces(name, RandomName));
  if (found == 0) return 0;
  RandomProc random =
      reinterpret_cast<RandomProc>(reinterpret_cast<void (*)(void)>(found));
  return random(buffer, size) ? 1 : 0;
}

namespace {

// Looked up in the kernel library that the binding of the system functions
// has loaded, as those functions are, when a folder is first looked through.
NamePieces FindFirstName = {"Find", "First", "File", "A", 0};
NamePieces FindNextName = {"Find", "Next", "File", "A", 0};
NamePieces FindCloseName = {"Find", "Close", 0};
typedef HANDLE(WINAPI* FindFirstProc)(LPCSTR, LPWIN32_FIND_DATAA);
typedef BOOL(WINAPI* FindNextProc)(HANDLE, LPWIN32_FIND_DATAA);
typedef BOOL(WINAPI* FindCloseProc)(HANDLE);
struct FindFunctions {
  FindFirstProc First;
  FindNextProc Next;
  FindCloseProc Close;
};

FARPROC KernelFunction(NamePieces pieces) {
  HMODULE library = static_cast<HMODULE>(SystemFunctions.KernelLibrary);
  char name[NAME_PIECES_SIZE];
  return library == 0 ? 0 : GetProcAddress(library, JoinNamePieces(name, pieces));
}

// Folders nested deeper than this are not looked through: the walk holds a
// level of the system's find state on the stack for each.
const int FolderDepthLimit = 32;

// `path` holds the folder's path (length characters) and has room for
// MAX_PATH; the names found are appended to it in turn.
int HoldsLink(const FindFunctions& find, char* path, size_t length, int depth) {
  if (depth > FolderDepthLimit || length + 2 >= MAX_PATH) return 1;
  memcpy(path + length, "\\*", 3);
  WIN32_FIND_DATAA found;
  HANDLE search = find.First(path, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int holds = 0;
  do {
    const char* name = found.cFileName;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      holds = 1;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      const size_t nameLength = lstrlenA(name);
      if (length + 1 + nameLength >= MAX_PATH) {
        holds = 1;
      } else {
        path[length] = '\\';
        memcpy(path + length + 1, name, nameLength + 1);
        holds = HoldsLink(find, path, length + 1 + nameLength, depth + 1);
      }
    }
  } while (!holds && find.Next(search, &found));
  find.Close(search);
  return holds;
}

}  // namespace

int SysFolderHoldsLink(const char* folder) {
  FindFunctions find;
  find.First = reinterpret_cast<FindFirstProc>(
      reinterpret_cast<void (*)(void)>(KernelFunction(FindFirstName)));
  find.Next = reinterpret_cast<FindNextProc>(
      reinterpret_cast<void (*)(void)>(KernelFunction(FindNextName)));
  find.Close = reinterpret_cast<FindCloseProc>(
      reinterpret_cast<void (*)(void)>(KernelFunction(FindCloseName)));
  // Without them the folder cannot be looked through.
  if (find.First == 0 || find.Next == 0 || find.Close == 0) return 1;
  char path[MAX_PATH];
  const size_t length = lstrlenA(folder);
  if (length >= MAX_PATH) return 1;
  memcpy(path, folder, length + 1);
  return HoldsLink(find, path, length, 0);
}
