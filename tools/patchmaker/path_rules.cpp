// Splitting paths and telling whether they stay inside their base folder.
#include "path_rules.h"

#include "codepage.h"
#include "platform/platform.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The device names Windows reserves in every folder, also with an extension
// ("nul.txt") and trailing blanks.
bool IsDeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$",
                                         "CONOUT$"};
  for (const char* device : kDevices) {
    if (SysCompareNoCase(stem.c_str(), device) == 0) return true;
  }
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
    std::string prefix = stem.substr(0, 3);
    if (SysCompareNoCase(prefix.c_str(), "COM") == 0 ||
        SysCompareNoCase(prefix.c_str(), "LPT") == 0)
      return true;
  }
  return false;
}

bool OnlyDotsAndBlanks(const std::string& name) {
  for (char c : name) {
    if (c != '.' && c != ' ') return false;
  }
  return true;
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

std::vector<std::string> ResolvePath(const std::string& cp932) {
  std::vector<std::string> parts;
  for (const std::string& part : SplitPath(cp932)) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
  }
  return parts;
}

std::string PathLeavesBase(const std::string& cp932) {
  if (cp932.size() >= 2 && IsSeparator(cp932[0]) && IsSeparator(cp932[1]))
    return "a network or device path (\\\\server\\, \\\\.\\ or \\\\?\\)";
  // ':' lies below 0x40 and is never the second byte of a character.
  if (cp932.find(':') != std::string::npos)
    return "a drive or stream name (':')";
  int depth = 0;
  for (const std::string& part : SplitPath(cp932)) {
    if (part == ".") continue;
    if (part == "..") {
      if (--depth < 0) return "'..' climbs out of the folder it is joined to";
      continue;
    }
    if (OnlyDotsAndBlanks(part))
      return "the name '" + Cp932ToDisplay(part) + "' is only dots and blanks, which Windows does not keep";
    if (IsDeviceName(part)) return "'" + Cp932ToDisplay(part) + "' names a Windows device";
    depth++;
  }
  return std::string();
}
