// The input as a patch's UPDATE.INI: decoded (UTF-8 or Shift-JIS),
// converted to code page 932, split into sections and keys, and put
// through every check of [SETUP] and [UPDATE], its lines resolved against a
// few members as for a packed patch. Beyond the sanitizers, the archive's
// text must end every line with CR LF and hold no other line feed, every
// message must name its place, and every line's member must exist.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive_description.h"
#include "diagnostics.h"
#include "project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two members besides the description, so that lines can find one.
  std::vector<ArchiveMemberInfo> members(3);
  members[0].Name = "UPDATE.INI";
  members[1].Name = "a.dat";
  members[1].Size = 100;
  members[2].Name = "\x95\x5C.bmp";  // a 0x5C second byte
  members[2].Size = 7;
  Diagnostics diagnostics(nullptr);
  Project project;
  CheckArchiveDescription("UPDATE.INI", std::string((const char*)data, size), members,
                          diagnostics, &project);

  std::string text = project.Ini.ArchiveBytes();
  size_t feeds = (size_t)std::count(text.begin(), text.end(), '\n');
  if (feeds != project.Ini.Lines.size()) abort();
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at++) {
    if (at == 0 || text[at - 1] != '\r') abort();
  }
  for (const Diagnostic& message : diagnostics.All()) {
    if (message.At.File != project.IniFile || message.Text.empty()) abort();
  }
  for (const ProjectLine& line : project.Lines) {
    if (line.Member >= (int)members.size()) abort();
  }
  return 0;
}
