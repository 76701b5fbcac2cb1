// Libraries from the system folder only.
//
// The updater runs with administrator rights, usually from a downloads
// folder that other programs can write to. The system's default search
// looks in the program's own folder first, so a library of a system name
// planted there would be loaded in its place and run with those rights.
#ifndef UPDATER_PLATFORM_WIN32_SYSTEM_LIBRARY_H
#define UPDATER_PLATFORM_WIN32_SYSTEM_LIBRARY_H

#include <windows.h>

// Narrows the search of every later library load of the process, the
// system's own loads on the program's behalf included, to the system folder
// (SetDefaultDllDirectories). Where the system lacks that function the
// current folder at least leaves the search (SetDllDirectoryA with an empty
// path). Called first thing in the entry point.
void RestrictLibrarySearch();

// Loads the system library of the name (pieces as JoinNamePieces takes
// them) from the system folder alone: with LOAD_LIBRARY_SEARCH_SYSTEM32
// where the system knows that flag, otherwise by its full path in the
// folder GetSystemDirectoryA names. Null when it cannot be loaded there.
HMODULE LoadSystemLibrary(const char* const* pieces);

#endif
