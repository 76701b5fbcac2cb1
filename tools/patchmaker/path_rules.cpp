// The updater's verdict on a path, and why.
#include "path_rules.h"

#include <string.h>

#include "code_page.h"
#include "platform/platform.h"
#include "settings/contained_path.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The device names Windows reserves in every folder, also with an extension
// ("nul.txt") and trailing blanks.
bool IsDeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
                                         "CLOCK$"};
  for (const char* device : kDevices) {
    if (SysCompareNoCase(stem.c_str(), device) == 0) return true;
  }
  if (stem.size() == 4 && stem[3] >= '0' && stem[3] <= '9') {
    std::string prefix = stem.substr(0, 3);
    if (SysCompareNoCase(prefix.c_str(), "COM") == 0 ||
        SysCompareNoCase(prefix.c_str(), "LPT") == 0)
      return true;
  }
  return false;
}

// The first character of the name that no file name may hold, or 0. The
// characters looked for lie below 0x80, so no half of a double-byte
// character is taken for one.
char ForbiddenCharacter(const std::string& name) {
  for (const char* p = name.c_str(); *p != 0; p = SysCharNext(p)) {
    unsigned char c = (unsigned char)*p;
    if (c < 0x20 || strchr("<>:\"|?*", c) != nullptr) return (char)c;
  }
  return 0;
}

// Why the updater refuses a path, in words. Called only for a refused one.
std::string Reason(const std::string& cp932) {
  if (cp932.size() >= 2 && IsSeparator(cp932[0]) && IsSeparator(cp932[1]))
    return "a network or device path (\\\\server\\, \\\\.\\ or \\\\?\\)";
  int depth = 0;
  for (const std::string& part : SplitPath(cp932)) {
    std::string shown = "'" + Cp932ToDisplay(part) + "'";
    if (part == ".") continue;
    if (part == "..") {
      if (--depth < 0) return "'..' climbs out of the folder it is joined to";
      continue;
    }
    char forbidden = ForbiddenCharacter(part);
    if (forbidden == ':') return shown + " names a drive or a stream (':')";
    if (forbidden != 0) {
      return shown + " holds a character no file name may hold" +
             ((unsigned char)forbidden < 0x20 ? std::string(" (a control character)")
                                               : " ('" + std::string(1, forbidden) + "')");
    }
    if (part.back() == '.' || part.back() == ' ')
      return shown + " ends in a dot or a blank, which Windows strips";
    if (IsDeviceName(part)) return shown + " names a Windows device";
    depth++;
  }
  return "it is too long";
}

}  // namespace

std::vector<std::string> SplitPath(const std::string& cp932) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = cp932.c_str(); *p != 0;) {
    const char* next = SysCharNext(p);
    if (next == p + 1 && IsSeparator(*p)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.append(p, (size_t)(next - p));
    }
    p = next;
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool ResolvePath(const std::string& cp932, std::vector<std::string>* names) {
  std::vector<char> normal(cp932.size() + 2);
  if (!NormaliseContainedPath(cp932.c_str(), normal.data(), (uint32_t)normal.size()))
    return false;
  *names = SplitPath(normal.data());
  return true;
}

std::string PathLeavesBase(const std::string& cp932) {
  std::vector<std::string> names;
  if (ResolvePath(cp932, &names)) return std::string();
  return Reason(cp932);
}
