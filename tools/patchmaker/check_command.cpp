// patchmaker check: every check of a patch project, nothing written.
#include <stdio.h>
#include <string.h>

#include <string>

#include <filesystem>
#include <vector>

#include "archive/container.h"
#include "archive_description.h"
#include "archive_file.h"
#include "commands.h"
#include "diagnostics.h"
#include "project.h"
#include "report.h"

const char kCheckUsage[] =
    "usage: patchmaker check [OPTIONS] PROJECT|ARCHIVE|PATCH.exe\n"
    "\n"
    "Checks the patch project in the folder PROJECT as the updater will read\n"
    "it: UPDATE.INI at its root (UTF-8 or Shift-JIS), a file for every line\n"
    "that installs one, at the path the line gives. Given an archive or a\n"
    "patch executable, checks its members and its UPDATE.INI against them.\n"
    "Problems are printed as FILE:LINE: error: TEXT (or warning:), one a\n"
    "line, on stderr; a summary goes to stdout.\n"
    "\n"
    "exit status: 0 no errors (warnings allowed), 1 errors, 2 usage error\n"
    "\n"
    "options:\n"
    "      --warnings-as-errors  warnings count as errors\n"
    "  -q, --quiet               print errors only, no warnings or summary\n"
    "  -h, --help                show this help\n";

int RunCheck(int argc, char** argv) {
  bool warningsAsErrors = false;
  bool quiet = false;
  std::string folder;
  int folders = 0;
  bool optionsEnded = false;
  for (int i = 0; i < argc; i++) {
    const char* argument = argv[i];
    if (optionsEnded || argument[0] != '-' || argument[1] == 0) {
      folder = argument;
      folders++;
    } else if (strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (strcmp(argument, "--warnings-as-errors") == 0) {
      warningsAsErrors = true;
    } else if (strcmp(argument, "-q") == 0 || strcmp(argument, "--quiet") == 0) {
      quiet = true;
    } else {
      return UsageError(std::string("unknown option '") + argument + "'", "check");
    }
  }
  if (folders == 0) return UsageError("no project named", "check");
  if (folders > 1) return UsageError("one project at a time", "check");

  Diagnostics diagnostics(stderr);
  diagnostics.SetWarningsAsErrors(warningsAsErrors);
  diagnostics.SetQuiet(quiet);
  Project project;
  bool passed;
  std::error_code code;
  if (std::filesystem::is_regular_file(folder, code)) {
    MappedArchive archive;
    if (!LoadArchive(folder, &archive)) return ExitFailure;
    passed = CheckOpenArchive(folder, diagnostics, &project, &archive);
    CloseArchive();
  } else {
    passed = LoadProject(folder, ProjectOptions(), diagnostics, &project);
  }
  diagnostics.Flush();
  if (!quiet) {
    uint64_t bytes = 0;
    for (const ProjectMember& member : project.Members) bytes += member.Size;
    int errors = diagnostics.ErrorCount(), warnings = diagnostics.WarningCount();
    printf("%s: %zu members, %llu bytes; %d error%s, %d warning%s\n", folder.c_str(),
           project.Members.size(), (unsigned long long)bytes, errors, errors == 1 ? "" : "s",
           warnings, warnings == 1 ? "" : "s");
  }
  return passed ? ExitOk : ExitFailure;
}
