// The dry run. The updater's code (compiled here with its code page 932
// texts, as the Windows build compiles it) runs on the simulated Windows:
// drive C: is the install folder, D: the data folder, E: onwards the discs,
// P: the folder beside the patch, T: the temporary folder. C:, D:, E: on
// and P: read the real folders and make every change in a scratch folder,
// so the run sees its own writes and the real folders stay as they are.
//
// What the run decided is observed at calls between the updater's files,
// wrapped at link time (see CMakeLists.txt): the reading of the lists (each
// "e" check's result), each member written (ExtractMember), each data file
// written back unchanged (WriteWholeFile from the run), each file put in
// place (CommitReplace), and the installed SETUP.INI's keys as start-up
// checks them (ReadInstalledSetup, ReadSetupKey, ReadSetupNumber). The reasons are then told
// from the state of the destination just before the call; nothing here
// decides what the run does.
#include "plan_run.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/startup.h"
#include "app/startup_checks.h"
#include "app/wizard.h"
#include "archive/container.h"
#include "archive/file_replace.h"
#include "code_page.h"
#include "file_time.h"
#include "platform/host/host_control.h"
#include "platform/platform.h"
#include "settings/profile.h"
#include "settings/update_ini.h"

namespace fs = std::filesystem;

// ---- What the wrapped calls saw ------------------------------------------

namespace {

struct DestinationState {
  bool Exists = false;
  bool Folder = false;
  bool HaveTime = false;
  uint64_t Time = 0;
};

struct TraceEvent {
  enum Kind { Extract, WriteBack } Type;
  int Entry = -1;  // index in UpdateList, -1 when not known
  std::string Destination;  // code page 932, as the run formed it
  DestinationState Before;
  bool NewerRule = false;
  int Result = 0;
  bool Placed = false;  // a file was put at the destination
  uint64_t MemberTime = 0;
  uint32_t MemberSize = 0;
  size_t FirstBox = 0;  // boxes shown from here on belong to the call
  size_t LastBox = 0;
};

struct Trace {
  bool On = false;
  bool ListsRead = false;
  int ListsResult = 0;
  std::vector<std::pair<std::string, int>> Checks;  // "e" path, passed
  std::vector<TraceEvent> Events;
  std::vector<std::string> Placed;  // destinations, in order
  int (*RunCheck)(const char*) = 0;
  std::string MissingSetupKey;  // the installed SETUP.INI's key last found wanting
};

Trace trace;

DestinationState StateOf(const char* path) {
  DestinationState state;
  uint32_t attributes = SystemFunctions.FileAttributesGet(path);
  if (attributes == SYS_INVALID_ATTRIBUTES) return state;
  state.Exists = true;
  state.Folder = (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (state.Folder) return state;
  SysHandle file = SystemFunctions.FileOpen(path, SYS_GENERIC_READ, SYS_FILE_SHARE_READ,
                                            SYS_OPEN_EXISTING, SYS_FILE_ATTRIBUTE_NORMAL);
  if (file == SYS_INVALID_HANDLE) return state;
  FileTime written;
  if (SysGetFileTime(file, 0, 0, &written)) {
    state.HaveTime = true;
    state.Time = (uint64_t)written.High << 32 | written.Low;
  }
  SystemFunctions.FileClose(file);
  return state;
}

int EntryOfName(const char* name) {
  const char* first = (const char*)&UpdateList.Entries[0];
  const char* end = (const char*)&UpdateList.Entries[16];
  if (name < first || name >= end) return -1;
  return (int)((name - first) / (ptrdiff_t)sizeof(UpdateEntry));
}

// Only while the installed SETUP.INI is checked, and only when the check
// fails, is the key last found wanting the reason: optional keys may be
// missing, and other reads come later.
std::string wantingKey;
bool checkingSetup = false;

int RecordingCheck(const char* path) {
  int passed = trace.RunCheck(path);
  trace.Checks.emplace_back(path ? path : "", passed);
  return passed;
}

}  // namespace

extern "C" {
int __real__Z15ReadUpdateListsjPFiPKcE(uint32_t, ExistenceCheck);
int __real__Z13ExtractMemberPKcS0_i(const char*, const char*, int);
int __real__Z14WriteWholeFilePKcPKvjPK8FileTime(const char*, const void*, uint32_t,
                                                const FileTime*);
int __real__Z13CommitReplaceP15FileReplacementPK8FileTime(FileReplacement*,
                                                          const FileTime*);

int __real__Z12ReadSetupKeyPKcPcj(const char*, char*, uint32_t);
int __real__Z15ReadSetupNumberPKcPi(const char*, int32_t*);

// The installed SETUP.INI's keys as the start-up checks read them: a key
// that is missing (or empty) ends the updater without a word, and the dry
// run names it.
int __real__Z18ReadInstalledSetupv();

int __wrap__Z12ReadSetupKeyPKcPcj(const char* key, char* buffer, uint32_t size) {
  const int found = __real__Z12ReadSetupKeyPKcPcj(key, buffer, size);
  if (checkingSetup && !found) wantingKey = key;
  return found;
}

int __wrap__Z15ReadSetupNumberPKcPi(const char* key, int32_t* value) {
  const int found = __real__Z15ReadSetupNumberPKcPi(key, value);
  if (checkingSetup && !found) wantingKey = key;
  return found;
}

int __wrap__Z18ReadInstalledSetupv() {
  wantingKey.clear();
  checkingSetup = trace.On;
  const int passed = __real__Z18ReadInstalledSetupv();
  checkingSetup = false;
  if (trace.On && !passed) trace.MissingSetupKey = wantingKey;
  return passed;
}

int __wrap__Z15ReadUpdateListsjPFiPKcE(uint32_t installMode, ExistenceCheck check) {
  if (!trace.On) return __real__Z15ReadUpdateListsjPFiPKcE(installMode, check);
  trace.Checks.clear();
  trace.Events.clear();
  trace.RunCheck = check;
  int result = __real__Z15ReadUpdateListsjPFiPKcE(installMode, RecordingCheck);
  trace.ListsRead = true;
  trace.ListsResult = result;
  return result;
}

int __wrap__Z13ExtractMemberPKcS0_i(const char* name, const char* destination,
                                    int newerRule) {
  if (!trace.On || !trace.ListsRead)
    return __real__Z13ExtractMemberPKcS0_i(name, destination, newerRule);
  TraceEvent event;
  event.Type = TraceEvent::Extract;
  event.Entry = EntryOfName(name);
  event.Destination = destination;
  event.Before = StateOf(destination);
  event.NewerRule = newerRule != 0;
  const uint8_t* stored;
  const ArchiveEntry* member = LocateMember(name, &stored);
  if (member) {
    event.MemberTime = (uint64_t)member->FileTimeHigh << 32 | member->FileTimeLow;
    event.MemberSize = member->UnpackedSize;
  }
  size_t placed = trace.Placed.size();
  event.FirstBox = (size_t)HostMessageBoxCount();
  event.Result = __real__Z13ExtractMemberPKcS0_i(name, destination, newerRule);
  event.LastBox = (size_t)HostMessageBoxCount();
  event.Placed = trace.Placed.size() > placed;
  trace.Events.push_back(event);
  return event.Result;
}

int __wrap__Z14WriteWholeFilePKcPKvjPK8FileTime(const char* path, const void* bytes,
                                                uint32_t length, const FileTime* time) {
  if (!trace.On || !trace.ListsRead)
    return __real__Z14WriteWholeFilePKcPKvjPK8FileTime(path, bytes, length, time);
  TraceEvent event;
  event.Type = TraceEvent::WriteBack;
  event.Destination = path;
  event.Before = StateOf(path);
  event.MemberSize = length;
  event.Result = __real__Z14WriteWholeFilePKcPKvjPK8FileTime(path, bytes, length, time);
  trace.Events.push_back(event);
  return event.Result;
}

int __wrap__Z13CommitReplaceP15FileReplacementPK8FileTime(FileReplacement* replacement,
                                                          const FileTime* time) {
  int result = __real__Z13CommitReplaceP15FileReplacementPK8FileTime(replacement, time);
  if (trace.On && result) trace.Placed.push_back(replacement->Destination);
  return result;
}
}

// ---- Staging ---------------------------------------------------------------

namespace {

std::string Utf8(const std::string& cp932) { return Cp932ToDisplay(cp932); }

struct Stage {
  std::string Root;
  std::string IniPath = "T:\\PLAN-UPDATE.INI";
  std::vector<std::pair<char, std::string>> Drives;  // letter, real folder
};

// The real folder a run path names ("C:\data\a.dat" -> GAME/data/a.dat).
std::string HostFolderPath(const Stage& stage, const std::string& cp932) {
  if (cp932.size() >= 2 && cp932[1] == ':') {
    for (const auto& drive : stage.Drives) {
      if ((cp932[0] & ~0x20) != drive.first) continue;
      std::string rest = Utf8(cp932.substr(2));
      for (char& c : rest)
        if (c == '\\') c = '/';
      while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
      return (fs::path(drive.second) / rest).string();
    }
  }
  return Utf8(cp932);
}

// The time to the second, and to the 100 ns where it has a fraction: two
// times in one second must not read as equal.
std::string Stamp(uint64_t time) {
  char text[64];
  FormatFileTime(time, text, sizeof text);
  std::string stamp = text;
  if (time % 10000000u != 0 && !stamp.empty() && stamp.back() == 'Z') {
    char fraction[16];
    snprintf(fraction, sizeof fraction, ".%07u", (unsigned)(time % 10000000u));
    stamp.insert(stamp.size() - 1, fraction);
  }
  return stamp;
}

bool MakeFolder(const std::string& path, std::string* error) {
  std::error_code failure;
  fs::create_directories(path, failure);
  if (failure) *error = path + ": " + failure.message();
  return !failure;
}

// The patch's UPDATE.INI as the run will see it, for the report's own
// reading of the lines; empty when the archive has none.
std::string UpdateIniBytes(const MappedArchive& archive) {
  std::string bytes;
  if (archive.Size() == 0 ||
      OpenArchiveImage(archive.Bytes(), (uint32_t)archive.Size()) != Opened)
    return bytes;
  const uint8_t* stored;
  const ArchiveEntry* entry = LocateMember("UPDATE.INI", &stored);
  const uint8_t* content;
  uint8_t* owned;
  int allocFailed;
  if (entry && stored && RestoreMember(entry, stored, &content, &owned, &allocFailed)) {
    bytes.assign((const char*)content, entry->UnpackedSize);
    if (owned) SysFree(owned);
  }
  CloseArchive();
  return bytes;
}

std::string ReadKey(const Stage& stage, const char* section, const char* key,
                    uint32_t size = 1024) {
  std::vector<char> buffer(size);
  SysGetProfileString(section, key, "", buffer.data(), size, stage.IniPath.c_str());
  return buffer.data();
}

// The wizard's user: agrees to the licence, presses Next while it can, and
// stops (closes the wizard) where the player would have to decide.
SysWindow wizard = 0;
std::string lastStatus;  // the status line before each press
int PressThrough(SysWindow dialog, int step) {
  wizard = dialog;
  const char* status = HostControlText(dialog, ID_STATUS);
  lastStatus = status ? status : "";
  if (step > 50) return 0;
  if (HostControlVisible(dialog, ID_AGREE) && HostControlEnabled(dialog, ID_AGREE) &&
      !HostControlChecked(dialog, ID_AGREE))
    HostClick(dialog, ID_AGREE);
  return HostClick(dialog, ID_NEXT) ? 1 : 0;
}

void CollectMessages(PlanReport* report, const std::string& notice) {
  for (int i = 0; i < HostMessageBoxCount(); i++) {
    const HostMessageBoxRecord* box = HostMessageBox(i);
    PlanMessage message;
    message.Notice = !notice.empty() && notice == box->Text;
    message.Caption = Utf8(box->Caption);
    message.Text = Utf8(box->Text);
    for (char& c : message.Text)
      if (c == '\r') c = '\n';
    message.ErrorIcon = (box->Style & SYS_MB_ICONERROR) != 0;
    message.OkCancel = (box->Style & 0xF) == SYS_MB_OKCANCEL;
    message.Answer = box->Answer == SYS_IDOK ? "OK" : "Cancel";
    report->Messages.push_back(message);
  }
}

std::string BoxTexts(const PlanReport& report, size_t first, size_t last) {
  std::string texts;
  for (size_t i = first; i < last && i < report.Messages.size(); i++) {
    if (!texts.empty()) texts += ", then ";
    texts += "\"" + report.Messages[i].Text + "\"";
  }
  return texts;
}

std::string Times(const DestinationState& before, uint64_t memberTime) {
  return "installed " + Stamp(before.Time) + ", patch " + Stamp(memberTime);
}

// The decision for one written or kept member.
void DescribeExtract(const Stage& stage, const TraceEvent& event,
                     const PlanReport& report, PlanItem* item) {
  item->Target = HostFolderPath(stage, event.Destination);
  if (event.Result == 0) {
    item->Action = "fail";
    if (event.Before.Folder)
      item->Reason = "a folder stands at the destination";
    else
      item->Reason = "the member cannot be written";
    std::string boxes = BoxTexts(report, event.FirstBox, event.LastBox);
    if (!boxes.empty()) item->Reason += ": " + boxes;
    return;
  }
  if (!event.Placed) {
    item->Action = "keep";
    item->Reason = "the installed file is newer (" + Times(event.Before, event.MemberTime) + ")";
    return;
  }
  item->Action = "write";
  item->Bytes = event.MemberSize;
  if (!event.Before.Exists) {
    item->Reason = "new file";
  } else if (!event.Before.HaveTime) {
    item->Reason = "replaces the installed file (its time cannot be read)";
  } else if (event.Before.Time < event.MemberTime) {
    item->Reason = "replaces an older file (" + Times(event.Before, event.MemberTime) + ")";
  } else if (event.Before.Time == event.MemberTime) {
    item->Reason = "replaces a file of the same time (" + Stamp(event.MemberTime) + ")";
  } else {
    item->Reason = "replaces a NEWER file (" + Times(event.Before, event.MemberTime) +
                   "): this line always writes";
  }
}

bool EndsWithPath(const std::string& destination, const char* path) {
  size_t length = strlen(path);
  return destination.size() >= length &&
         SysCompareNoCase(destination.c_str() + destination.size() - length, path) == 0;
}

void DescribeUpdateLines(const Stage& stage, const PlanSetup& setup,
                         PlanReport* report) {
  bool overwriteOnly = ConvertDecimal(ReadKey(stage, "UPDATE", "OverwriteOnly", 260).c_str()) != 0;
  size_t checkIndex = 0, eventIndex = 0;
  int entryIndex = 0;
  bool failedBefore = false;  // an earlier line ended the run
  for (int n = 0; n < 16; n++) {
    char key[32];
    snprintf(key, sizeof key, "UpdateFile%02d", n);
    std::string value = ReadKey(stage, "UPDATE", key);
    if (value.empty()) break;
    PlanItem item;
    item.Key = key;
    item.Line = Utf8(value);
    UpdateEntry entry;
    int taken = 0;
    static bool isCheck;
    isCheck = false;
    ParseUpdateLine(value.c_str(), setup.InstMode,
                    [](const char*) { isCheck = true; return 1; }, &entry, &taken);
    if (isCheck) {
      item.Action = "check";
      if (!trace.ListsRead || checkIndex >= trace.Checks.size()) {
        item.Action = "not-reached";
        item.Reason = trace.ListsRead ? "reading stopped at a failed check"
                                      : "the run ended before the lines were read";
      } else {
        const auto& check = trace.Checks[checkIndex++];
        item.Target = HostFolderPath(stage, "C:\\" + check.first);
        item.Reason = check.second ? "passes: the installed game has this file"
                                   : "FAILS: the installed game has no such file "
                                     "(another version); the update stops before "
                                     "writing anything";
        if (!check.second) item.Action = "fail";
      }
      report->Items.push_back(item);
      continue;
    }
    if (!taken) {
      item.Action = "skip";
      item.Reason = "for install mode " + item.Line.substr(0, 1) +
                    "; the installed game has mode " + std::to_string(setup.InstMode);
      report->Items.push_back(item);
      continue;
    }
    int index = entryIndex++;
    if (!trace.ListsRead || trace.ListsResult == 0 || failedBefore) {
      item.Action = "not-reached";
      item.Reason = "the run ended before this line";
      report->Items.push_back(item);
      continue;
    }
    // The events of this entry: its member written or kept, or its data
    // file written back.
    const TraceEvent* event = 0;
    if (eventIndex < trace.Events.size()) {
      const TraceEvent& next = trace.Events[eventIndex];
      bool mine = next.Entry >= 0 ? next.Entry == index
                                  : EndsWithPath(next.Destination, entry.Path);
      if (next.Type == TraceEvent::WriteBack)
        mine = entry.Kind == Data && EndsWithPath(next.Destination, entry.Path);
      if (mine) event = &trace.Events[eventIndex++];
    }
    if (event && event->Type == TraceEvent::WriteBack) {
      item.Action = "keep";
      item.Target = HostFolderPath(stage, event->Destination);
      item.Reason = "existing data file: its content stays, rewritten as it is, so "
                    "its last-write time becomes the time of the update";
    } else if (event) {
      DescribeExtract(stage, *event, *report, &item);
      if (item.Action == "fail") failedBefore = true;
    } else if (overwriteOnly || entry.Kind == Overwrite) {
      item.Action = "keep";
      item.Reason = std::string("nothing to overwrite (") +
                    (overwriteOnly ? "OverwriteOnly" : "an \"o\" line") +
                    "): no file at " + Utf8(entry.Path) + ", or a folder";
    } else if (report->Finishes) {
      item.Action = "keep";
      item.Reason = "passed over";
    } else {
      item.Action = "fail";
      item.Reason = "the destination cannot be formed (too long, or outside its folder)";
      failedBefore = true;
    }
    report->Items.push_back(item);
  }
}

void DescribeCopyLines(const Stage& stage, const PlanSetup& setup, PlanReport* report) {
  int attempted = HostShellCopyCount();
  int copyIndex = 0;
  bool promptCancelled = false;
  for (const PlanMessage& message : report->Messages)
    if (message.OkCancel && message.Answer == "Cancel") promptCancelled = true;
  bool writesDone = report->Finishes;
  if (!writesDone) {
    // The copies run after every member was written.
    writesDone = trace.ListsRead && trace.ListsResult != 0;
    for (const PlanItem& item : report->Items)
      if (item.Action == "fail" || item.Action == "not-reached") writesDone = false;
  }
  for (int n = 0; n < 16; n++) {
    char key[32];
    snprintf(key, sizeof key, "CopyFile%02d", n);
    std::string value = ReadKey(stage, "UPDATE", key, 1024);  // as the updater reads it
    if (value.empty()) break;
    PlanItem item;
    item.Key = key;
    item.Line = Utf8(value);
    CopyEntry entry;
    if (!ParseCopyLine(value.c_str(), setup.InstMode, &entry)) {
      item.Action = "skip";
      item.Reason = "not for install mode " + std::to_string(setup.InstMode);
      report->Items.push_back(item);
      continue;
    }
    int index = copyIndex++;
    std::string from = entry.DiskNumber >= 1 && entry.DiskNumber <= 9
                           ? "disc " + std::to_string(entry.DiskNumber)
                           : std::string("the folder beside the updater");
    if (index < attempted) {
      const HostShellCopyRecord* copy = HostShellCopy(index);
      std::string source = HostFolderPath(stage, copy->Source);
      item.Target = HostFolderPath(stage, copy->Destination);
      if (copy->Aborted) {
        item.Action = "fail";
        item.Reason = "the copy from " + from + " was cancelled: " + source;
      } else if (copy->Result != 0) {
        item.Action = "fail";
        item.Reason = "the copy from " + from + " fails (no such file or folder there, or "
                      "it cannot be written): " + source;
      } else {
        item.Action = "copy";
        item.Reason = "from " + from + ": " + source;
      }
    } else if (index == attempted && writesDone && !report->Finishes &&
               (attempted == 0 || (HostShellCopy(attempted - 1)->Result == 0 &&
                                   !HostShellCopy(attempted - 1)->Aborted))) {
      // The line the run stopped at before its copy began.
      item.Action = "fail";
      item.Reason = promptCancelled
                        ? "no CD-ROM drive holds " + from + " (give it with --disc); "
                          "the player is asked to insert it"
                        : entry.PathTooLong
                              ? "the copy cannot be made: its path is longer than the "
                                "updater's copy lines hold (259 bytes)"
                              : "the copy cannot be made: its path would leave its folder, "
                                "or names the folder itself";
    } else {
      item.Action = "not-reached";
      item.Reason = "the run ended before this line";
    }
    report->Items.push_back(item);
  }
}

void CountChanges(const std::string& folder, PlanReport* report) {
  std::error_code failure;
  fs::recursive_directory_iterator it(folder, failure), end;
  for (; !failure && it != end; it.increment(failure)) {
    struct stat info;
    if (lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    report->FilesWritten++;
    report->BytesWritten += (uint64_t)info.st_size;
  }
}

}  // namespace

bool DryRun(const PlanSetup& setup, PlanReport* report, std::string* error) {
  std::string pattern = (fs::temp_directory_path() / "patchmaker-plan-XXXXXX").string();
  if (mkdtemp(&pattern[0]) == 0) {
    *error = "cannot make a scratch folder: " + std::string(strerror(errno));
    return false;
  }
  Stage stage;
  stage.Root = pattern;
  std::string changeGame = stage.Root + "/C", changeData = stage.Root + "/D";
  std::string changePatch = stage.Root + "/P", temp = stage.Root + "/T";
  bool made = MakeFolder(changeGame, error) && MakeFolder(changeData, error) &&
              MakeFolder(changePatch, error) && MakeFolder(temp, error);

  HostReset();
  ResetProcessState();
  HostSetUtf8FileNames(1);
  if (made) {
    HostMapDriveOverlay('C', setup.Game.c_str(), changeGame.c_str());
    stage.Drives.emplace_back('C', setup.Game);
    if (!setup.Data.empty()) {
      HostMapDriveOverlay('D', setup.Data.c_str(), changeData.c_str());
      stage.Drives.emplace_back('D', setup.Data);
    }
    HostMapDriveOverlay('P', setup.PatchFolder.c_str(), changePatch.c_str());
    stage.Drives.emplace_back('P', setup.PatchFolder);
    HostSetProgramFolder("P:\\");
    HostMapDrive('T', temp.c_str());
    HostSetTempPath("T:\\");
    char letter = 'E';
    for (const auto& disc : setup.Discs) {
      std::string change = stage.Root + "/" + letter;
      if (!MakeFolder(change, error)) {
        made = false;
        break;
      }
      HostMapDriveOverlay(letter, disc.second.c_str(), change.c_str());
      HostSetDriveType(letter, SYS_DRIVE_CDROM);
      stage.Drives.emplace_back(letter, disc.second);
      letter++;
    }
  }
  if (made) {
    struct statvfs space;
    if (setup.HaveFree) {
      report->HaveFree = true;
      report->FreeBytes = setup.Free;
      HostSetFreeSpace('C', report->FreeBytes);
    } else if (statvfs(setup.Game.c_str(), &space) == 0) {
      report->HaveFree = true;
      report->FreeBytes = (uint64_t)space.f_bavail * space.f_frsize;
      HostSetFreeSpace('C', report->FreeBytes);
    }
    if (!setup.Data.empty() && statvfs(setup.Data.c_str(), &space) == 0)
      HostSetFreeSpace('D', (uint64_t)space.f_bavail * space.f_frsize);

    // The registry key the run will open: the patch's own two names.
    std::ofstream(temp + "/PLAN-UPDATE.INI", std::ios::binary) << UpdateIniBytes(setup.Archive);
    std::string keyPath = "Software\\" + ReadKey(stage, "SETUP", "CompanyName", 260) +
                          "\\" + ReadKey(stage, "SETUP", "GameDir", 260);
    HostRegistrySetString(keyPath.c_str(), "InstPath", "C:\\");
    if (!setup.Data.empty()) HostRegistrySetString(keyPath.c_str(), "DataPath", "D:\\");
    HostRegistrySetDword(keyPath.c_str(), "InstMode", setup.InstMode);
    std::string required = ReadKey(stage, "UPDATE", "RequiredDiskSpace", 260);
    if (!required.empty() && ConvertDecimal(required.c_str()) != 0) {
      report->HaveRequired = true;
      report->RequiredDiskSpace = (uint32_t)ConvertDecimal(required.c_str());
    }

    HostSetArchiveImage(setup.Archive.Bytes(), (uint32_t)setup.Archive.Size());
    HostSetDialogDriver(PressThrough);
    wizard = 0;
    lastStatus.clear();
    trace = Trace();
    trace.On = true;
    report->UpdaterExit = UpdaterMain((SysModule)&stage);
    trace.On = false;
    report->Finishes = report->UpdaterExit == 1;

    // The notice of UpdateMessage, as start-up shows it.
    std::string notice;
    {
      const std::string value = ReadKey(stage, "SETUP", "UpdateMessage", 1024);
      if (!value.empty()) {
        std::vector<char> converted(TEXT_SIZE);
        ConvertLineBreaks(value.c_str(), converted.data());
        notice = converted.data();
      }
    }
    CollectMessages(report, notice);
    report->Status = Utf8(lastStatus);
    for (char& c : report->Status)
      if (c == '\r') c = '\n';
    DescribeUpdateLines(stage, setup, report);
    DescribeCopyLines(stage, setup, report);
    CountChanges(changeGame, report);
    CountChanges(changeData, report);

    if (!report->Finishes) {
      if (wizard && !report->Status.empty() && HostControlEnabled(wizard, ID_BACK) &&
          !HostControlEnabled(wizard, ID_NEXT))
        report->Failure = "the wizard stops on the page: \"" + report->Status +
                          "\" (the player can only go back or cancel)";
      else if (!wizard)
        report->Failure = "the updater ends before its wizard";
      else
        report->Failure = "the update is interrupted";
      // What the player was told, but for the notice shown on every run.
      bool told = false;
      for (const PlanMessage& message : report->Messages) {
        if (message.Notice) continue;
        report->Failure += "; \"" + message.Text + "\"";
        told = true;
      }
      if (!wizard && !told && !trace.MissingSetupKey.empty())
        report->Failure += ", without a word: the installed SETUP.INI has no " +
                           trace.MissingSetupKey + " (or it is empty)";
    }
  }
  HostReset();
  ResetProcessState();
  std::error_code failure;
  fs::remove_all(stage.Root, failure);
  return made;
}
