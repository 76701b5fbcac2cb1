// patchmaker extract: writes members to files in a folder, each with the
// member's time stamp as its last-write and last-access time.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/member_reader.h"
#include "archive_file.h"
#include "commands.h"
#include "file_time.h"
#include "platform/platform.h"
#include "report.h"

const char kExtractUsage[] =
    "usage: patchmaker extract ARCHIVE|PATCH.exe [NAME...] [-C DIR]\n"
    "\n"
    "Writes the named members (all members when none is named) of an archive\n"
    "or of the archive a patch executable carries as files into\n"
    "DIR (the current folder by default; made when missing). Names are\n"
    "matched without regard to case; files are named as the members are.\n"
    "\n"
    "options:\n"
    "  -C DIR      write the files into DIR\n"
    "  -h, --help  show this help\n";

namespace {

// Writes the member's content to the file as the reader restores it, a
// piece at a time, and gives the file the member's time stamp.
bool WriteMemberFile(const std::string& path, const std::string& name,
                     MemberReader* reader, uint64_t fileTime) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == 0) {
    ReportError(path + ": cannot create: " + strerror(errno));
    return false;
  }
  bool written = true, decoded = true;
  int savedErrno = 0;
  for (;;) {
    const uint8_t* piece;
    uint32_t count;
    if (!ReadMemberPiece(reader, &piece, &count)) {
      decoded = false;
      break;
    }
    if (count == 0) break;
    if (fwrite(piece, 1, count, file) != count) {
      written = false;
      savedErrno = errno;
      break;
    }
  }
  if (fclose(file) != 0 && written) {
    written = false;
    savedErrno = errno;
  }
  if (!decoded) {
    ReportError(name + ": stored bytes do not decode");
    remove(path.c_str());
    return false;
  }
  if (!written) {
    ReportError(path + ": cannot write: " + strerror(savedErrno));
    return false;
  }
  struct timespec times[2];
  times[0] = TimespecFromFileTime(fileTime);
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    ReportError(path + ": cannot set the time stamp: " + strerror(errno));
    return false;
  }
  return true;
}

// Restores one member and writes it into the folder. false after an error
// line.
bool ExtractOne(const ArchiveEntry* entry, const uint8_t* stored,
                const std::string& folder) {
  std::string name;
  if (!MemberName(entry, &name) || !SafeFileName(name)) {
    ReportError("member '" + name + "': refused, not a plain file name");
    return false;
  }
  if (stored == 0) {
    ReportError(name + ": stored bytes lie outside the archive");
    return false;
  }
  MemberReader reader;
  int allocFailed;
  if (!OpenMemberReader(&reader, entry, stored, &allocFailed)) {
    ReportError(name + (allocFailed ? ": not enough memory to decode it"
                                    : ": stored bytes do not decode"));
    return false;
  }
  uint64_t fileTime = (uint64_t)entry->FileTimeHigh << 32 | entry->FileTimeLow;
  bool written = WriteMemberFile(folder + "/" + name, name, &reader, fileTime);
  CloseMemberReader(&reader);
  return written;
}

// Every member in one walk over the directory. With names, only the first
// member of each name (compared as the updater compares names), and each
// name that matches none is reported; without, every member except those
// whose name an earlier member already has: the updater only ever uses the
// first, and writing a later one would overwrite it.
bool ExtractMembers(const std::vector<std::string>& names,
                    const std::string& folder) {
  std::unordered_map<std::string, bool> wanted;  // key -> found yet
  for (const std::string& n : names) wanted.emplace(NameKey(n), false);
  std::unordered_set<std::string> seen;
  bool allWritten = true;
  ArchiveWalk walk;
  StartArchiveWalk(&walk);
  const ArchiveEntry* entry;
  const uint8_t* stored;
  while ((entry = NextArchiveMember(&walk, &stored)) != 0) {
    std::string name;
    bool terminated = MemberName(entry, &name);
    // An unterminated name is no name: it is never found, and never the
    // same as another.
    bool first = !terminated || seen.insert(NameKey(name)).second;
    if (!names.empty()) {
      if (!terminated || !first) continue;
      auto it = wanted.find(NameKey(name));
      if (it == wanted.end()) continue;
      it->second = true;
    } else if (!first) {
      ReportWarning(name + ": skipped, an earlier member has the same name");
      continue;
    }
    if (!ExtractOne(entry, stored, folder)) allWritten = false;
  }
  for (const std::string& n : names) {
    auto it = wanted.find(NameKey(n));
    if (!it->second) {
      ReportError(n + ": no such member");
      allWritten = false;
      it->second = true;  // reported once
    }
  }
  return allWritten;
}

}  // namespace

int RunExtract(int argc, char** argv) {
  std::vector<std::string> arguments;
  std::string folder = ".";
  bool optionsEnded = false;
  for (int i = 0; i < argc; i++) {
    std::string argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      arguments.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-C") {
      if (i + 1 >= argc) return UsageError("-C needs a folder", "extract");
      folder = argv[++i];
    } else if (argument.compare(0, 2, "-C") == 0) {
      folder = argument.substr(2);
    } else {
      return UsageError("unknown option '" + argument + "'", "extract");
    }
  }
  if (arguments.empty()) return UsageError("no archive named", "extract");
  if (folder.empty()) return UsageError("-C needs a folder", "extract");

  MappedArchive mapped;
  if (!LoadArchive(arguments[0], &mapped)) return ExitFailure;
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure || !std::filesystem::is_directory(folder)) {
    ReportError(folder + ": cannot use as the target folder" +
                (failure ? ": " + failure.message() : std::string()));
    CloseArchive();
    return ExitFailure;
  }

  std::vector<std::string> names(arguments.begin() + 1, arguments.end());
  bool allWritten = ExtractMembers(names, folder);
  CloseArchive();
  return allWritten ? ExitOk : ExitFailure;
}
