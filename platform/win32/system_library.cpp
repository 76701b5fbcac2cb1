// Loading libraries from the system folder only; see system_library.h.
#include "platform/win32/system_library.h"

#include <string.h>

#include "platform/win32/name_pieces.h"

namespace {

// Both exist in the kernel library since the update that brought the
// LOAD_LIBRARY_SEARCH_* flags (Windows 8, and Vista/7 with KB2533623); the
// presence of the first tells that LoadLibraryExA knows the flags.
NamePieces SetDefaultDirectoriesName = {"Set", "Default", "Dll", "Directories", 0};
NamePieces SetDirectoryName = {"Set", "Dll", "Directory", "A", 0};

typedef BOOL(WINAPI* SetDefaultDirectoriesProc)(DWORD);
typedef BOOL(WINAPI* SetDirectoryProc)(LPCSTR);

// The value of the flag, for headers that predate it.
const DWORD SearchSystemFolder = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

template <typename Function>
Function KernelFunction(const char* const* pieces) {
  // The kernel library is loaded into every process before the program
  // runs; asking for its handle loads nothing.
  char name[NAME_PIECES_SIZE];
  HMODULE kernel = GetModuleHandleA(JoinNamePieces(name, KernelLibraryName));
  if (kernel == 0) return 0;
  FARPROC found = GetProcAddress(kernel, JoinNamePieces(name, pieces));
  return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(found));
}

}  // namespace

void RestrictLibrarySearch() {
  SetDefaultDirectoriesProc setDefault =
      KernelFunction<SetDefaultDirectoriesProc>(SetDefaultDirectoriesName);
  if (setDefault != 0 && setDefault(SearchSystemFolder)) return;
  SetDirectoryProc setDirectory = KernelFunction<SetDirectoryProc>(SetDirectoryName);
  if (setDirectory != 0) setDirectory("");
}

HMODULE LoadSystemLibrary(const char* const* pieces) {
  char name[NAME_PIECES_SIZE];
  JoinNamePieces(name, pieces);
  if (KernelFunction<SetDefaultDirectoriesProc>(SetDefaultDirectoriesName) != 0)
    return LoadLibraryExA(name, 0, SearchSystemFolder);

  // An older system: the full path in the system folder. The library's own
  // dependencies are then looked for beside it first.
  char path[MAX_PATH];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  size_t nameLength = strlen(name);
  if (length == 0 || length + 1 + nameLength + 1 > MAX_PATH) return 0;
  path[length] = '\\';
  memcpy(path + length + 1, name, nameLength + 1);
  return LoadLibraryExA(path, 0, LOAD_WITH_ALTERED_SEARCH_PATH);
}
