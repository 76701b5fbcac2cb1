// patchmaker list: one line per directory record, then the totals.
#include <inttypes.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "archive_file.h"
#include "commands.h"
#include "file_time.h"
#include "report.h"
#include "terminal_text.h"

const char kListUsage[] =
    "usage: patchmaker list ARCHIVE|PATCH.exe\n"
    "\n"
    "Shows every member of the archive (a bare archive or the one a patch\n"
    "executable carries): its unpacked and stored sizes, whether it is\n"
    "compressed and scrambled, its time stamp (UTC) and its name in the\n"
    "terminal's encoding; then the totals.\n"
    "\n"
    "options:\n"
    "  -h, --help  show this help\n";

int RunList(int argc, char** argv) {
  std::string archive;
  int status = ExitOk;
  if (!SingleArchiveArgument(argc, argv, "list", &archive, &status)) return status;

  MappedArchive mapped;
  if (!LoadArchive(archive, &mapped)) return ExitFailure;
  printf("%10s %10s %-10s %-9s %-20s %s\n", "Size", "Stored", "Compressed",
         "Scrambled", "Modified (UTC)", "Name");
  uint32_t count = ArchiveEntryCount();
  uint64_t unpacked = 0, stored = 0;
  for (uint32_t i = 0; i < count; i++) {
    const ArchiveEntry* entry = ArchiveEntryAt(i);
    std::string name;
    MemberName(entry, &name);
    uint64_t fileTime = (uint64_t)entry->FileTimeHigh << 32 | entry->FileTimeLow;
    char stamp[64];
    FormatFileTime(fileTime, stamp, sizeof stamp);
    printf("%10" PRIu32 " %10" PRIu32 " %-10s %-9s %-20s %s\n",
           entry->UnpackedSize, entry->StoredSize,
           (entry->Flags & ARCHIVE_ENTRY_COMPRESSED) ? "yes" : "no",
           entry->Scrambled == 1 ? "yes" : "no", stamp, NameForTerminal(name).c_str());
    unpacked += entry->UnpackedSize;
    stored += entry->StoredSize;
  }
  printf("%" PRIu32 " member%s, %" PRIu64 " bytes, %" PRIu64 " stored\n", count,
         count == 1 ? "" : "s", unpacked, stored);
  CloseArchive();
  return ExitOk;
}
