// A packed patch's UPDATE.INI against its own members.
#include "archive_description.h"

#include "archive/container.h"
#include "archive_file.h"
#include "code_page.h"
#include "platform/platform.h"
#include "project_checks.h"

bool CheckArchiveDescription(const std::string& file, const std::string& ini,
                             const std::vector<ArchiveMemberInfo>& members,
                             Diagnostics& diagnostics, Project* project) {
  *project = Project();
  project->IniFile = file;
  for (const ArchiveMemberInfo& info : members) {
    ProjectMember member;
    member.Name = info.Name;
    member.Size = info.Size;
    member.FileTime = info.FileTime;
    project->Members.push_back(member);
  }
  bool decoded = DecodeText(ini, file, diagnostics, &project->Ini);
  if (!decoded && project->Ini.Lines.empty()) return false;
  if (project->Ini.Encoding == TextEncoding::Utf8 ||
      project->Ini.Encoding == TextEncoding::Utf8WithMark) {
    diagnostics.Error(Where{file, 0, 0},
                      "written in UTF-8, but the updater reads it as code page 932; write "
                      "it in Shift-JIS, or build from a project folder, which converts it");
  }
  ParseProfile(project->Ini, file, diagnostics, &project->Settings);
  CheckSettings(*project, diagnostics);

  std::vector<bool> named(members.size(), false);
  int description = FindProjectMember(*project, "UPDATE.INI");
  if (description >= 0) named[(size_t)description] = true;
  for (const char* keyName : {"AgreementText", "AgreementTitle"}) {
    const ProfileKey* key = FindValue(*project, "SETUP", keyName);
    if (key == nullptr) continue;
    int index = FindProjectMember(*project, key->Value);
    if (index >= 0) {
      named[(size_t)index] = true;
      continue;
    }
    std::string name = Cp932ToDisplay(key->Value);
    diagnostics.Error(Where{file, key->Line, 0},
                      std::string(keyName) + " '" + name + "' is no member of the archive; "
                      "the updater stops at start-up with \"'" + name +
                          "' not found at UPDATE.JQ3\"");
  }

  ReadUpdateLines(project, diagnostics);
  for (ProjectLine& line : project->Lines) {
    if (line.Kind == LineKind::Exists || line.Refused || line.MemberName.empty()) continue;
    line.Member = FindProjectMember(*project, line.MemberName);
    if (line.Member >= 0) {
      named[(size_t)line.Member] = true;
      continue;
    }
    diagnostics.Error(Where{file, line.Line, 0},
                      "the archive holds no member '" + Cp932ToDisplay(line.MemberName) +
                          "'; the updater would stop with \"Can't Find File in Resource !!\"" +
                          MistypedKindHint(line));
  }
  for (const ProjectLine& line : project->Lines) {
    if (line.Kind == LineKind::Update && line.Member >= 0 &&
        project->Members[(size_t)line.Member].FileTime == 0) {
      diagnostics.Warning(Where{file, line.Line, 0}, kTimeZeroWarning);
    }
  }
  CheckUpdateTotals(*project, diagnostics);
  for (size_t i = 0; i < members.size(); i++) {
    if (named[i]) continue;
    diagnostics.Warning(Where{file, 0, 0}, "no line installs the member '" +
                                               Cp932ToDisplay(members[i].Name) + "'");
  }
  diagnostics.Flush();
  return !diagnostics.Failed();
}

bool CheckOpenArchive(const std::string& archive, Diagnostics& diagnostics, Project* project,
                      const MappedArchive* mapping) {
  std::vector<ArchiveMemberInfo> members;
  std::string ini;
  bool found = false;
  ArchiveWalk walk;
  StartArchiveWalk(&walk);
  const uint8_t* stored = nullptr;
  while (const ArchiveEntry* entry = NextArchiveMember(&walk, &stored)) {
    ArchiveMemberInfo info;
    MemberName(entry, &info.Name);
    info.Size = entry->UnpackedSize;
    info.FileTime = (uint64_t)entry->FileTimeHigh << 32 | entry->FileTimeLow;
    members.push_back(info);
    std::string problem = MemberProblem(entry, stored);
    if (mapping != nullptr && stored != nullptr) mapping->Release(stored, entry->StoredSize);
    if (!problem.empty()) {
      diagnostics.Error(Where{archive, 0, 0}, "member '" + Cp932ToDisplay(info.Name) + "': " +
                                                  problem);
    }
    // The first member of the name is the one the updater finds.
    if (found || SysCompareNoCase(info.Name.c_str(), "UPDATE.INI") != 0) continue;
    found = true;
    const uint8_t* content = nullptr;
    uint8_t* owned = nullptr;  // the description is small: restored whole
    int allocFailed = 0;
    if (!problem.empty() || !RestoreMember(entry, stored, &content, &owned, &allocFailed))
      return false;  // reported
    ini.assign((const char*)content, entry->UnpackedSize);
    if (owned != nullptr) SysFree(owned);
  }
  if (!found) {
    diagnostics.Error(Where{archive, 0, 0},
                      "no member UPDATE.INI: the updater cannot start without it");
    return false;
  }
  return CheckArchiveDescription(archive + ":UPDATE.INI", ini, members, diagnostics, project);
}
