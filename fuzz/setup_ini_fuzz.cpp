// Feeds the input as the installed game's SETUP.INI to the validation of
// the start-up checks (ReadInstalledSetup), through the profile reader of
// the simulated Windows. Whatever the bytes: the values it keeps stay
// NUL-ended inside their fields, a pass leaves a title and a class, the
// flag that silences missing keys is set on every way out, and no file
// handle or memory block is left behind.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/host_control.h"
#include "settings/profile.h"
#include "settings/setup_ini.h"
#include "settings/updater_settings.h"

static char folder[64];
static char file[96];

static void MakeFolder() {
  if (folder[0] != 0) return;
  // Memory-backed where the system has it: the file is rewritten for every
  // input and read again for every key.
  strcpy(folder, access("/dev/shm", W_OK) == 0 ? "/dev/shm/setup_ini_fuzz-XXXXXX"
                                                 : "/tmp/setup_ini_fuzz-XXXXXX");
  if (mkdtemp(folder) == 0) abort();
  snprintf(file, sizeof file, "%s/SETUP.INI", folder);
}

static void CheckText(const char* field, size_t size) {
  if (memchr(field, 0, size) == 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeFolder();
  FILE* out = fopen(file, "wb");
  if (out == 0) abort();
  if (size > 0 && fwrite(data, 1, size, out) != size) abort();
  fclose(out);

  HostReset();
  HostMapDrive('C', folder);
  memset(&UpdaterSettings, 0x5A, sizeof UpdaterSettings);
  // As the start-up checks call it: missing keys already silent.
  QuietMissingKeys = 1;
  LastDiskNumber = 0;
  strcpy(SetupIniPath, "C:\\SETUP.INI");

  int result = ReadInstalledSetup();
  if (result != 0 && result != 1) abort();
  if (QuietMissingKeys != 1) abort();
  if (result == 1) {
    CheckText(UpdaterSettings.GameTitle, sizeof UpdaterSettings.GameTitle);
    CheckText(UpdaterSettings.GameClass, sizeof UpdaterSettings.GameClass);
    if (UpdaterSettings.GameTitle[0] == 0 || UpdaterSettings.GameClass[0] == 0) abort();
    for (const char* check : UpdaterSettings.DiskCheckFiles)
      CheckText(check, sizeof UpdaterSettings.DiskCheckFiles[0]);
  }
  if (HostOpenFileCount() != 0 || HostLiveAllocations() != 0) abort();
  return 0;
}
