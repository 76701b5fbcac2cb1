// Drive letters of the simulated Windows: each mapped letter names a host
// folder, and Windows paths below it translate to host paths. A drive may
// also carry a second folder that takes every change (see
// HostMapDriveOverlay), and names may be stored in UTF-8 on the host.
#include <iconv.h>
#include <string.h>

#include <string>

#include "platform/host/host_control.h"
#include "platform/host/host_internal.h"

static std::string driveFolders[26];
static std::string changeFolders[26];  // empty: changes go to driveFolders
static int utf8Names = 0;

void HostResetPaths() {
  for (std::string& folder : driveFolders) folder.clear();
  for (std::string& folder : changeFolders) folder.clear();
  utf8Names = 0;
}

static int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

void HostMapDrive(char letter, const char* hostFolder) {
  int index = DriveIndex(letter);
  if (index < 0) return;
  driveFolders[index] = hostFolder;
  changeFolders[index].clear();
}

void HostMapDriveOverlay(char letter, const char* readFolder,
                         const char* changeFolder) {
  int index = DriveIndex(letter);
  if (index < 0) return;
  driveFolders[index] = readFolder;
  changeFolders[index] = changeFolder;
}

int HostDriveChangeFolder(char letter, std::string* folder) {
  int index = DriveIndex(letter);
  if (index < 0 || changeFolders[index].empty()) return 0;
  *folder = changeFolders[index];
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  return 1;
}

void HostSetUtf8FileNames(int on) { utf8Names = on; }
int HostUtf8FileNames() { return utf8Names; }

// The UTF-8 form of a code page 932 text; 0 for bytes that are no
// character of the code page (such a name cannot exist).
static int Utf8FromCodePage(const std::string& text, std::string* out) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == (iconv_t)-1) return 0;
  out->assign(text.size() * 3 + 1, 0);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* target = &(*out)[0];
  size_t outLeft = out->size();
  size_t done = iconv(converter, &in, &inLeft, &target, &outLeft);
  iconv_close(converter);
  if (done == (size_t)-1) return 0;
  out->resize(out->size() - outLeft);
  return 1;
}

int HostDriveMapped(char letter) {
  int index = DriveIndex(letter);
  return index >= 0 && !driveFolders[index].empty();
}

int HostTranslatePath(const char* windowsPath, char* out, size_t size) {
  if (windowsPath == 0 || windowsPath[0] == 0 || windowsPath[1] != ':') return 0;
  int index = DriveIndex(windowsPath[0]);
  if (index < 0 || driveFolders[index].empty()) return 0;
  std::string path = driveFolders[index];
  const char* rest = windowsPath + 2;
  // Converted whole: a 0x5C second byte is part of its character and never
  // becomes a separator, and UTF-8 holds no backslash inside a character.
  std::string converted;
  if (utf8Names) {
    if (!Utf8FromCodePage(rest, &converted)) return 0;
    rest = converted.c_str();
  }
  if (*rest != '\\' && *rest != '/' && *rest != 0) path += '/';
  // Backslashes separate folders; the second byte of a double-byte
  // character is never one.
  for (const char* p = rest; *p; p++) {
    unsigned char c = (unsigned char)*p;
    if (!utf8Names && SysIsLeadByte(c) && p[1] != 0) {
      path += p[0];
      path += p[1];
      p++;
      continue;
    }
    path += (c == '\\') ? '/' : (char)c;
  }
  // A folder path ending in a separator names the folder itself.
  while (path.size() > 1 && path.back() == '/' &&
         path.size() > driveFolders[index].size())
    path.pop_back();
  if (path.size() + 1 > size) return 0;
  memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}
