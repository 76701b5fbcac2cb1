// Where the updater stubs are: the prebuilt updater programs without an
// archive, one per architecture, into which `build` writes the archive.
#ifndef PATCHMAKER_STUB_LOCATOR_H
#define PATCHMAKER_STUB_LOCATOR_H

#include <string>
#include <vector>

// The stub for `arch` ("i686" or "x86_64"), looked for in this order:
//   $PATCHMAKER_STUB_DIR/updater-<arch>.exe
//   <patchmaker's folder>/stubs/updater-<arch>.exe
//   <patchmaker's folder>/../share/patchmaker/stubs/updater-<arch>.exe
//   the source tree's Windows build folder (build/win32 or build/win64)
// The first that exists wins. false when none does; *tried then lists the
// places looked at.
bool FindStub(const std::string& arch, std::string* path, std::vector<std::string>* tried);

#endif
