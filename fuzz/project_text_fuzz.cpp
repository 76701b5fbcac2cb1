// The input as a project's UPDATE.INI: decoded (UTF-8 or Shift-JIS),
// converted to code page 932, split into sections and keys, and put
// through every check of [SETUP] and [UPDATE] that needs no files. Beyond
// the sanitizers, the archive's text must end every line with CR LF and
// hold no other line feed, and every message must name its place.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "diagnostics.h"
#include "ini_text.h"
#include "project.h"
#include "project_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Diagnostics diagnostics(nullptr);
  Project project;
  project.IniFile = "UPDATE.INI";
  DecodeText(std::string((const char*)data, size), project.IniFile, diagnostics, &project.Ini);
  ParseProfile(project.Ini, project.IniFile, diagnostics, &project.Settings);
  CheckSettings(project, diagnostics);
  ReadUpdateLines(&project, diagnostics);
  CheckUpdateTotals(project, diagnostics);

  std::string text = project.Ini.ArchiveBytes();
  size_t feeds = (size_t)std::count(text.begin(), text.end(), '\n');
  if (feeds != project.Ini.Lines.size()) abort();
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at++) {
    if (at == 0 || text[at - 1] != '\r') abort();
  }
  for (const Diagnostic& message : diagnostics.All()) {
    if (message.At.File != project.IniFile || message.Text.empty()) abort();
  }
  return 0;
}
