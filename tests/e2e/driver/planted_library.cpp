// A library planted beside the updater under the name of a system library,
// as a program of the user could leave it in a downloads folder. When a
// process loads it, it leaves the file "planted-library-loaded.txt" beside
// itself; the tests look for that file. It exports nothing, so a program
// that took it for the system library could not bind its functions either.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  char* name = path;
  for (char* p = path; *p != 0; p++)
    if (*p == '\\') name = p + 1;
  const char marker[] = "planted-library-loaded.txt";
  if ((size_t)(name - path) + sizeof marker > MAX_PATH) return TRUE;
  lstrcpyA(name, marker);
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, 0);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
