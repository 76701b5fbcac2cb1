// patchmaker build: the finished patch executable from an archive, without
// a compiler. The archive is checked as the updater will read it, stamped
// with the release time when one is given, written into the updater stub
// of the chosen architecture as its resource "UPDATE"/102, optionally
// signed, and only then moved to the output name: a failure at any step
// leaves no half-made executable behind.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive_description.h"
#include "archive_file.h"
#include "archive_file_sink.h"
#include "code_page.h"
#include "commands.h"
#include "diagnostics.h"
#include "file_time.h"
#include "icon_file.h"
#include "interrupt_cleanup.h"
#include "member_pipeline.h"
#include "patch_executable.h"
#include "pe_image.h"
#include "platform/platform.h"
#include "progress.h"
#include "project.h"
#include "report.h"
#include "run_program.h"
#include "stub_locator.h"
#include "terminal_text.h"
#include "version_record.h"

const char kBuildUsage[] =
    "usage: patchmaker build SOURCE -o OUT.exe [OPTIONS]\n"
    "\n"
    "Makes the patch executable: the updater stub of the architecture with\n"
    "the archive as its resource. SOURCE is a patch project folder (checked\n"
    "as 'patchmaker check' checks it, then packed), or an archive made by\n"
    "'patchmaker pack' or a patch executable (every member decoded as the\n"
    "updater would, its UPDATE.INI checked against its members). Messages\n"
    "are printed as FILE:LINE: error: TEXT (or warning:); on an error nothing\n"
    "is written. The same inputs always give the same bytes.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE      the executable to write (required)\n"
    "  --arch i686|x86_64     the updater's architecture (default i686, the\n"
    "                         shipped one; with --stub, the stub's)\n"
    "  --stub FILE            the updater stub to use instead of the installed\n"
    "                         one (found through $PATCHMAKER_STUB_DIR, then\n"
    "                         stubs/ or ../share/patchmaker/stubs/ beside\n"
    "                         patchmaker, then the source tree's build folders)\n"
    "  --time ISO-8601        stamp every member with this release time (a\n"
    "                         time without a zone is UTC)\n"
    "  --product-name TEXT    the version record's product name (default:\n"
    "                         GameTitle of UPDATE.INI's [SETUP])\n"
    "  --company TEXT         its company (default: CompanyName)\n"
    "  --product-version TEXT its file and product version (default:\n"
    "                         UpdaterVersion); the numeric version is the\n"
    "                         text's first four dot-separated numbers\n"
    "  --icon FILE.ico        the program's icon\n"
    "  --fast                 compress several times faster into a few\n"
    "                         percent more (a tenth or a fifth more on\n"
    "                         very repetitive text), for drafts (default:\n"
    "                         the smallest stream the format allows); an\n"
    "                         archive's members are compressed again only\n"
    "                         when their times change\n"
    "  -j, --jobs N           compress N members at a time, each on a\n"
    "                         thread of its own (default, and 0: one a\n"
    "                         processor, at most 8); the output is the same for any\n"
    "                         N, and -j 1 holds the least in memory\n"
    "  --warnings-as-errors   fail on warnings too\n"
    "  --sign                 sign with osslsigncode and verify the signature:\n"
    "    --key FILE           the private key (PEM or DER)\n"
    "    --cert FILE          the certificate (chain) to sign with\n"
    "    --pass PASSWORD      the key's password\n"
    "    --timestamp URL      an RFC 3161 time-stamp server\n"
    "    --ca FILE            trusted certificates for the verification\n"
    "                         (default: the system's)\n"
    "  -q, --quiet            no progress bar and no summary line\n"
    "  -h, --help             show this help\n"
    "\n"
    "environment:\n"
    "  SOURCE_DATE_EPOCH      members newer than this time (seconds since\n"
    "                         1970) get this time instead, and so does the\n"
    "                         signature's signing time\n";

namespace {

struct BuildOptions {
  std::string Source;
  std::string Output;
  std::string Arch;  // empty: not given
  std::string Stub;
  bool HasTime = false;
  uint64_t Time = 0;
  bool HasEpoch = false;
  uint64_t Epoch = 0;
  bool WarningsAsErrors = false;
  bool Sign = false;
  std::string Key, Cert, Pass, Timestamp, Ca;
  bool Quiet = false;
  // What build compresses (a project's members and the directory, or an
  // archive's members again when --time restamps them).
  CompressLevel Level = CompressOptimal;
  unsigned Jobs = MemberPipeline::DefaultJobs();  // members compressed at a time
  // The version record's texts and the icon; unset texts come from
  // UPDATE.INI's [SETUP].
  std::optional<std::string> ProductName, Company, ProductVersion;
  std::string Icon;
};

bool TakeValue(int argc, char** argv, int* i, const char* option, std::string* value,
               int* status) {
  std::string argument = argv[*i];
  std::string prefix = std::string(option) + "=";
  if (argument.compare(0, prefix.size(), prefix) == 0) {
    *value = argument.substr(prefix.size());
    return true;
  }
  if (*i + 1 >= argc) {
    *status = UsageError(std::string(option) + " needs a value", "build");
    return false;
  }
  *value = argv[++*i];
  return true;
}

bool Matches(const std::string& argument, const char* option) {
  size_t length = strlen(option);
  return argument == option ||
         (argument.size() > length && argument.compare(0, length, option) == 0 &&
          argument[length] == '=');
}

// false after a usage error (*status then holds the exit status).
bool ParseOptions(int argc, char** argv, BuildOptions* options, int* status) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  std::string time;
  std::string productName, company, productVersion;
  for (int i = 0; i < argc; i++) {
    std::string argument = argv[i];
    std::string* target = 0;
    const char* name = 0;
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-o" || Matches(argument, "--output")) {
      target = &options->Output;
      name = argument == "-o" ? "-o" : "--output";
    } else if (Matches(argument, "--arch")) {
      target = &options->Arch;
      name = "--arch";
    } else if (Matches(argument, "--stub")) {
      target = &options->Stub;
      name = "--stub";
    } else if (Matches(argument, "--time")) {
      target = &time;
      name = "--time";
      options->HasTime = true;
    } else if (Matches(argument, "--product-name")) {
      target = &productName;
      name = "--product-name";
      options->ProductName = "";
    } else if (Matches(argument, "--company")) {
      target = &company;
      name = "--company";
      options->Company = "";
    } else if (Matches(argument, "--product-version")) {
      target = &productVersion;
      name = "--product-version";
      options->ProductVersion = "";
    } else if (Matches(argument, "--icon")) {
      target = &options->Icon;
      name = "--icon";
    } else if (Matches(argument, "--key")) {
      target = &options->Key;
      name = "--key";
    } else if (Matches(argument, "--cert")) {
      target = &options->Cert;
      name = "--cert";
    } else if (Matches(argument, "--pass")) {
      target = &options->Pass;
      name = "--pass";
    } else if (Matches(argument, "--timestamp")) {
      target = &options->Timestamp;
      name = "--timestamp";
    } else if (Matches(argument, "--ca")) {
      target = &options->Ca;
      name = "--ca";
    } else if (argument == "--warnings-as-errors") {
      options->WarningsAsErrors = true;
    } else if (argument == "--sign") {
      options->Sign = true;
    } else if (argument == "--fast") {
      options->Level = CompressFast;
    } else if (argument == "-j" || Matches(argument, "--jobs") ||
               (argument.size() > 2 && argument.compare(0, 2, "-j") == 0)) {
      std::string value;
      if (argument.size() > 2 && argument[1] == 'j') {
        value = argument.substr(2);
      } else if (!TakeValue(argc, argv, &i, argument == "-j" ? "-j" : "--jobs", &value,
                            status)) {
        return false;
      }
      if (!ParseJobs(value.c_str(), &options->Jobs)) {
        *status = UsageError("-j takes a number from 0 to 256", "build");
        return false;
      }
    } else if (argument == "-q" || argument == "--quiet") {
      options->Quiet = true;
    } else {
      *status = UsageError("unknown option '" + argument + "'", "build");
      return false;
    }
    if (target != 0 && !TakeValue(argc, argv, &i, name, target, status)) return false;
    // The version record's texts may be empty: an empty version leaves the
    // version texts out.
    const bool mayBeEmpty = target == &productName || target == &company ||
                            target == &productVersion;
    if (target != 0 && target->empty() && !mayBeEmpty) {
      *status = UsageError(std::string(name) + " needs a value", "build");
      return false;
    }
  }
  if (positional.size() != 1) {
    *status = UsageError(positional.empty() ? "no SOURCE named" : "build takes one SOURCE",
                         "build");
    return false;
  }
  options->Source = positional[0];
  if (options->Output.empty()) {
    *status = UsageError("no output named (-o OUT.exe)", "build");
    return false;
  }
  if (!options->Arch.empty() && options->Arch != "i686" && options->Arch != "x86_64") {
    *status = UsageError("--arch takes i686 or x86_64", "build");
    return false;
  }
  struct {
    std::optional<std::string>* Field;
    const std::string* Value;
    const char* Option;
  } texts[] = {{&options->ProductName, &productName, "--product-name"},
               {&options->Company, &company, "--company"},
               {&options->ProductVersion, &productVersion, "--product-version"}};
  for (const auto& text : texts) {
    if (!text.Field->has_value()) continue;
    size_t bad;
    if (!IsUtf8(*text.Value, &bad)) {
      *status = UsageError(std::string(text.Option) + " is not UTF-8 text", "build");
      return false;
    }
    *text.Field = *text.Value;
  }
  if (options->HasTime && !ParseIsoTime(time.c_str(), &options->Time)) {
    *status = UsageError("--time takes an ISO 8601 time such as 2024-06-01T12:00:00Z", "build");
    return false;
  }
  bool signingOption = !options->Key.empty() || !options->Cert.empty() ||
                       !options->Pass.empty() || !options->Timestamp.empty() ||
                       !options->Ca.empty();
  if (signingOption && !options->Sign) {
    *status = UsageError("--key, --cert, --pass, --timestamp and --ca need --sign", "build");
    return false;
  }
  if (options->Sign && (options->Key.empty() || options->Cert.empty())) {
    *status = UsageError("--sign needs --key and --cert", "build");
    return false;
  }
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  if (epoch != 0 && *epoch != 0) {
    if (!ParseEpochSeconds(epoch, &options->Epoch)) {
      const bool digits = strspn(epoch, "0123456789") == strlen(epoch);
      *status = UsageError(digits ? "SOURCE_DATE_EPOCH lies beyond what a Windows file time "
                                    "can hold"
                                  : "SOURCE_DATE_EPOCH is not a number of seconds since 1970",
                           "build");
      return false;
    }
    options->HasEpoch = true;
  }
  return true;
}

// The version record's texts as [SETUP] gives them (code page 932 there).
VersionFacts SetupFacts(const Profile& settings) {
  VersionFacts facts;
  struct {
    const char* Key;
    std::string* Text;
  } keys[] = {{"GameTitle", &facts.ProductName},
              {"CompanyName", &facts.CompanyName},
              {"UpdaterVersion", &facts.Version}};
  for (const auto& key : keys) {
    const ProfileKey* found = settings.Find("SETUP", key.Key);
    if (found != nullptr) *key.Text = Cp932ToDisplay(found->Value);
  }
  return facts;
}

// An archive's own consistency, as the updater will meet it: the
// directory opens, every member decodes, UPDATE.INI is there and follows
// the rules of a project with the members standing for its files
// (CheckOpenArchive), and no member hides behind an earlier one of the same
// name. *members is the archive's member count.
void CheckArchive(const std::string& source, const MappedArchive& archive,
                  Diagnostics& diagnostics, VersionFacts* facts, size_t* members) {
  Where where{source, 0, 0};
  if (OpenArchiveImage(archive.Bytes(), (uint32_t)archive.Size()) != Opened) {
    diagnostics.Error(where, "not a readable archive (header or directory damaged)");
    return;
  }
  *members = ArchiveEntryCount();
  Project project;
  CheckOpenArchive(source, diagnostics, &project, &archive);
  *facts = SetupFacts(project.Settings);
  std::set<std::string> seen;
  ArchiveWalk walk;
  StartArchiveWalk(&walk);
  const uint8_t* stored = nullptr;
  while (const ArchiveEntry* entry = NextArchiveMember(&walk, &stored)) {
    std::string name;
    if (MemberName(entry, &name) && !seen.insert(NameKey(name)).second) {
      diagnostics.Warning(where, "member '" + NameForTerminal(name) +
                                     "' can never be read: an earlier member has the same name");
    }
  }
  CloseArchive();
}

// The archive while the executable is made: a file beside the output (on
// the disk that must hold the executable anyway) whose name is removed as
// soon as it is open, so that it is gone whichever way the build ends, a
// kill included. Written at increasing offsets (and the header once more)
// through an ArchiveSink, read back by offset (by the builder, which
// scrambles a compressed stream in place, and by the executable's writer).
class ScratchArchive : public ArchiveFileSink {
 public:
  // false after an error line.
  bool Create(const std::string& output) {
    std::string pattern = output + ".archive-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
      ReportError(output + ": cannot create a file beside it: " + strerror(errno));
      return false;
    }
    unlink(pattern.c_str());
    Adopt(fd);
    return true;
  }
};

// A builder's failure: a write to the scratch file names the output
// folder's trouble, anything else the archive's.
void ReportArchiveError(const std::string& what, const std::string& output,
                        const ScratchArchive& scratch, const std::string& error) {
  if (scratch.Errno() != 0) {
    ReportError(output + ": cannot write the archive beside it: " + strerror(scratch.Errno()));
  } else {
    ReportError(what + ": " + error);
  }
}

// A project folder: checked (LoadProject), then packed with every member
// compressed where that makes it smaller and scrambled, as the updater's
// archives are, into the scratch file. Members are read one at a time,
// compressed on the -j threads (MemberPipeline), and leave memory once
// stored. SOURCE_DATE_EPOCH clamps the members' times.
bool PackProject(const BuildOptions& options, Diagnostics& diagnostics, ScratchArchive* scratch,
                 VersionFacts* facts, size_t* memberCount) {
  ProjectOptions projectOptions;
  if (options.HasTime) projectOptions.MemberTime = options.Time;
  Project project;
  bool passed = LoadProject(options.Source, projectOptions, diagnostics, &project);
  diagnostics.Flush();
  if (!passed) return false;
  *facts = SetupFacts(project.Settings);
  *memberCount = project.Members.size();
  // The executable takes its path only when complete, but a file of the
  // project there would already have been read and then be lost.
  struct stat output;
  if (stat(options.Output.c_str(), &output) == 0) {
    for (const ProjectMember& member : project.Members) {
      struct stat input;
      if (stat(member.File.c_str(), &input) == 0 && input.st_dev == output.st_dev &&
          input.st_ino == output.st_ino) {
        ReportError(options.Output + ": is the project's file " + member.File.string() +
                    ", which the executable would replace");
        return false;
      }
    }
  }
  if (!scratch->Create(options.Output)) return false;
  uint64_t total = 0;
  for (const ProjectMember& member : project.Members) total += member.Size;
  ArchiveBuilder builder(scratch->Sink(),
                         ARCHIVE_DIRECTORY_COMPRESSED | ARCHIVE_DIRECTORY_SCRAMBLED,
                         options.Level);
  ProgressBar progress("packing", total, project.Members.size(), options.Quiet);
  std::string error;
  MemberPipeline pipeline(&builder, options.Jobs, [&](size_t members, uint64_t bytes) {
    progress.Update(members, bytes);
  });
  for (size_t i = 0; i < project.Members.size(); i++) {
    const ProjectMember& from = project.Members[i];
    ArchiveWriterMember member;
    member.Name = from.Name;
    member.FileTime = from.FileTime;
    member.OnlyIfSmaller = true;
    member.Level = options.Level;
    if (options.HasEpoch && !options.HasTime && member.FileTime > options.Epoch) {
      member.FileTime = options.Epoch;
    }
    if (!ReadMemberBytes(from, &member.Bytes, &error)) {
      progress.Finish();
      ReportError(error);
      return false;
    }
    if (!pipeline.Add(std::move(member), &error)) {
      progress.Finish();
      ReportArchiveError(options.Source, options.Output, *scratch, error);
      return false;
    }
  }
  if (!pipeline.Finish(&error) || !builder.Finish(&error)) {
    progress.Finish();
    ReportArchiveError(options.Source, options.Output, *scratch, error);
    return false;
  }
  progress.Finish();
  return true;
}

// The time a member gets from --time or SOURCE_DATE_EPOCH.
uint64_t StampFor(const ArchiveEntry* entry, const BuildOptions& options) {
  uint64_t original = (uint64_t)entry->FileTimeHigh << 32 | entry->FileTimeLow;
  if (options.HasTime) return options.Time;
  if (options.HasEpoch && original > options.Epoch) return options.Epoch;
  return original;
}

// The archive again, into the scratch file, with every member's time set
// to the release time or clamped to SOURCE_DATE_EPOCH; the members'
// encodings and the directory's flags stay as they were (compressed
// again at the level asked for, a member that would grow stored). A member at a
// time is restored and stored again. *changed is false (and nothing
// written) when no time changes. false after an error line.
bool Restamp(const MappedArchive& archive, const BuildOptions& options, ScratchArchive* scratch,
             bool* changed) {
  *changed = false;
  if (OpenArchiveImage(archive.Bytes(), (uint32_t)archive.Size()) != Opened) {
    ReportError(options.Source + ": not a readable archive");
    return false;
  }
  ArchiveWalk walk;
  StartArchiveWalk(&walk);
  const uint8_t* stored;
  while (const ArchiveEntry* entry = NextArchiveMember(&walk, &stored)) {
    uint64_t original = (uint64_t)entry->FileTimeHigh << 32 | entry->FileTimeLow;
    if (StampFor(entry, options) != original) *changed = true;
  }
  if (!*changed) {
    CloseArchive();
    return true;
  }
  if (!scratch->Create(options.Output)) {
    CloseArchive();
    return false;
  }
  ArchiveBuilder builder(scratch->Sink(), PeGet32(archive.Bytes() + 4) & 3, options.Level);
  MemberPipeline pipeline(&builder, options.Jobs, nullptr);
  std::string error;
  StartArchiveWalk(&walk);
  while (const ArchiveEntry* entry = NextArchiveMember(&walk, &stored)) {
    const uint8_t* content;
    uint8_t* owned;
    int allocFailed;
    if (stored == 0 || !RestoreMember(entry, stored, &content, &owned, &allocFailed)) {
      CloseArchive();
      ReportError(options.Source + ": a member does not decode");
      return false;
    }
    ArchiveWriterMember member;
    MemberName(entry, &member.Name);
    member.Bytes.assign(content, content + entry->UnpackedSize);
    if (owned) SysFree(owned);
    archive.Release(stored, entry->StoredSize);
    member.Compress = (entry->Flags & ARCHIVE_ENTRY_COMPRESSED) != 0;
    member.Scramble = entry->Scrambled == 1;
    member.Level = options.Level;
    // Compressed again (at the fast level, perhaps, where the archive had
    // the optimal one), a member must still not grow: it is stored then.
    member.OnlyIfSmaller = true;
    member.FileTime = StampFor(entry, options);
    if (!pipeline.Add(std::move(member), &error)) {
      CloseArchive();
      ReportArchiveError(options.Source, options.Output, *scratch, error);
      return false;
    }
  }
  CloseArchive();
  if (!pipeline.Finish(&error) || !builder.Finish(&error)) {
    ReportArchiveError(options.Source, options.Output, *scratch, error);
    return false;
  }
  return true;
}

// The stub's bytes for the requested architecture; *arch is settled here
// (from the stub when only --stub names it).
bool LoadStub(const BuildOptions& options, std::string* arch, std::vector<uint8_t>* stub) {
  std::string path = options.Stub;
  *arch = options.Arch;
  if (path.empty()) {
    if (arch->empty()) *arch = "i686";
    std::vector<std::string> tried;
    if (!FindStub(*arch, &path, &tried)) {
      std::string places;
      for (const std::string& place : tried) places += (places.empty() ? "" : ", ") + place;
      ReportError("no updater stub for " + *arch + " (looked for " + places +
                  "); name one with --stub");
      return false;
    }
  }
  std::string error;
  if (!ReadWholeFile(path, stub, &error)) {
    ReportError(path + ": cannot read the stub: " + error);
    return false;
  }
  uint16_t machine = ExecutableMachine(*stub, &error);
  if (machine == 0) {
    ReportError(path + ": not a usable updater stub: " + error);
    return false;
  }
  std::string stubArch = PeMachineName(machine);
  if (stubArch != "i686" && stubArch != "x86_64") {
    ReportError(path + ": the stub is for " + stubArch + ", neither i686 nor x86_64");
    return false;
  }
  if (arch->empty()) *arch = stubArch;
  if (stubArch != *arch) {
    ReportError(path + ": the stub is for " + stubArch + ", not " + *arch);
    return false;
  }
  return true;
}

// A new, empty file beside `output` (same folder, so the final rename
// stays on one file system); its path, or empty after an error line.
std::string TemporaryBeside(const std::string& output) {
  std::string pattern = output + ".tmp-XXXXXX";
  int fd = mkstemp(&pattern[0]);
  if (fd < 0) {
    ReportError(output + ": cannot create a file beside it: " + strerror(errno));
    return std::string();
  }
  close(fd);
  RemoveOnInterrupt(pattern);
  return pattern;
}

// What goes into the stub: the archive's size and where its bytes are read.
struct ArchiveInput {
  uint64_t Size = 0;
  std::function<bool(uint64_t offset, uint8_t* bytes, size_t size)> Read;
  std::function<int()> ReadErrno;  // why Read failed
};

// What the executable is made of, and whose it is for messages.
struct ExecutableParts {
  std::string StubName;  // "the i686 stub" or the --stub path
  std::vector<uint8_t> Stub;
  StubChanges Changes;
  ArchiveInput Archive;
};

// Writes the executable into `path` as StreamEmbeddedArchive makes it.
// false after an error line.
bool WriteExecutable(const std::string& path, const ExecutableParts& parts) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == 0) {
    ReportError(path + ": cannot write: " + strerror(errno));
    return false;
  }
  int writeErrno = 0;
  EmbedStreams streams;
  streams.ReadArchive = parts.Archive.Read;
  streams.Write = [&](const uint8_t* bytes, size_t size) {
    if (fwrite(bytes, 1, size, file) == size) return true;
    writeErrno = errno;
    return false;
  };
  streams.Rewrite = [&](uint64_t offset, const uint8_t* bytes, size_t size) {
    if (fseeko(file, (off_t)offset, SEEK_SET) == 0 && fwrite(bytes, 1, size, file) == size &&
        fseeko(file, 0, SEEK_END) == 0) {
      return true;
    }
    writeErrno = errno;
    return false;
  };
  std::string error;
  bool written = StreamEmbeddedArchive(parts.Stub, parts.Archive.Size, parts.Changes, streams,
                                       &error);
  if (written && (fflush(file) != 0 || fsync(fileno(file)) != 0)) {
    written = false;
    writeErrno = errno;
  }
  if (fclose(file) != 0 && written) {
    written = false;
    writeErrno = errno;
  }
  if (!written) {
    if (writeErrno != 0) {
      ReportError(path + ": cannot write: " + strerror(writeErrno));
    } else if (error == "cannot read the archive" && parts.Archive.ReadErrno) {
      ReportError("cannot read the archive back: " + std::string(strerror(parts.Archive.ReadErrno())));
    } else {
      ReportError(parts.StubName + ": cannot carry the archive: " + error);
    }
    return false;
  }
  // Executable for whoever may read it, as a linker leaves its output.
  mode_t mask = umask(0);
  umask(mask);
  chmod(path.c_str(), 0777 & ~mask);
  return true;
}

// The signing tool's reason in one line: its first "Error: ..." line,
// else its last line.
std::string ToolReason(const std::string& output) {
  // The tool's own first message says what went wrong ("Failed to decode
  // private key file: k.pem (Wrong password?)"), with the lines indented
  // under it that continue it. Its closing "Failed", prompts, and the
  // library's error queue after it ("40C0...:error:1E08010C:DECODER
  // routines:...") say less.
  std::vector<std::string> lines;
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  auto trimmed = [](const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
  };
  auto queueEntry = [](const std::string& line) {
    const size_t colon = line.find(':');
    return colon != std::string::npos && colon > 0 && line.compare(colon, 7, ":error:") == 0 &&
           line.find_first_not_of("0123456789ABCDEF") == colon;
  };
  std::string reason, last;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string line = trimmed(lines[i]);
    if (line.empty() || queueEntry(line)) continue;
    if (line.rfind("Error: ", 0) == 0) return line.substr(7);
    last = line;
    if (!reason.empty() || line == "Failed" || line == "Succeeded" ||
        line.find("pass phrase") != std::string::npos)
      continue;
    reason = line;
    while (i + 1 < lines.size() && !lines[i + 1].empty() &&
           (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t'))
      reason += " " + trimmed(lines[++i]);
  }
  return reason.empty() ? last : reason;
}

// Signs `unsigned` into `signedPath` and verifies the result.
bool SignAndVerify(const BuildOptions& options, const std::string& unsignedPath,
                   const std::string& signedPath) {
  std::vector<std::string> sign = {"osslsigncode", "sign", "-certs", options.Cert,
                                   "-key", options.Key, "-h", "sha256"};
  if (!options.Pass.empty()) {
    sign.push_back("-pass");
    sign.push_back(options.Pass);
  }
  if (!options.Timestamp.empty()) {
    sign.push_back("-ts");
    sign.push_back(options.Timestamp);
  }
  // A known release time makes the signature reproducible as well: the
  // signing time is the only thing in it that would change between runs.
  if (options.HasTime || options.HasEpoch) {
    uint64_t fileTime = options.HasTime ? options.Time : options.Epoch;
    sign.push_back("-st");
    sign.push_back(std::to_string((long long)TimespecFromFileTime(fileTime).tv_sec));
  }
  sign.insert(sign.end(), {"-in", unsignedPath, "-out", signedPath});
  ProgramResult signing = RunProgram(sign);
  if (!signing.Started) {
    ReportError("cannot run osslsigncode (install the Debian package osslsigncode)");
    return false;
  }
  if (signing.Status != 0) {
    ReportError("signing failed: osslsigncode sign: " + ToolReason(signing.Output));
    return false;
  }
  std::vector<std::string> verify = {"osslsigncode", "verify", "-in", signedPath};
  if (!options.Ca.empty()) {
    verify.push_back("-CAfile");
    verify.push_back(options.Ca);
  }
  ProgramResult verifying = RunProgram(verify);
  if (!verifying.Started || verifying.Status != 0) {
    ReportError("the signature does not verify: osslsigncode verify: " +
                ToolReason(verifying.Output));
    return false;
  }
  return true;
}

// The version record and icon the build puts into the stub: the options'
// texts over those of [SETUP].
bool StubChangesFor(const BuildOptions& options, VersionFacts facts, StubChanges* changes) {
  if (options.ProductName) facts.ProductName = *options.ProductName;
  if (options.Company) facts.CompanyName = *options.Company;
  if (options.ProductVersion) facts.Version = *options.ProductVersion;
  changes->VersionRecord = BuildVersionRecord(facts);
  if (options.Icon.empty()) return true;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(options.Icon, &bytes, &error)) {
    ReportError(options.Icon + ": cannot read the icon: " + error);
    return false;
  }
  if (bytes.size() > (64u << 20) || !ReadIconFile(bytes, &changes->Icon, &error)) {
    ReportError(options.Icon + ": " + (bytes.size() > (64u << 20) ? "larger than 64 MiB" : error));
    return false;
  }
  return true;
}

// Writes the executable through temporary files and moves it into place.
bool Deliver(const BuildOptions& options, const ExecutableParts& parts) {
  std::string first = TemporaryBeside(options.Output);
  if (first.empty()) return false;
  bool done = WriteExecutable(first, parts);
  std::string finished = first;
  std::string second;
  if (done && options.Sign) {
    second = TemporaryBeside(options.Output);
    // osslsigncode refuses to write over an existing file.
    if (second.empty() || unlink(second.c_str()) != 0) {
      done = false;
    } else {
      done = SignAndVerify(options, first, second);
      finished = second;
    }
  }
  if (done && rename(finished.c_str(), options.Output.c_str()) != 0) {
    ReportError(options.Output + ": cannot write: " + strerror(errno));
    done = false;
  }
  if (finished != first || !done) unlink(first.c_str());
  if (!second.empty() && !done) unlink(second.c_str());
  ForgetOnInterrupt(first);
  if (!second.empty()) ForgetOnInterrupt(second);
  return done;
}

}  // namespace

int RunBuild(int argc, char** argv) {
  BuildOptions options;
  int status = ExitOk;
  if (!ParseOptions(argc, argv, &options, &status)) return status;

  struct stat sourceStatus;
  if (stat(options.Source.c_str(), &sourceStatus) != 0) {
    ReportError(options.Source + ": " + strerror(errno));
    return ExitFailure;
  }
  Diagnostics diagnostics(stderr);
  diagnostics.SetWarningsAsErrors(options.WarningsAsErrors);
  // The archive goes into the executable from one of two places: the
  // scratch file it was packed or restamped into, or the source's mapping.
  ScratchArchive scratch;
  MappedArchive source;
  ExecutableParts parts;
  ArchiveInput& input = parts.Archive;
  VersionFacts facts;
  size_t members = 0;
  bool packed = false;
  if (S_ISDIR(sourceStatus.st_mode)) {
    if (!PackProject(options, diagnostics, &scratch, &facts, &members)) return ExitFailure;
    packed = true;
  } else {
    struct stat output;
    if (stat(options.Output.c_str(), &output) == 0 && output.st_dev == sourceStatus.st_dev &&
        output.st_ino == sourceStatus.st_ino) {
      ReportError(options.Output +
                  ": is the archive being built from, which the executable would replace");
      return ExitFailure;
    }
    if (!source.Load(options.Source)) return ExitFailure;
    CheckArchive(options.Source, source, diagnostics, &facts, &members);
    diagnostics.Flush();
    if (diagnostics.Failed()) return ExitFailure;
    if ((options.HasTime || options.HasEpoch) && !Restamp(source, options, &scratch, &packed)) {
      return ExitFailure;
    }
  }
  if (packed) {
    input.Size = scratch.Size();
    input.Read = [&scratch](uint64_t offset, uint8_t* bytes, size_t size) {
      return scratch.Read(offset, bytes, size);
    };
    input.ReadErrno = [&scratch] { return scratch.Errno(); };
  } else {
    input.Size = source.Size();
    input.Read = [&source](uint64_t offset, uint8_t* bytes, size_t size) {
      memcpy(bytes, source.Bytes() + offset, size);
      source.Release(source.Bytes() + offset, size);
      return true;
    };
  }

  std::string arch;
  if (!LoadStub(options, &arch, &parts.Stub)) return ExitFailure;
  parts.StubName = options.Stub.empty() ? "the " + arch + " stub" : options.Stub;
  if (!StubChangesFor(options, facts, &parts.Changes)) return ExitFailure;
  if (!Deliver(options, parts)) return ExitFailure;
  if (!options.Quiet) {
    struct stat written;
    uint64_t size = stat(options.Output.c_str(), &written) == 0 ? (uint64_t)written.st_size : 0;
    printf("%s: %s updater, %zu member%s, %llu bytes%s\n", options.Output.c_str(), arch.c_str(),
           members, members == 1 ? "" : "s", (unsigned long long)size,
           options.Sign ? ", signed" : "");
  }
  return ExitOk;
}
