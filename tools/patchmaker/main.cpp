// patchmaker: authoring tool for the updater's packed archives.
// Dispatches to the command named by the first argument.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "commands.h"
#include "interrupt_cleanup.h"
#include "report.h"

static const char kVersion[] = "patchmaker " PATCHMAKER_VERSION;

static const char kUsage[] =
    "usage: patchmaker COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Builds and inspects the packed archives the updater carries, and makes\n"
    "the finished patch executable.\n"
    "\n"
    "commands:\n"
    "  pack OUT FILE...               build an archive from files\n"
    "  build SOURCE -o OUT.exe        make the patch executable from a project\n"
    "                                 folder or an archive\n"
    "  list ARCHIVE|PATCH.exe         show the members of an archive\n"
    "  extract ARCHIVE|PATCH.exe [NAME...] [-C DIR]\n"
    "                                 write members to files\n"
    "  test ARCHIVE|PATCH.exe         decode every member, name the bad ones\n"
    "  check SOURCE                   check a project folder, an archive or a\n"
    "                                 patch executable\n"
    "  diff OLD NEW -o PROJECT        a patch project from two game versions\n"
    "  plan PATCH --game DIR          what the patch would do to an installation\n"
    "\n"
    "options:\n"
    "  -h, --help                     show this help (or a command's help)\n"
    "  --version                      show the program's version\n";

bool IsHelpOption(const char* argument) {
  return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0;
}

struct Command {
  const char* Name;
  int (*Run)(int argc, char** argv);
  const char* Usage;
};

static const Command kCommands[] = {
    {"pack", RunPack, kPackUsage},
    {"build", RunBuild, kBuildUsage},
    {"list", RunList, kListUsage},
    {"extract", RunExtract, kExtractUsage},
    {"test", RunTest, kTestUsage},
    {"check", RunCheck, kCheckUsage},
    {"diff", RunDiff, kDiffUsage},
    {"plan", RunPlan, kPlanUsage},
};

static int RunCommand(int argc, char** argv) {
  if (argc < 2) {
    fputs(kUsage, stderr);
    return ExitUsage;
  }
  const char* name = argv[1];
  if (IsHelpOption(name)) {
    fputs(kUsage, stdout);
    return ExitOk;
  }
  if (strcmp(name, "--version") == 0) {
    puts(kVersion);
    return ExitOk;
  }
  for (const Command& command : kCommands) {
    if (strcmp(name, command.Name) != 0) continue;
    for (int i = 2; i < argc; i++) {
      if (strcmp(argv[i], "--") == 0) break;
      if (IsHelpOption(argv[i])) {
        fputs(command.Usage, stdout);
        return ExitOk;
      }
    }
    return command.Run(argc - 2, argv + 2);
  }
  return UsageError(std::string("unknown command '") + name + "'", 0);
}

// Output that could not be written (a full disk, say) is a failure: a
// script that keeps it would otherwise take it, cut short, as a success.
static int Finished(int status) {
  errno = 0;
  if (fflush(stdout) == 0 && !ferror(stdout)) return status;
  const int error = errno;
  fprintf(stderr, "patchmaker: cannot write the output%s%s\n", error ? ": " : "",
          error ? strerror(error) : "");
  return status == ExitOk ? ExitFailure : status;
}

int main(int argc, char** argv) {
  int status;
  try {
    status = RunCommand(argc, argv);
  } catch (const std::bad_alloc&) {
    // The files a command writes beside its output go with it.
    RemoveRegisteredFiles();
    fputs("patchmaker: out of memory\n", stderr);
    status = ExitFailure;
  }
  return Finished(status);
}
