// patchmaker plan: what a patch would do to an installation, told by the
// updater's own code run dry over the real folders (see plan_run.cpp).
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive_file.h"
#include "commands.h"
#include "diagnostics.h"
#include "plan_run.h"
#include "project.h"
#include "report.h"

const char kPlanUsage[] =
    "usage: patchmaker plan PATCH --game DIR [OPTIONS]\n"
    "\n"
    "Runs the updater's own start-up checks and update run against the\n"
    "installed game in DIR without changing anything, and prints what the\n"
    "update would do, line by line: each file written (and why) or kept\n"
    "(and why), each \"e\" check, each copy and the disc it comes from, and\n"
    "every message the player would see. PATCH is a patch executable, an\n"
    "archive or a patch project (checked and packed as build would).\n"
    "\n"
    "Exit status: 0 when the update would finish, 1 when it would not (or\n"
    "PATCH cannot be read), 2 for usage errors.\n"
    "\n"
    "options:\n"
    "      --game DIR      the install folder (the registry's InstPath)\n"
    "      --data DIR      the data folder (DataPath); none by default\n"
    "      --inst-mode N   the install mode (InstMode, default 0)\n"
    "      --disc N=DIR    DIR is in the CD-ROM drive as disc N (repeatable)\n"
    "      --free BYTES    the free space of the install folder's drive (by\n"
    "                      default that of the file system DIR lies on)\n"
    "      --json          print the same as JSON\n"
    "  -h, --help          show this help\n";

namespace {

namespace fs = std::filesystem;

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

void PrintText(const PlanReport& report) {
  for (const PlanItem& item : report.Items) {
    printf("%-12s %s\n  %s: %s", item.Key.c_str(), item.Line.c_str(),
           item.Action.c_str(), item.Reason.c_str());
    if (!item.Target.empty()) printf("\n    %s", item.Target.c_str());
    if (item.Bytes) printf(" (%llu bytes)", (unsigned long long)item.Bytes);
    printf("\n");
  }
  for (const PlanMessage& message : report.Messages)
    printf("message [%s]%s: %s%s\n", message.Caption.c_str(),
           message.ErrorIcon ? " (error)" : "", message.Text.c_str(),
           message.OkCancel ? (" -> " + message.Answer).c_str() : "");
  if (!report.Status.empty()) printf("status line: %s\n", report.Status.c_str());
  printf("summary: %llu file%s written, %llu bytes",
         (unsigned long long)report.FilesWritten, report.FilesWritten == 1 ? "" : "s",
         (unsigned long long)report.BytesWritten);
  if (report.HaveRequired)
    printf("; RequiredDiskSpace %u", (unsigned)report.RequiredDiskSpace);
  else
    printf("; no RequiredDiskSpace (no space check before writing)");
  if (report.HaveFree)
    printf("; %llu bytes free", (unsigned long long)report.FreeBytes);
  printf("\n");
  if (report.HaveRequired && report.RequiredDiskSpace < report.BytesWritten)
    printf("note: RequiredDiskSpace is below the bytes the update writes\n");
  if (report.Finishes)
    printf("result: the update finishes (the updater exits with 1)\n");
  else
    printf("result: the update does not finish: %s\n", report.Failure.c_str());
}

void PrintJson(const PlanReport& report) {
  printf("{\n  \"finishes\": %s,\n  \"updater_exit\": %d,\n",
         report.Finishes ? "true" : "false", report.UpdaterExit);
  if (!report.Finishes) printf("  \"failure\": %s,\n", Json(report.Failure).c_str());
  printf("  \"lines\": [");
  for (size_t i = 0; i < report.Items.size(); i++) {
    const PlanItem& item = report.Items[i];
    printf("%s\n    {\"key\": %s, \"line\": %s, \"action\": %s, \"reason\": %s, "
           "\"target\": %s, \"bytes\": %llu}",
           i ? "," : "", Json(item.Key).c_str(), Json(item.Line).c_str(),
           Json(item.Action).c_str(), Json(item.Reason).c_str(),
           Json(item.Target).c_str(), (unsigned long long)item.Bytes);
  }
  printf("\n  ],\n  \"messages\": [");
  for (size_t i = 0; i < report.Messages.size(); i++) {
    const PlanMessage& message = report.Messages[i];
    printf("%s\n    {\"caption\": %s, \"text\": %s, \"error_icon\": %s, "
           "\"ok_cancel\": %s, \"answer\": %s}",
           i ? "," : "", Json(message.Caption).c_str(), Json(message.Text).c_str(),
           message.ErrorIcon ? "true" : "false", message.OkCancel ? "true" : "false",
           Json(message.Answer).c_str());
  }
  printf("\n  ],\n  \"status\": %s,\n", Json(report.Status).c_str());
  printf("  \"files_written\": %llu,\n  \"bytes_written\": %llu,\n",
         (unsigned long long)report.FilesWritten,
         (unsigned long long)report.BytesWritten);
  if (report.HaveRequired)
    printf("  \"required_disk_space\": %u,\n", (unsigned)report.RequiredDiskSpace);
  else
    printf("  \"required_disk_space\": null,\n");
  if (report.HaveFree)
    printf("  \"free_bytes\": %llu\n}\n", (unsigned long long)report.FreeBytes);
  else
    printf("  \"free_bytes\": null\n}\n");
}

}  // namespace

int RunPlan(int argc, char** argv) {
  PlanSetup setup;
  std::vector<std::string> patches;
  bool json = false;
  for (int i = 0; i < argc; i++) {
    std::string argument = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (argument == "--game" || argument == "--data") {
      std::string folder;
      if (!value(&folder)) return UsageError(argument + " needs a folder", "plan");
      if (!IsFolder(folder)) return UsageError(argument + ": '" + folder + "' is not a folder", "plan");
      (argument == "--game" ? setup.Game : setup.Data) = folder;
    } else if (argument == "--inst-mode") {
      std::string text;
      if (!value(&text) || text.empty() || text.size() > 9 ||
          text.find_first_not_of("0123456789") != std::string::npos)
        return UsageError("--inst-mode takes a number", "plan");
      setup.InstMode = (uint32_t)strtoul(text.c_str(), 0, 10);
    } else if (argument == "--disc") {
      std::string text;
      if (!value(&text) || text.size() < 3 || text[0] < '1' || text[0] > '9' || text[1] != '=')
        return UsageError("--disc takes N=DIR with N from 1 to 9", "plan");
      std::string folder = text.substr(2);
      if (!IsFolder(folder)) return UsageError("--disc: '" + folder + "' is not a folder", "plan");
      if (setup.Discs.size() >= 20) return UsageError("too many discs", "plan");
      setup.Discs.emplace_back(text[0] - '0', folder);
    } else if (argument == "--free") {
      std::string text;
      if (!value(&text) || text.empty() || text.size() > 19 ||
          text.find_first_not_of("0123456789") != std::string::npos)
        return UsageError("--free takes a number of bytes", "plan");
      setup.HaveFree = true;
      setup.Free = strtoull(text.c_str(), 0, 10);
    } else if (argument == "--json") {
      json = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return UsageError("unknown option '" + argument + "'", "plan");
    } else {
      patches.push_back(argument);
    }
  }
  if (patches.size() != 1) return UsageError("plan takes one patch", "plan");
  if (setup.Game.empty()) return UsageError("no install folder (--game DIR)", "plan");

  const std::string& patch = patches[0];
  std::error_code failure;
  if (IsFolder(patch)) {
    // A project: checked and packed as build packs it, in memory.
    Diagnostics diagnostics(stderr);
    Project project;
    std::vector<ArchiveWriterMember> members;
    std::vector<uint8_t> image;
    std::string error;
    if (!LoadProject(patch, ProjectOptions(), diagnostics, &project)) {
      diagnostics.Flush();
      ReportError(patch + ": the project has errors (see above); the updater would "
                  "not get that far");
      return ExitFailure;
    }
    diagnostics.Flush();
    if (!ProjectArchiveMembers(project, true, true, &members, &error) ||
        !WriteArchive(members, ARCHIVE_DIRECTORY_COMPRESSED | ARCHIVE_DIRECTORY_SCRAMBLED,
                      &image, &error)) {
      ReportError(error);
      return ExitFailure;
    }
    setup.Archive.Hold(std::move(image));
    // Copy lines without a disc read beside the updater: beside the
    // project's executable-to-be, the project's own folder.
    setup.PatchFolder = fs::absolute(patch, failure).string();
  } else {
    if (!LoadArchive(patch, &setup.Archive)) return ExitFailure;
    CloseArchive();
    setup.PatchFolder = fs::absolute(patch, failure).parent_path().string();
  }

  PlanReport report;
  std::string error;
  if (!DryRun(setup, &report, &error)) {
    ReportError(error);
    return ExitFailure;
  }
  if (json)
    PrintJson(report);
  else
    PrintText(report);
  return report.Finishes ? ExitOk : ExitFailure;
}
