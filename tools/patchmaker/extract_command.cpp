// patchmaker extract: writes members to files in a folder, each with the
// member's time stamp as its last-write and last-access time. A file takes
// its name's place only once it is whole: a damaged member, a full disk or
// any other failure leaves whatever was there before as it was.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/member_reader.h"
#include "archive_file.h"
#include "code_page.h"
#include "commands.h"
#include "file_time.h"
#include "interrupt_cleanup.h"
#include "platform/platform.h"
#include "report.h"
#include "terminal_text.h"

const char kExtractUsage[] =
    "usage: patchmaker extract ARCHIVE|PATCH.exe [NAME...] [-C DIR]\n"
    "\n"
    "Writes the named members (all members when none is named) of an archive\n"
    "or of the archive a patch executable carries as files into\n"
    "DIR (the current folder by default; made when missing). Names are\n"
    "matched without regard to case, given in UTF-8 or in code page 932;\n"
    "files are named as the members are, in UTF-8. Nothing is written when\n"
    "a NAME matches no member.\n"
    "\n"
    "options:\n"
    "  -C DIR      write the files into DIR\n"
    "  -h, --help  show this help\n";

namespace {

// A member to write: its record and where its stored bytes start.
struct Chosen {
  const ArchiveEntry* Entry;
  const uint8_t* Stored;
};

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= (size_t)written;
  }
  return true;
}

// A new, empty file in `folder` under a name nobody can guess, made only
// where nothing exists (so never through a link someone placed there) and
// with the permissions any new file gets (0666 less the umask). The name
// does not depend on the member's, which may already be as long as a name
// can be. -1 with errno set when it cannot be made.
int CreateTemporary(const std::string& folder, std::string* path) {
  *path = folder + "/.patchmaker-XXXXXX";
  const int fd = mkostemp(&(*path)[0], O_CLOEXEC);
  if (fd < 0) return -1;
  // mkostemp makes the file private.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return fd;
}

// Writes the member's content as the reader restores it, a piece at a
// time, into a temporary file beside `path`, gives it the member's time
// stamp, and renames it to `path` once all of it is on the disk. rename
// replaces whatever has the name, a symbolic link included (the link, not
// the file it points to), so nothing outside the folder is ever written.
// Any failure removes the temporary file and leaves `path` alone, and so
// does a signal that stops the program on the way.
bool WriteMemberFile(const std::string& folder, const std::string& path,
                     const std::string& shown, MemberReader* reader,
                     uint64_t fileTime) {
  std::string temporary;
  int fd = CreateTemporary(folder, &temporary);
  if (fd < 0) {
    ReportError(path + ": cannot create: " + strerror(errno));
    return false;
  }
  RemoveOnInterrupt(temporary);
  std::string failure;  // what went wrong; empty while all is well
  for (;;) {
    const uint8_t* piece;
    uint32_t count;
    if (!ReadMemberPiece(reader, &piece, &count)) {
      failure = shown + ": stored bytes do not decode";
      break;
    }
    if (count == 0) break;
    if (!WriteAll(fd, piece, count)) {
      failure = path + ": cannot write: " + strerror(errno);
      break;
    }
  }
  if (failure.empty()) {
    struct timespec times[2];
    times[0] = TimespecFromFileTime(fileTime);
    times[1] = times[0];
    if (futimens(fd, times) != 0)
      failure = path + ": cannot set the time stamp: " + strerror(errno);
  }
  // Without fsync a crash soon after the rename can leave the name on an
  // empty or partial file (the data may reach the disk after the rename
  // does), which would lose the old file after all.
  if (failure.empty() && fsync(fd) != 0)
    failure = path + ": cannot write: " + strerror(errno);
  if (close(fd) != 0 && failure.empty())
    failure = path + ": cannot write: " + strerror(errno);
  if (failure.empty() && rename(temporary.c_str(), path.c_str()) != 0)
    failure = path + ": cannot write: " + strerror(errno);
  if (!failure.empty()) unlink(temporary.c_str());
  ForgetOnInterrupt(temporary);
  if (failure.empty()) return true;
  ReportError(failure);
  return false;
}

// Restores one member and writes it into the folder. false after an error
// line.
bool ExtractOne(const Chosen& member, const std::string& folder) {
  std::string name;
  if (!MemberName(member.Entry, &name) || !SafeFileName(name)) {
    ReportError("member '" + NameForTerminal(name) + "': refused, not a plain file name");
    return false;
  }
  // Files here are named in UTF-8. A name that is no code page 932 has no
  // such form, and the updater could not write it as stored either: its
  // system turns the name into Unicode before it names a file, and bytes
  // that form no character do not survive that. Writing the bytes as they
  // are would give a file whose name no UTF-8 tool shows or types the way
  // the archive lists it; such a member is refused instead.
  std::string fileName;
  if (!Cp932ToUtf8(name, &fileName)) {
    ReportError("member '" + NameForTerminal(name) +
                "': refused, not a name in code page 932");
    return false;
  }
  if (member.Stored == 0) {
    ReportError(fileName + ": stored bytes lie outside the archive");
    return false;
  }
  MemberReader reader;
  int allocFailed;
  if (!OpenMemberReader(&reader, member.Entry, member.Stored, &allocFailed)) {
    ReportError(fileName + (allocFailed ? ": not enough memory to decode it"
                                        : ": stored bytes do not decode"));
    return false;
  }
  const ArchiveEntry* entry = member.Entry;
  uint64_t fileTime = (uint64_t)entry->FileTimeHigh << 32 | entry->FileTimeLow;
  bool written =
      WriteMemberFile(folder, folder + "/" + fileName, fileName, &reader, fileTime);
  CloseMemberReader(&reader);
  return written;
}

// The keys under which a name argument finds its member: the argument's
// bytes as they are (a name in code page 932, as the archive stores it)
// and, for UTF-8 beyond ASCII that code page 932 carries whole, its
// conversion.
std::vector<std::string> ArgumentKeys(const std::string& argument) {
  std::vector<std::string> keys = {NameKey(argument)};
  std::string converted;
  if (HasNonAscii(argument) && IsUtf8(argument, nullptr) &&
      Utf8ToCp932(argument, &converted) && NameKey(converted) != keys[0]) {
    keys.push_back(NameKey(converted));
  }
  return keys;
}

// The members to write, found in one walk over the directory before
// anything is written. With names, only the first member of each name
// (compared as the updater compares names); a name that matches none is
// reported, and then nothing is chosen, so that a mistyped name leaves no
// half-done extraction behind. Without names, every member except those
// whose name an earlier member already has: the updater only ever uses the
// first, and writing a later one would overwrite it. false after an error
// line.
bool ChooseMembers(const std::vector<std::string>& names, std::vector<Chosen>* chosen) {
  std::unordered_map<std::string, bool> wanted;  // key -> found yet
  for (const std::string& n : names) {
    for (const std::string& key : ArgumentKeys(n)) wanted.emplace(key, false);
  }
  std::unordered_set<std::string> seen;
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
      ReportWarning(NameForTerminal(name) +
                    ": skipped, an earlier member has the same name");
      continue;
    }
    chosen->push_back({entry, stored});
  }
  bool allFound = true;
  std::unordered_set<std::string> reported;
  for (const std::string& n : names) {
    bool found = false;
    for (const std::string& key : ArgumentKeys(n)) found = found || wanted[key];
    if (!found && reported.insert(NameKey(n)).second) {
      ReportError(n + ": no such member");
      allFound = false;
    }
  }
  return allFound;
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
  std::vector<std::string> names(arguments.begin() + 1, arguments.end());
  std::vector<Chosen> chosen;
  if (!ChooseMembers(names, &chosen)) {
    CloseArchive();
    return ExitFailure;
  }
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure || !std::filesystem::is_directory(folder)) {
    ReportError(folder + ": cannot use as the target folder" +
                (failure ? ": " + failure.message() : std::string()));
    CloseArchive();
    return ExitFailure;
  }

  bool allWritten = true;
  for (const Chosen& member : chosen) {
    if (!ExtractOne(member, folder)) allWritten = false;
  }
  CloseArchive();
  return allWritten ? ExitOk : ExitFailure;
}
