// Feeds the input as the three values of the game's registry key to the
// start-up checks' reading of the install record (ReadInstallRecord). The
// input is cut into the values InstPath, DataPath and InstMode: each is a
// length byte pair (little-endian; 0xFFFF leaves the value out) and that
// many bytes. Whatever the values: a text taken is NUL-ended inside its
// 260-byte field and is the value's bytes up to their first NUL; a value
// that does not fit leaves the game not installed (or, for DataPath, no
// data folder); InstMode counts only with four bytes; the key is closed.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "app/startup_checks.h"
#include "platform/host/host_control.h"
#include "settings/updater_settings.h"

static const char kKey[] = "Software\\Company\\Game";

struct Value {
  int present;
  const uint8_t* bytes;
  uint32_t size;
};

static Value Take(const uint8_t** data, size_t* size) {
  Value value = {0, 0, 0};
  if (*size < 2) return value;
  uint32_t length = (uint32_t)((*data)[0] | ((*data)[1] << 8));
  *data += 2;
  *size -= 2;
  if (length == 0xFFFF) return value;
  if (length > *size) length = (uint32_t)*size;
  value.present = 1;
  value.bytes = *data;
  value.size = length;
  *data += length;
  *size -= length;
  return value;
}

// What a text field must hold after the value was taken: its bytes up to
// the first NUL, nothing after them.
static int Taken(const Value& value) {
  if (!value.present || value.size > 260) return 0;
  return value.size < 260 || memchr(value.bytes, 0, 260) != 0;
}

static void CheckField(const char* field, const Value& value) {
  if (memchr(field, 0, 260) == 0) abort();
  size_t length = strlen(field);
  size_t expected = 0;
  while (expected < value.size && value.bytes[expected] != 0) expected++;
  if (length != expected || memcmp(field, value.bytes, length) != 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Value inst = Take(&data, &size);
  Value dataPath = Take(&data, &size);
  Value mode = Take(&data, &size);

  HostReset();
  // The key exists even when none of the values does.
  HostRegistrySetBytes("Software\\Company\\Game\\Other", "x", "", 0);
  if (inst.present) HostRegistrySetBytes(kKey, "InstPath", inst.bytes, inst.size);
  if (dataPath.present) HostRegistrySetBytes(kKey, "DataPath", dataPath.bytes, dataPath.size);
  if (mode.present) HostRegistrySetBytes(kKey, "InstMode", mode.bytes, mode.size);
  if (!BindSystemFunctions()) abort();
  memset(&UpdaterSettings, 0, sizeof UpdaterSettings);
  strcpy(UpdaterSettings.CompanyName, "Company");
  strcpy(UpdaterSettings.GameDir, "Game");
  memset(&InstallRecord, 0x5A, sizeof InstallRecord);

  int installed = ReadInstallRecord();
  int expected = Taken(inst) && mode.present && mode.size == 4;
  if (installed != expected) abort();
  if (HostOpenKeyCount() != 0) abort();
  if (Taken(inst)) CheckField(InstallRecord.InstPath, inst);
  if (installed) {
    if (Taken(dataPath))
      CheckField(InstallRecord.DataPath, dataPath);
    else if (InstallRecord.DataPath[0] != 0)
      abort();
    uint32_t number;
    memcpy(&number, mode.bytes, 4);
    if (InstallRecord.InstMode != number) abort();
  }
  return 0;
}
