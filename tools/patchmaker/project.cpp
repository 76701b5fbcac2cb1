// Loading a patch project: its UPDATE.INI, its files, and the members they
// give, in the archive's order.
#include "project.h"

#include <stdio.h>
#include <string.h>

#include <fstream>

#include "archive_file.h"
#include "code_page.h"
#include "file_time.h"
#include "path_rules.h"
#include "platform/platform.h"
#include "project_checks.h"

namespace fs = std::filesystem;

namespace {

const char kIniName[] = "UPDATE.INI";

// A project file's path as messages name it: under the folder as given.
std::string Display(const Project& project, const std::string& relative) {
  return (project.Folder / relative).lexically_normal().generic_string();
}

Where At(const Project& project, int line) { return Where{project.IniFile, line, 0}; }

bool MemberTime(const ProjectOptions& options, const ProjectFile& file, uint64_t* time) {
  if (options.MemberTime) {
    *time = *options.MemberTime;
    return true;
  }
  return FileTimeFromTimespec(file.Modified, time);
}


bool SameContent(const ProjectMember& member, const ProjectFile& file) {
  if (member.File == file.Path && !member.Converted) return true;
  if (member.Size != file.Size) return false;
  if (!member.Converted) return SameFileContent(member.File, file.Path);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(file.Path.string(), &bytes, &error)) return false;
  return member.Text.size() == bytes.size() &&
         memcmp(member.Text.data(), bytes.data(), bytes.size()) == 0;
}

// The one project file at the parts' path, or -1 after an error at `at`
// (`what` names the path as the author wrote it).
int FindOneFile(Project* project, const std::vector<std::string>& parts, const Where& at,
                const std::string& what, const std::string& hint, Diagnostics& diagnostics) {
  std::vector<size_t> found = project->Files.Find(parts);
  if (found.empty()) {
    std::string expected;
    for (const std::string& part : parts) {
      expected += (expected.empty() ? "" : "/") + Cp932ToDisplay(part);
    }
    diagnostics.Error(at, what + " is not in the project (looked for " +
                              Display(*project, expected) + ")" + hint);
    return -1;
  }
  if (found.size() > 1) {
    std::string names;
    for (size_t index : found) {
      ProjectFile& file = project->Files.Entries()[index];
      file.Used = true;  // named: the error says what is wrong with them
      names += (names.empty() ? "" : ", ") + Display(*project, file.Relative);
    }
    diagnostics.Error(at, what + " names " + std::to_string(found.size()) +
                              " files whose names differ only in case (" + names +
                              "); Windows cannot hold both");
    return -1;
  }
  ProjectFile& file = project->Files.Entries()[found[0]];
  // Named by the caller's line or key: whatever is wrong with it is said
  // there, not again as a file nothing installs.
  file.Used = true;
  if (file.IsFolder) {
    diagnostics.Error(at, what + " is a folder in the project (" +
                              Display(*project, file.Relative) + "), not a file");
    return -1;
  }
  if (file.Size > 0xFFFFFFFFu) {
    diagnostics.Error(at, Display(*project, file.Relative) +
                              " is 4 GiB or larger; an archive member holds less");
    return -1;
  }
  return (int)found[0];
}

// A text the updater shows (an agreement member): converted like UPDATE.INI.
void AddAgreement(Project* project, const char* keyName, const ProjectOptions& options,
                  Diagnostics& diagnostics) {
  const ProfileKey* key = FindValue(*project, "SETUP", keyName);
  if (key == nullptr) return;
  Where at = At(*project, key->Line);
  std::string name = Cp932ToDisplay(key->Value);
  if (key->Value.find('\\') != std::string::npos || key->Value.find('/') != std::string::npos) {
    diagnostics.Error(at, std::string(keyName) + " '" + name +
                              "' holds a folder, but it names an archive member, and "
                              "members have none; put the file at the project's root");
    return;
  }
  std::string stop = "; the updater stops at start-up with \"'" + name +
                     "' not found at UPDATE.JQ3\"";
  int index = FindOneFile(project, {key->Value}, at, std::string(keyName) + " '" + name + "'",
                          stop, diagnostics);
  if (index < 0) return;
  ProjectFile& file = project->Files.Entries()[(size_t)index];
  file.Used = true;
  if (FindProjectMember(*project, key->Value) >= 0) return;  // both keys, one file
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(file.Path.string(), &bytes, &error)) {
    diagnostics.Error(Where{Display(*project, file.Relative), 0, 0}, "cannot read: " + error);
    return;
  }
  ProjectText text;
  DecodeText(std::string(bytes.begin(), bytes.end()), Display(*project, file.Relative),
             diagnostics, &text);
  ProjectMember member;
  member.Name = key->Value;
  member.File = file.Path;
  member.Converted = true;
  member.Text = text.ArchiveBytes();
  member.Size = member.Text.size();
  if (!MemberTime(options, file, &member.FileTime)) {
    diagnostics.Error(Where{Display(*project, file.Relative), 0, 0},
                      "its last-write time lies before 1601, which no member time can hold");
  }
  project->Members.push_back(std::move(member));
}

// The member of an update line: its file, shared with earlier lines of the
// same member name when the bytes are the same.
void AddLineMember(Project* project, ProjectLine* line, const ProjectOptions& options,
                   Diagnostics& diagnostics) {
  if (line->Kind == LineKind::Exists || line->MemberName.empty()) return;
  Where at = At(*project, line->Line);
  // A path that leaves its base or holds '/' has been reported; no file of
  // the project can stand for it.
  if (line->Refused || line->Path.find('/') != std::string::npos) return;
  std::vector<std::string> parts;
  if (!ResolvePath(line->Path, &parts)) {
    // Taken by the updater below DataFolder, but the path alone climbs
    // above the base, where the project that mirrors it has no room.
    diagnostics.Error(at, "'" + Cp932ToDisplay(line->Path) + "' climbs above the project's "
                          "root; a line's file lies at the line's path below the root");
    return;
  }
  if (parts.empty()) return;
  int index = FindOneFile(project, parts, at, "'" + Cp932ToDisplay(line->Path) + "'",
                          MistypedKindHint(*line), diagnostics);
  if (index < 0) return;
  ProjectFile& file = project->Files.Entries()[(size_t)index];
  file.Used = true;  // named by a line: whatever is wrong is said there

  if (SysCompareNoCase(line->MemberName.c_str(), kIniName) == 0) {
    diagnostics.Error(at, "the member name UPDATE.INI belongs to the update description; "
                          "the updater cannot install a file of that name");
    return;
  }
  int existing = FindProjectMember(*project, line->MemberName);
  if (existing >= 0) {
    ProjectMember& member = project->Members[(size_t)existing];
    if (!SameContent(member, file)) {
      std::string first =
          Display(*project, fs::relative(member.File, project->Folder).generic_string());
      if (member.Converted && member.File == file.Path) {
        // The same file, once as a text the updater shows (converted to
        // code page 932 with CR LF line ends) and once installed as it is.
        diagnostics.Error(at, "the member '" + Cp932ToDisplay(line->MemberName) +
                                  "' is packed already as an agreement text, converted to "
                                  "code page 932 with CR LF line ends; the archive holds one "
                                  "member per name, so the updater would install the "
                                  "converted text, not " + first + " as it is");
        return;
      }
      diagnostics.Error(at, "the member '" + Cp932ToDisplay(line->MemberName) +
                                "' is packed already from " + first + ", whose bytes differ from " +
                                Display(*project, file.Relative) +
                                "; the archive holds one member per name, so the updater would "
                                "install " + first + " here");
      return;
    }
    line->Member = existing;
    return;
  }
  ProjectMember member;
  member.Name = line->MemberName;
  member.File = file.Path;
  member.Size = file.Size;
  if (!MemberTime(options, file, &member.FileTime)) {
    diagnostics.Error(Where{Display(*project, file.Relative), 0, 0},
                      "its last-write time lies before 1601, which no member time can hold");
  }
  project->Members.push_back(std::move(member));
  line->Member = (int)project->Members.size() - 1;
}

// Two lines that write one file, for installations that take both.
void CheckSameDestination(const Project& project, Diagnostics& diagnostics) {
  for (size_t i = 0; i < project.Lines.size(); i++) {
    const ProjectLine& later = project.Lines[i];
    if (later.Member < 0) continue;
    for (size_t k = 0; k < i; k++) {
      const ProjectLine& earlier = project.Lines[k];
      if (earlier.Member < 0) continue;
      bool sameBase = (earlier.Kind == LineKind::Data) == (later.Kind == LineKind::Data);
      bool bothTaken = earlier.InstallMode < 0 || later.InstallMode < 0 ||
                       earlier.InstallMode == later.InstallMode;
      if (!sameBase || !bothTaken) continue;
      std::vector<std::string> a = SplitPath(earlier.Path), b = SplitPath(later.Path);
      bool same = a.size() == b.size();
      for (size_t p = 0; same && p < a.size(); p++) {
        same = SysCompareNoCase(a[p].c_str(), b[p].c_str()) == 0;
      }
      if (same) {
        diagnostics.Warning(At(project, later.Line),
                            "writes the same file as " + earlier.Key + " (line " +
                                std::to_string(earlier.Line) + ")");
        break;
      }
    }
  }
}

}  // namespace

bool LoadProject(const fs::path& folder, const ProjectOptions& options,
                 Diagnostics& diagnostics, Project* project) {
  *project = Project();
  project->Folder = folder;
  project->IniFile = Display(*project, kIniName);
  std::error_code code;
  if (!fs::is_directory(folder, code)) {
    diagnostics.Error(Where{folder.string(), 0, 0},
                      fs::exists(folder, code) ? "not a folder; a project is a folder"
                                               : "no such folder");
    return false;
  }
  std::string error;
  if (!project->Files.Scan(folder, &error)) {
    diagnostics.Error(Where{folder.string(), 0, 0}, "cannot read the folder: " + error);
    return false;
  }

  std::vector<size_t> found = project->Files.Find({kIniName});
  if (found.size() != 1 || project->Files.Entries()[found[0]].IsFolder) {
    diagnostics.Error(Where{project->IniFile, 0, 0},
                      found.empty() ? "missing: a project has its update description at its root"
                                    : "not one file: the project's root holds it " +
                                          std::to_string(found.size()) +
                                          " times in different cases, or as a folder");
    return false;
  }
  ProjectFile& ini = project->Files.Entries()[found[0]];
  ini.Used = true;
  project->IniFile = Display(*project, ini.Relative);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(ini.Path.string(), &bytes, &error)) {
    diagnostics.Error(Where{project->IniFile, 0, 0}, "cannot read: " + error);
    return false;
  }
  bool decoded = DecodeText(std::string(bytes.begin(), bytes.end()), project->IniFile,
                            diagnostics, &project->Ini);
  if (!decoded && project->Ini.Lines.empty()) return false;  // not text this reads at all
  ParseProfile(project->Ini, project->IniFile, diagnostics, &project->Settings);

  ProjectMember description;
  description.Name = kIniName;
  description.File = ini.Path;
  description.Converted = true;
  description.Text = project->Ini.ArchiveBytes();
  description.Size = description.Text.size();
  if (!MemberTime(options, ini, &description.FileTime)) {
    diagnostics.Error(Where{project->IniFile, 0, 0},
                      "its last-write time lies before 1601, which no member time can hold");
  }
  project->Members.push_back(std::move(description));

  CheckSettings(*project, diagnostics);
  AddAgreement(project, "AgreementText", options, diagnostics);
  AddAgreement(project, "AgreementTitle", options, diagnostics);
  ReadUpdateLines(project, diagnostics);
  for (ProjectLine& line : project->Lines) AddLineMember(project, &line, options, diagnostics);
  for (const ProjectLine& line : project->Lines) {
    if (line.Kind == LineKind::Update && line.Member >= 0 &&
        project->Members[(size_t)line.Member].FileTime == 0) {
      diagnostics.Warning(At(*project, line.Line), kTimeZeroWarning);
    }
  }
  CheckSameDestination(*project, diagnostics);
  CheckUpdateTotals(*project, diagnostics);

  for (const ProjectFile& file : project->Files.Entries()) {
    if (!file.LinkProblem.empty())
      diagnostics.Error(Where{Display(*project, file.Relative), 0, 0}, file.LinkProblem);
  }

  // Files that only an "e" line names stand for installed files; they are
  // not packed, which deserves its own words.
  std::vector<std::string> checkedOnly(project->Files.Entries().size());
  for (const ProjectLine& line : project->Lines) {
    std::vector<std::string> parts;
    if (line.Kind != LineKind::Exists || !ResolvePath(line.Path, &parts)) continue;
    for (size_t index : project->Files.Find(parts)) {
      checkedOnly[index] = line.Key;
    }
  }
  for (size_t i = 0; i < project->Files.Entries().size(); i++) {
    const ProjectFile& file = project->Files.Entries()[i];
    if (file.Used || file.IsFolder || !file.LinkProblem.empty() ||
        file.Path.filename().string()[0] == '.')
      continue;
    std::string text = "no line installs this file; it is not packed";
    if (!checkedOnly[i].empty()) {
      text = "only the \"e\" line " + checkedOnly[i] +
             " names this file, and it checks the installed one; it is not packed";
    }
    if (!file.NameProblem.empty()) {
      text += " (no line could name it: " + file.NameProblem + ")";
    }
    diagnostics.Warning(Where{Display(*project, file.Relative), 0, 0}, text);
  }
  diagnostics.Flush();
  return !diagnostics.Failed();
}

int FindProjectMember(const Project& project, const std::string& name) {
  for (size_t i = 0; i < project.Members.size(); i++) {
    if (SysCompareNoCase(project.Members[i].Name.c_str(), name.c_str()) == 0) return (int)i;
  }
  return -1;
}

bool ReadMemberBytes(const ProjectMember& member, std::vector<uint8_t>* bytes,
                     std::string* error) {
  if (member.Converted) {
    bytes->assign(member.Text.begin(), member.Text.end());
    return true;
  }
  std::string reason;
  if (!ReadWholeFile(member.File.string(), bytes, &reason)) {
    *error = member.File.string() + ": cannot read: " + reason;
    return false;
  }
  if (bytes->size() != member.Size) {
    *error = member.File.string() + ": changed since the project was checked";
    return false;
  }
  return true;
}

bool ProjectArchiveMembers(const Project& project, bool compress, bool scramble,
                           std::vector<ArchiveWriterMember>* members, std::string* error) {
  members->clear();
  for (const ProjectMember& member : project.Members) {
    ArchiveWriterMember out;
    out.Name = member.Name;
    out.FileTime = member.FileTime;
    out.Compress = compress;
    out.Scramble = scramble;
    if (!ReadMemberBytes(member, &out.Bytes, error)) return false;
    members->push_back(std::move(out));
  }
  return true;
}
