// The rules of [SETUP], of the file's sections and keys, and of the totals
// of an update.
#include "project_checks.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <map>

#include "code_page.h"
#include "path_rules.h"
#include "platform/platform.h"
#include "settings/profile.h"

namespace {

// How the updater uses a key's value, which decides what a value cut by
// its buffer does: a cut name or number means something else (an error),
// a cut message is only shorter (a warning).
enum class Use { Name, Number, Message };

struct KnownKey {
  const char* Section;
  const char* Name;
  unsigned Buffer;  // bytes, the NUL included
  bool Required;
  Use Kind;
};

// Every key the updater reads, with the buffer it reads it into. The
// numbered list keys of [UPDATE] are handled by ReadUpdateLines.
const KnownKey kKnownKeys[] = {
    {"SETUP", "CompanyName", 260, true, Use::Name},
    {"SETUP", "GameTitle", 260, true, Use::Name},
    {"SETUP", "GameClass", 260, true, Use::Name},
    {"SETUP", "GameDir", 260, true, Use::Name},
    {"SETUP", "GameTitleA", 260, false, Use::Name},
    {"SETUP", "UpdaterVersion", 260, false, Use::Message},
    {"SETUP", "UpdaterTitle", 260, false, Use::Message},
    {"SETUP", "DataFolder", 260, false, Use::Name},
    {"SETUP", "UpdateMessage", 1024, false, Use::Message},
    {"SETUP", "ExistErrorMessage", 1024, false, Use::Message},
    {"SETUP", "ModeTextUpdateOrInstall", 260, false, Use::Number},
    {"SETUP", "AgreementText", 260, false, Use::Name},
    {"SETUP", "AgreementTitle", 260, false, Use::Name},
    {"UPDATE", "RequiredDiskSpace", 260, false, Use::Number},
    {"UPDATE", "OverwriteOnly", 260, false, Use::Number},
};

Where At(const Project& project, int line) { return Where{project.IniFile, line, 0}; }

bool IsListKey(const std::string& name) {
  return (name.size() > 10 && strncasecmp(name.c_str(), "UpdateFile", 10) == 0) ||
         (name.size() > 8 && strncasecmp(name.c_str(), "CopyFile", 8) == 0);
}

// Edit distance without regard to case, for "did you mean".
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t above = row[j];
      bool same = tolower((unsigned char)a[i - 1]) == tolower((unsigned char)b[j - 1]);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

void CheckUnknownKey(const Project& project, const ProfileKey& key,
                     const std::string& section, Diagnostics& diagnostics) {
  std::string name = Cp932ToDisplay(key.Name);
  for (const KnownKey& known : kKnownKeys) {
    if (SysCompareNoCase(known.Name, key.Name.c_str()) == 0) {
      diagnostics.Warning(At(project, key.Line),
                          name + " belongs in [" + known.Section + "]; the updater never "
                          "reads it in [" + section + "]");
      return;
    }
  }
  std::string text = "unknown key " + name + " in [" + section + "]; the updater never reads it";
  const KnownKey* nearest = nullptr;
  size_t best = 3;
  for (const KnownKey& known : kKnownKeys) {
    if (SysCompareNoCase(known.Section, section.c_str()) != 0) continue;
    // The distance is at least the difference of the lengths: a long
    // name (a line of garbage taken for a key) is compared with nothing.
    const size_t knownLength = strlen(known.Name);
    const size_t gap = key.Name.size() > knownLength ? key.Name.size() - knownLength
                                                    : knownLength - key.Name.size();
    if (gap >= best) continue;
    size_t distance = Distance(key.Name, known.Name);
    if (distance < best) {
      best = distance;
      nearest = &known;
    }
  }
  if (nearest != nullptr) text += std::string(" (did you mean ") + nearest->Name + "?)";
  diagnostics.Warning(At(project, key.Line), text);
}

}  // namespace

unsigned KeyBuffer(const char* section, const char* key) {
  for (const KnownKey& known : kKnownKeys) {
    if (SysCompareNoCase(known.Section, section) == 0 && SysCompareNoCase(known.Name, key) == 0)
      return known.Buffer;
  }
  return 0;
}

const ProfileKey* FindValue(const Project& project, const char* section,
                            const char* key) {
  const ProfileKey* found = project.Settings.Find(section, key);
  if (found == nullptr || found->Value.empty()) return nullptr;
  return found;
}

namespace {

// Why a number of the settings is not plainly one: the updater reads the
// digits after blanks and a sign up to the first other character (see
// ConvertDecimal). Empty when the text is a plain decimal number.
std::string NumberProblem(const std::string& text) {
  size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) p++;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) p++;
  size_t digits = p;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') p++;
  if (p == digits) return "no number; the updater reads it as 0";
  if (p != text.size()) {
    return "the updater reads only '" + Cp932ToDisplay(text.substr(0, p)) +
           "' of it, as " + std::to_string(ConvertDecimal(text.c_str()));
  }
  return std::string();
}

}  // namespace

std::string MistypedKindHint(const ProjectLine& line) {
  if (line.Kind != LineKind::Plain || line.Path.empty() ||
      SysCharNext(line.Path.c_str())[0] != 0)
    return std::string();
  return "; a one-letter path is usually a mistyped kind letter (the kinds are d, u, o and e)";
}

const char kTimeZeroWarning[] =
    "the member's time is 0, so every installed file is newer and the \"u\" rule never "
    "writes it";

bool ValueFits(const Project& project, const ProfileKey& key, unsigned buffer, bool shownOnly,
               Diagnostics& diagnostics) {
  size_t limit = buffer - 1;
  if (key.Value.size() <= limit) return true;
  std::string text = Cp932ToDisplay(key.Name) + " is " + std::to_string(key.Value.size()) +
                     " bytes long in code page 932; the updater reads at most " +
                     std::to_string(limit) + " and cuts the rest";
  if (shownOnly) {
    diagnostics.Warning(At(project, key.Line), text);
  } else {
    diagnostics.Error(At(project, key.Line), text);
  }
  return false;
}

void CheckSettings(const Project& project, Diagnostics& diagnostics) {
  // Sections and keys the updater never looks at.
  for (const ProfileSection& section : project.Settings.Sections) {
    if (section.First && SysCompareNoCase(section.Name.c_str(), "SETUP") != 0 &&
        SysCompareNoCase(section.Name.c_str(), "UPDATE") != 0) {
      diagnostics.Warning(At(project, section.Line),
                          "unknown section [" + Cp932ToDisplay(section.Name) +
                              "]; the updater reads only [SETUP] and [UPDATE]");
    }
  }
  for (const ProfileKey& key : project.Settings.Keys) {
    if (!key.Read) continue;
    const std::string& section = project.Settings.Sections[key.Section].Name;
    bool setup = SysCompareNoCase(section.c_str(), "SETUP") == 0;
    bool update = SysCompareNoCase(section.c_str(), "UPDATE") == 0;
    if (!setup && !update) continue;  // the section is warned about
    if (update && IsListKey(key.Name)) continue;  // ReadUpdateLines
    bool known = false;
    for (const KnownKey& entry : kKnownKeys) {
      known = known || (SysCompareNoCase(entry.Section, section.c_str()) == 0 &&
                        SysCompareNoCase(entry.Name, key.Name.c_str()) == 0);
    }
    if (known) continue;
    if (setup && IsListKey(key.Name)) {
      diagnostics.Warning(At(project, key.Line),
                          Cp932ToDisplay(key.Name) + " belongs in [UPDATE]; the updater "
                          "never reads it in [SETUP]");
      continue;
    }
    CheckUnknownKey(project, key, setup ? "SETUP" : "UPDATE", diagnostics);
  }

  // The known keys: present where required, within their buffers, numbers.
  for (const KnownKey& known : kKnownKeys) {
    const ProfileKey* key = project.Settings.Find(known.Section, known.Name);
    if (known.Required && (key == nullptr || key->Value.empty())) {
      std::string stop = std::string("; the updater stops at start-up with \"") +
                         known.Section + " : " + known.Name + " キーが存在しません\"";
      if (key == nullptr) {
        diagnostics.Error(Where{project.IniFile, 0, 0},
                          std::string("[") + known.Section + "] has no " + known.Name + stop);
      } else {
        diagnostics.Error(At(project, key->Line),
                          std::string(known.Name) + " is empty" + stop);
      }
      continue;
    }
    if (key == nullptr || key->Value.empty()) continue;
    ValueFits(project, *key, known.Buffer, known.Kind == Use::Message, diagnostics);
    if (known.Kind == Use::Number) {
      std::string problem = NumberProblem(key->Value);
      if (!problem.empty()) {
        diagnostics.Warning(At(project, key->Line),
                            std::string(known.Name) + " '" + Cp932ToDisplay(key->Value) +
                                "': " + problem);
      }
    }
  }

  // DataFolder is joined under the base folder of every installed file.
  if (const ProfileKey* folder = FindValue(project, "SETUP", "DataFolder")) {
    std::string leaves = PathLeavesBase(folder->Value);
    if (!leaves.empty()) {
      diagnostics.Error(At(project, folder->Line),
                        "DataFolder leaves the install folder: " + leaves);
    } else if (SplitPath(folder->Value).size() > 1) {
      diagnostics.Warning(At(project, folder->Line),
                          "DataFolder '" + Cp932ToDisplay(folder->Value) +
                              "' has more than one level; the updater creates only "
                              "the last, so the others must exist already");
    }
  }
}

void CheckUpdateTotals(const Project& project, Diagnostics& diagnostics) {
  // No line that installs or copies anything: the run has nothing to do.
  size_t installing = 0;
  for (const ProjectLine& line : project.Lines) {
    if (line.Kind != LineKind::Exists) installing++;
  }
  if (installing == 0 && project.CopyLines.empty()) {
    diagnostics.Error(Where{project.IniFile, 0, 0},
                      "no line installs or copies anything; the updater would stop "
                      "with \"No 'UpdateFileXX' and 'CopyFileXX'\"");
  }

  // The bytes the run writes, for the installation that takes the most
  // lines: lines without an install mode count for every installation.
  std::map<int, uint64_t> byMode;
  uint64_t everyMode = 0;
  for (const ProjectLine& line : project.Lines) {
    if (line.Member < 0) continue;
    uint64_t size = project.Members[(size_t)line.Member].Size;
    if (line.InstallMode < 0) {
      everyMode += size;
    } else {
      byMode[line.InstallMode] += size;
    }
  }
  uint64_t written = everyMode;
  for (const auto& mode : byMode) written = std::max(written, everyMode + mode.second);

  if (const ProfileKey* space = FindValue(project, "UPDATE", "RequiredDiskSpace")) {
    int32_t number = ConvertDecimal(space->Value.c_str());
    uint32_t required = (uint32_t)number;
    if (number < 0) {
      diagnostics.Warning(At(project, space->Line),
                          "RequiredDiskSpace is negative; the updater takes it as " +
                              std::to_string(required) + " bytes");
    } else if (number != 0 && required < written) {
      diagnostics.Warning(At(project, space->Line),
                          "RequiredDiskSpace " + std::to_string(required) +
                              " is smaller than the " + std::to_string(written) +
                              " bytes the update writes");
    }
  }

  if (const ProfileKey* only = FindValue(project, "UPDATE", "OverwriteOnly")) {
    if (ConvertDecimal(only->Value.c_str()) != 0) {
      int others = 0;
      for (const ProjectLine& line : project.Lines) {
        if (line.Kind != LineKind::Overwrite && line.Kind != LineKind::Exists) others++;
      }
      if (others != 0) {
        diagnostics.Warning(At(project, only->Line),
                            "OverwriteOnly applies to every line: " + std::to_string(others) +
                                " line(s) of another kind than \"o\" also write only over "
                                "files that exist already");
      }
    }
  }
}
