// patchmaker pack: builds an archive from files. Each file becomes one
// member named by the file's base name and stamped with its last-write time.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "archive/archive_writer.h"
#include "archive_file.h"
#include "archive_file_sink.h"
#include "code_page.h"
#include "commands.h"
#include "file_time.h"
#include "interrupt_cleanup.h"
#include "member_pipeline.h"
#include "platform/platform.h"
#include "progress.h"
#include "report.h"

const char kPackUsage[] =
    "usage: patchmaker pack [OPTIONS] OUT FILE...\n"
    "\n"
    "Builds the archive OUT from the files. Members are named by the files'\n"
    "base names in code page 932, as the updater reads them (a name in\n"
    "UTF-8 is converted; one that is code page 932 already is kept), compared\n"
    "without regard to case, so two files of the same name are refused;\n"
    "members carry the files' last-write times.\n"
    "\n"
    "options:\n"
    "  -0, --store              store members uncompressed (without it, a\n"
    "                           member is compressed only when that makes it\n"
    "                           smaller)\n"
    "      --fast               compress several times faster into a few\n"
    "                           percent more (a tenth or a fifth more on\n"
    "                           very repetitive text), the directory too\n"
    "                           (default: the smallest stream the format\n"
    "                           allows)\n"
    "      --no-scramble        store members unscrambled\n"
    "      --directory-flags N  header flags 0 to 3: bit 0 compresses the\n"
    "                           directory, bit 1 scrambles it (default 3)\n"
    "  -j, --jobs N             compress N members at a time, each on a\n"
    "                           thread of its own (default, and 0: one a\n"
    "                           processor, at most 8); the archive is the same for any\n"
    "                           N, and -j 1 holds the least in memory\n"
    "  -q, --quiet              no progress bar\n"
    "  -h, --help               show this help\n";

namespace {

std::string BaseName(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return std::string();
  size_t start = path.find_last_of('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  return path.substr(start, end + 1 - start);
}

bool ParseDirectoryFlags(const char* text, uint32_t* flags) {
  if (text[0] < '0' || text[0] > '3' || text[1] != 0) return false;
  *flags = (uint32_t)(text[0] - '0');
  return true;
}

// The member name of a file: its base name in code page 932, the
// updater's. The file system gives names in UTF-8, but a name may also come
// as code page 932 bytes already (copied from a Japanese disc, or written by
// a program of that system); those are kept as they are. Empty after an
// error line.
std::string MemberNameFor(const std::string& path) {
  const std::string name = BaseName(path);
  std::string cp932, utf8;
  std::vector<CodePageProblem> problems;
  if (!IsUtf8(name, nullptr)) {
    if (Cp932ToUtf8(name, &utf8)) return name;
    ReportError(path + ": its name is neither UTF-8 nor code page 932");
    return std::string();
  }
  if (!Utf8ToCp932(name, &cp932, &problems)) {
    ReportError(path + ": '" + problems[0].Character + "' in its name: " +
                problems[0].Reason);
    return std::string();
  }
  return cp932;
}

bool ReadMember(const std::string& path, const std::string& name,
                ArchiveWriterMember* member) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    ReportError(path + ": " + strerror(errno));
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    ReportError(path + ": not a regular file");
    return false;
  }
  if (!FileTimeFromTimespec(status.st_mtim, &member->FileTime)) {
    ReportError(path + ": last-write time lies before 1601");
    return false;
  }
  std::string error;
  if (!ReadWholeFile(path, &member->Bytes, &error)) {
    ReportError(path + ": cannot read: " + error);
    return false;
  }
  member->Name = name;
  return true;
}

// The archive goes to a new file beside its path, member by member (only
// the member being packed is in memory), and takes the path's place once
// it is complete: a failed pack leaves whatever was there before, an
// archive of the same name included, and removes its own file.
bool PackInto(const std::string& path, const std::vector<std::string>& files,
              const std::vector<std::string>& names, CompressLevel level,
              bool compress, bool scramble, uint32_t directoryFlags, unsigned jobs,
              ProgressBar& progress) {
  std::string temporary = path + ".tmp-XXXXXX";
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) {
    ReportError(path + ": cannot create: " + strerror(errno));
    return false;
  }
  RemoveOnInterrupt(temporary);
  // mkostemp makes the file private; an archive gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  ArchiveFileSink file;
  file.Adopt(fd);
  // A draft (--fast) is fast throughout: the directory of many small
  // files is itself a large input.
  ArchiveBuilder builder(file.Sink(), directoryFlags, level);
  bool ok = true;
  std::string error;
  {
    MemberPipeline pipeline(&builder, jobs, [&](size_t members, uint64_t bytes) {
      progress.Update(members, bytes);
    });
    for (size_t i = 0; i < files.size() && ok; i++) {
      ArchiveWriterMember member;
      if (!ReadMember(files[i], names[i], &member)) {
        ok = false;
        break;
      }
      member.Compress = compress;
      member.OnlyIfSmaller = true;
      member.Level = level;
      member.Scramble = scramble;
      ok = pipeline.Add(std::move(member), &error);
    }
    if (ok) ok = pipeline.Finish(&error);
  }
  progress.Finish();
  if (ok && !builder.Finish(&error)) ok = false;
  if (!file.Close() && ok) {
    ok = false;
    error = "cannot write the archive";
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ReportError(path + ": cannot write: " + strerror(errno));
    ok = false;
  } else if (!ok && !error.empty()) {
    ReportError(path + ": " + error +
                (file.Errno() ? std::string(": ") + strerror(file.Errno()) : ""));
  }
  if (!ok) unlink(temporary.c_str());
  ForgetOnInterrupt(temporary);
  return ok;
}

}  // namespace

int RunPack(int argc, char** argv) {
  bool compress = true;
  CompressLevel level = CompressOptimal;
  bool scramble = true;
  uint32_t directoryFlags = ARCHIVE_DIRECTORY_COMPRESSED |
                            ARCHIVE_DIRECTORY_SCRAMBLED;
  std::vector<std::string> paths;
  bool optionsEnded = false;
  bool quiet = false;
  unsigned jobs = MemberPipeline::DefaultJobs();
  for (int i = 0; i < argc; i++) {
    const char* argument = argv[i];
    if (optionsEnded || argument[0] != '-' || argument[1] == 0) {
      paths.push_back(argument);
    } else if (strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (strcmp(argument, "-0") == 0 || strcmp(argument, "--store") == 0) {
      compress = false;
    } else if (strcmp(argument, "--fast") == 0) {
      level = CompressFast;
    } else if (strcmp(argument, "-q") == 0 || strcmp(argument, "--quiet") == 0) {
      quiet = true;
    } else if (strcmp(argument, "-j") == 0 || strcmp(argument, "--jobs") == 0) {
      if (i + 1 >= argc) return UsageError(std::string(argument) + " needs a value", "pack");
      if (!ParseJobs(argv[++i], &jobs)) {
        return UsageError(std::string(argument) + " takes a number from 0 to 256", "pack");
      }
    } else if (strncmp(argument, "--jobs=", 7) == 0 || strncmp(argument, "-j", 2) == 0) {
      if (!ParseJobs(argument + (argument[1] == 'j' ? 2 : 7), &jobs)) {
        return UsageError("--jobs takes a number from 0 to 256", "pack");
      }
    } else if (strcmp(argument, "--no-scramble") == 0) {
      scramble = false;
    } else if (strcmp(argument, "--directory-flags") == 0) {
      if (i + 1 >= argc) return UsageError("--directory-flags needs a value", "pack");
      if (!ParseDirectoryFlags(argv[++i], &directoryFlags)) {
        return UsageError("--directory-flags takes 0, 1, 2 or 3", "pack");
      }
    } else if (strncmp(argument, "--directory-flags=", 18) == 0) {
      if (!ParseDirectoryFlags(argument + 18, &directoryFlags)) {
        return UsageError("--directory-flags takes 0, 1, 2 or 3", "pack");
      }
    } else {
      return UsageError(std::string("unknown option '") + argument + "'", "pack");
    }
  }
  if (paths.empty()) return UsageError("no archive named", "pack");
  if (paths.size() < 2) return UsageError("no files to pack", "pack");

  // Names, sizes and the output are checked before anything is read or
  // written (what the archive writer refuses in a name, it refuses later,
  // and the archive that was there stays). The updater finds the first member of a name, compared as it
  // compares names; a second one of the same name could never be reached.
  struct stat outputStatus;
  const bool outputExists = stat(paths[0].c_str(), &outputStatus) == 0;
  std::unordered_map<std::string, std::string> keys;  // key -> first name
  std::vector<std::string> names;
  uint64_t totalBytes = 0;  // for the progress bar; a file that fails is reported later
  for (size_t i = 1; i < paths.size(); i++) {
    struct stat status;
    if (stat(paths[i].c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      // The archive replaces its path only when it is complete, so packing
      // a file into its own path would read it whole and then lose it.
      if (outputExists && status.st_dev == outputStatus.st_dev &&
          status.st_ino == outputStatus.st_ino) {
        ReportError(paths[i] + ": is also the archive to be written, which would replace it");
        return ExitFailure;
      }
      if ((uint64_t)status.st_size > 0xFFFFFFFFu) {
        ReportError(paths[i] + ": 4 GiB or larger; an archive member holds less");
        return ExitFailure;
      }
      totalBytes += (uint64_t)status.st_size;
    }
    std::string name = MemberNameFor(paths[i]);
    if (name.empty()) return ExitFailure;
    auto added = keys.emplace(NameKey(name), name);
    if (!added.second) {
      ReportError(paths[i] + ": a member named '" + Cp932ToDisplay(added.first->second) +
                  "' is already packed");
      return ExitFailure;
    }
    names.push_back(name);
  }
  std::vector<std::string> files(paths.begin() + 1, paths.end());
  ProgressBar progress("packing", totalBytes, files.size(), quiet);
  return PackInto(paths[0], files, names, level, compress, scramble, directoryFlags,
                  jobs, progress)
             ? ExitOk
             : ExitFailure;
}
