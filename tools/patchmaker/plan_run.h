// A dry run of the updater: its own start-up checks, wizard and update run,
// compiled from the same sources, on the simulated Windows laid over the
// player's real folders. Every change the run makes lands in a scratch
// folder; the real folders are only read.
#ifndef PATCHMAKER_PLAN_RUN_H
#define PATCHMAKER_PLAN_RUN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "archive_file.h"

struct PlanSetup {
  MappedArchive Archive;  // the patch's archive image
  std::string Game;              // the install folder
  std::string Data;              // the data folder; empty: none registered
  uint32_t InstMode = 0;
  // Disc number and folder, in the order given; the first is drive E:.
  std::vector<std::pair<int, std::string>> Discs;
  std::string PatchFolder;  // beside the updater: disk-0 copy sources
  // Free bytes on the install folder's drive as the player has them; by
  // default those of the file system DIR lies on.
  bool HaveFree = false;
  uint64_t Free = 0;
};

// One update or copy line and what the run did with it. Texts in UTF-8.
struct PlanItem {
  std::string Key;     // "UpdateFile03", "CopyFile00"
  std::string Line;    // the line as UPDATE.INI gives it
  std::string Action;  // write, keep, check, skip, copy, fail, not-reached
  std::string Reason;  // why, in words
  std::string Target;  // the host path written or kept (may be empty)
  uint64_t Bytes = 0;  // bytes written for this line
};

struct PlanMessage {
  std::string Caption;
  std::string Text;
  bool ErrorIcon = false;
  bool OkCancel = false;
  std::string Answer;  // "OK" or "Cancel", as the dry run answered
  bool Notice = false;  // the UpdateMessage notice that start-up shows
};

struct PlanReport {
  std::vector<PlanItem> Items;
  std::vector<PlanMessage> Messages;  // every box the player would see
  std::string Status;   // the wizard's last status line
  bool Finishes = false;  // the completion page was reached
  int UpdaterExit = 0;
  std::string Failure;  // why the update would not finish
  uint64_t FilesWritten = 0;
  uint64_t BytesWritten = 0;
  bool HaveRequired = false;
  uint32_t RequiredDiskSpace = 0;
  bool HaveFree = false;
  uint64_t FreeBytes = 0;  // on the install folder's file system
};

// Runs the updater against the setup. false (with *error) only when the
// dry run itself cannot be staged (no scratch folder); everything the
// player would meet is in the report.
bool DryRun(const PlanSetup& setup, PlanReport* report, std::string* error);

#endif
