// patchmaker test: restores every member as the updater would and names
// those whose stored bytes do not decode. The archive carries no checksums,
// so this finds damage that breaks a member's structure (a compressed
// stream that no longer ends where it should, bytes outside the archive),
// not every changed byte.
#include <stdio.h>

#include <string>
#include <vector>

#include "archive_file.h"
#include "commands.h"
#include "platform/platform.h"
#include "report.h"
#include "terminal_text.h"

const char kTestUsage[] =
    "usage: patchmaker test ARCHIVE|PATCH.exe\n"
    "\n"
    "Decodes every member of the archive (a bare archive or the one a patch\n"
    "executable carries). Prints one line per member and exits with status 1\n"
    "when any member is damaged.\n"
    "\n"
    "options:\n"
    "  -h, --help  show this help\n";

int RunTest(int argc, char** argv) {
  std::string archive;
  int status = ExitOk;
  if (!SingleArchiveArgument(argc, argv, "test", &archive, &status)) return status;

  MappedArchive mapped;
  if (!LoadArchive(archive, &mapped)) return ExitFailure;
  uint32_t count = ArchiveEntryCount();
  uint32_t bad = 0;
  ArchiveWalk walk;
  StartArchiveWalk(&walk);
  const ArchiveEntry* entry;
  const uint8_t* stored;
  while ((entry = NextArchiveMember(&walk, &stored)) != 0) {
    std::string name;
    MemberName(entry, &name);
    name = NameForTerminal(name);
    std::string problem = MemberProblem(entry, stored);
    if (problem.empty()) {
      printf("ok   %s\n", name.c_str());
    } else {
      printf("BAD  %s\n", name.c_str());
      ReportError(name + ": " + problem);
      bad++;
    }
  }
  CloseArchive();
  if (bad != 0) {
    ReportError(std::to_string(bad) + " of " + std::to_string(count) +
                " members damaged");
    return ExitFailure;
  }
  printf("%u member%s ok\n", (unsigned)count, count == 1 ? "" : "s");
  return ExitOk;
}
