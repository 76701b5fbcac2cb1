// The update and copy lines of [UPDATE], read as the updater reads them
// (ReadUpdateLists): UpdateFile00 to UpdateFile15 and CopyFile00 to
// CopyFile15, each list ending at its first missing or empty key.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "code_page.h"
#include "path_rules.h"
#include "platform/platform.h"
#include "project_checks.h"
#include "settings/profile.h"
#include "settings/update_ini.h"

namespace {

enum { ListCapacity = 16, FieldSize = 260 };

struct ListFamily {
  const char* Prefix;  // "UpdateFile"
  unsigned Buffer;     // the buffer the updater reads a line into
};

const ListFamily kUpdateLines = {"UpdateFile", 1024};
const ListFamily kCopyLines = {"CopyFile", 1024};

Where At(const Project& project, int line) { return Where{project.IniFile, line, 0}; }

std::string Show(const std::string& cp932) { return Cp932ToDisplay(cp932); }

std::string KeyName(const ListFamily& family, int number) {
  char name[32];
  snprintf(name, sizeof name, "%s%02d", family.Prefix, number);
  return name;
}

// The keys of the family that the updater never reads, however the list
// runs: a number not written with two digits, or one beyond 15.
void CheckNumbering(const Project& project, const ListFamily& family,
                    Diagnostics& diagnostics) {
  size_t prefix = strlen(family.Prefix);
  for (const ProfileKey& key : project.Settings.Keys) {
    if (!key.Read || key.Name.size() <= prefix ||
        strncasecmp(key.Name.c_str(), family.Prefix, prefix) != 0)
      continue;
    if (SysCompareNoCase(project.Settings.Sections[key.Section].Name.c_str(), "UPDATE") != 0)
      continue;
    std::string digits = key.Name.substr(prefix);
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
      diagnostics.Warning(At(project, key.Line),
                          "unknown key " + Show(key.Name) +
                              " in [UPDATE]; the updater never reads it");
      continue;
    }
    std::string range = std::string("the updater reads ") + family.Prefix + "00 to " +
                        family.Prefix + "15 only";
    if (digits.size() != 2) {
      diagnostics.Error(At(project, key.Line),
                        Show(key.Name) + " is never read: " + range +
                            ", always with two digits");
    } else if (atoi(digits.c_str()) >= ListCapacity) {
      diagnostics.Error(At(project, key.Line),
                        Show(key.Name) + " is never read: " + range +
                            " (at most 16 lines)");
    }
  }
}

// How many keys of the family the updater reads: up to the first one
// missing or empty. The keys after a gap are errors.
int ListLength(const Project& project, const ListFamily& family, Diagnostics& diagnostics) {
  int length = 0;
  while (length < ListCapacity &&
         FindValue(project, "UPDATE", KeyName(family, length).c_str()) != nullptr)
    length++;
  for (int n = length + 1; n < ListCapacity; n++) {
    const ProfileKey* key = project.Settings.Find("UPDATE", KeyName(family, n).c_str());
    if (key == nullptr) continue;
    const ProfileKey* gap = project.Settings.Find("UPDATE", KeyName(family, length).c_str());
    diagnostics.Error(At(project, key->Line),
                      Show(key->Name) + " is never read: the updater stops at the first "
                      "missing number, and " + KeyName(family, length) +
                          (gap == nullptr ? " is missing"
                                          : " is empty (line " + std::to_string(gap->Line) + ")"));
  }
  return length;
}

// One field of a line as NextListField gives it, and what it dropped.
struct Field {
  std::string Text;
  char Prefix = 0;       // the character of a dropped "X:" prefix
  size_t RawLength = 0;  // length before the buffer refused it
  bool TooLong = false;
};

// The fields of the value, as many as NextListField gives (more than the
// updater looks at, to tell what it ignores).
std::vector<Field> SplitFields(const std::string& value, bool* emptyFieldEnds) {
  std::vector<Field> fields;
  const char* cursor = value.c_str();
  *emptyFieldEnds = false;
  while (fields.size() < 8) {
    const char* start = cursor;
    while (*start == ' ' || *start == '\t') start++;
    char text[FieldSize];
    if (NextListField(text, &cursor)) {
      Field field;
      field.Text = text;
      if (start[0] != 0 && start[1] == ':') field.Prefix = start[0];
      fields.push_back(field);
      continue;
    }
    char c = *cursor;
    if (c == ',') {
      // An empty field ends the line; say so when text follows it.
      const char* rest = cursor + 1;
      while (*rest == ' ' || *rest == '\t' || *rest == ',') rest++;
      *emptyFieldEnds = *rest != 0;
    } else if (c != 0 && c != '\n' && c != '\r') {
      Field field;
      field.TooLong = true;
      size_t length = strcspn(cursor, ",\r\n");
      field.RawLength = length;
      fields.push_back(field);
    }
    break;
  }
  return fields;
}

// The path the updater captures from an "e" line (ParseUpdateLine hands it
// to the existence check; null when it did not fit).
const char* capturedPath = nullptr;
bool pathCaptured = false;
int CapturePath(const char* path) {
  pathCaptured = true;
  capturedPath = path;
  return 1;
}

void CheckInstallMode(const Project& project, int line, int mode, Diagnostics& diagnostics) {
  // SETUP.INI offers at most four installation choices (InstallSelects),
  // so an installed game's InstMode is one of 0 to 3.
  if (mode > 3) {
    diagnostics.Warning(At(project, line),
                        "install mode " + std::to_string(mode) +
                            " matches no installation: the game's installer offers at most "
                            "four choices (InstMode 0 to 3), so the updater always skips "
                            "this line");
  }
}

// A line with a character code page 932 lacks has its error already at
// that character; the '?' standing in for it names no file the author
// meant, and would only be judged as a character no name may hold.
bool Unconvertible(const Project& project, int lineNumber) {
  const std::vector<TextLine>& text = project.Ini.Lines;
  return lineNumber >= 1 && (size_t)lineNumber <= text.size() &&
         text[(size_t)lineNumber - 1].Unconvertible;
}

// The rules every path of a line obeys: where it lands and what its
// member is called. Sets line->Refused when the updater refuses the path.
void CheckPath(const Project& project, ProjectLine* line, const Field& field,
               Diagnostics& diagnostics) {
  Where at = At(project, line->Line);
  const char* base = line->Kind == LineKind::Data ? "data folder" : "install folder";
  if (line->Path.empty()) return;
  // As the update run joins it: DataFolder and the path as one relative
  // path for the lines that install (a DataFolder the updater refuses is
  // reported once, at its own line); the path alone for "e" lines.
  const ProfileKey* folder = nullptr;
  if (line->Kind != LineKind::Exists) folder = FindValue(project, "SETUP", "DataFolder");
  if (folder != nullptr && !PathLeavesBase(folder->Value).empty()) folder = nullptr;
  std::string relative = folder != nullptr ? folder->Value + "\\" + line->Path : line->Path;
  std::string leaves = PathLeavesBase(relative);
  if (!leaves.empty()) {
    line->Refused = true;
    diagnostics.Error(at, (folder != nullptr ? "DataFolder and '" : "'") + Show(line->Path) +
                              (folder != nullptr ? "' leave the " : "' leaves the ") + base + ": " +
                              leaves + "; the updater refuses it");
    return;
  }
  std::string dropped;
  if (field.Prefix != 0) {
    bool letter = (field.Prefix >= 'A' && field.Prefix <= 'Z') ||
                  (field.Prefix >= 'a' && field.Prefix <= 'z');
    dropped = std::string("'") + field.Prefix + ":' is dropped (the updater takes it for a "
                                                "disk number)";
    if (letter) dropped = std::string("the drive ") + dropped;
  }
  if (line->Path[0] == '\\') {
    dropped += std::string(dropped.empty() ? "the" : ", and the") +
               " leading backslash does not make the path absolute";
  }
  if (!dropped.empty()) {
    diagnostics.Warning(at, dropped + ": '" + Show(line->Path) + "' is joined under the " +
                                base);
  }
  if (line->Kind != LineKind::Exists && line->Path.find('/') != std::string::npos) {
    diagnostics.Error(at, "'" + Show(line->Path) + "' holds '/': the updater takes only '\\' "
                          "as the folder separator, so the member would be named '" +
                              Show(line->MemberName.empty() ? line->Path : line->MemberName) +
                              "'; write '\\'");
  }
}

void ReadUpdateLine(Project* project, const ProfileKey& key, int number,
                    Diagnostics& diagnostics) {
  Where at = At(*project, key.Line);
  std::string value = key.Value;
  if (!ValueFits(*project, key, kUpdateLines.Buffer, false, diagnostics))
    value.resize(kUpdateLines.Buffer - 1);

  bool emptyFieldEnds = false;
  std::vector<Field> fields = SplitFields(value, &emptyFieldEnds);
  bool hasMode = !fields.empty() && fields[0].Text.size() == 1 && fields[0].Text[0] >= '0' &&
                 fields[0].Text[0] <= '9';

  ProjectLine line;
  line.Key = KeyName(kUpdateLines, number);
  line.Line = key.Line;
  line.InstallMode = hasMode ? fields[0].Text[0] - '0' : -1;

  // The updater's own reading of the line, under the install mode the line
  // names so that it is taken.
  UpdateEntry entry;
  memset(&entry, 0, sizeof entry);
  int taken = 0;
  pathCaptured = false;
  capturedPath = nullptr;
  ParseUpdateLine(value.c_str(), hasMode ? (uint32_t)line.InstallMode : 0u, CapturePath,
                  &entry, &taken);
  if (pathCaptured) {
    line.Kind = LineKind::Exists;
    if (capturedPath != nullptr) line.Path = capturedPath;
  } else if (taken) {
    static const LineKind kKinds[] = {LineKind::Plain, LineKind::Update, LineKind::Data,
                                      LineKind::Overwrite};
    line.Kind = kKinds[entry.Kind];
    line.Path = entry.Path;
    line.MemberName = entry.Path + entry.NameOffset;
  }

  // A field the line uses does not fit the field buffer: the updater takes
  // the line and fails the update at it (an "e" line: its check fails).
  bool tooLong = (taken && entry.PathTooLong) || (pathCaptured && capturedPath == nullptr);
  if (tooLong || (!taken && !pathCaptured)) {
    for (size_t i = 0; i < fields.size() && i < 3; i++) {
      if (!fields[i].TooLong) continue;
      diagnostics.Error(at, "field " + std::to_string(i + 1) + " is " +
                                std::to_string(fields[i].RawLength) +
                                " bytes long in code page 932; the updater's fields hold at "
                                "most 259, so " +
                                (pathCaptured ? "its check fails"
                                              : "the update fails at this line"));
      break;
    }
    line.Refused = true;
    project->Lines.push_back(line);
    return;
  }
  size_t kindIndex = hasMode ? 1 : 0;
  size_t pathIndex = kindIndex + (line.Kind == LineKind::Plain ? 0 : 1);

  if (hasMode) CheckInstallMode(*project, key.Line, line.InstallMode, diagnostics);
  if (hasMode && line.Kind == LineKind::Exists) {
    diagnostics.Warning(at, "the install mode of an \"e\" line is ignored: the updater "
                            "checks it for every installation");
  }

  if (line.Kind == LineKind::Plain && fields.size() > pathIndex + 1) {
    diagnostics.Warning(at, "'" + Show(fields[kindIndex].Text) +
                                "' is no kind letter (d, u, o, e), so it is the line's path "
                                "and the rest of the line is ignored");
  } else if (fields.size() > pathIndex + 1 || (fields.size() == pathIndex + 1 && emptyFieldEnds)) {
    diagnostics.Warning(at, "the text after the path is ignored");
  }

  if (line.Path.empty()) {
    std::string why = emptyFieldEnds ? " (an empty field ends the line)" : "";
    if (line.Kind == LineKind::Exists) {
      diagnostics.Error(at, "the \"e\" line has no path" + why +
                                "; it would check the install folder itself, and that "
                                "check always fails");
    } else {
      diagnostics.Error(at, "the line has no path" + why +
                                "; the updater would look for a member without a name");
    }
    project->Lines.push_back(line);
    return;
  }
  if (line.Kind != LineKind::Exists && line.MemberName.empty()) {
    diagnostics.Error(at, "'" + Show(line.Path) + "' ends in a backslash; its member "
                          "would have no name");
  }
  if (Unconvertible(*project, key.Line)) {
    line.Refused = true;
  } else {
    CheckPath(*project, &line, fields.size() > pathIndex ? fields[pathIndex] : Field(),
              diagnostics);
  }
  project->Lines.push_back(line);
}

void ReadCopyLine(Project* project, const ProfileKey& key, int number,
                  Diagnostics& diagnostics) {
  Where at = At(*project, key.Line);
  std::string value = key.Value;
  if (!ValueFits(*project, key, kCopyLines.Buffer, false, diagnostics))
    value.resize(kCopyLines.Buffer - 1);
  ProjectCopyLine line;
  line.Key = KeyName(kCopyLines, number);
  line.Line = key.Line;
  // The install mode is the character before a comma in the second place,
  // compared by its code: only a digit means what it looks like.
  uint32_t mode = 0;
  if (value.size() >= 2 && value[1] == ',') {
    line.InstallMode = (unsigned char)value[0] - '0';
    mode = (uint32_t)line.InstallMode;
    if (value[0] < '0' || value[0] > '9') {
      diagnostics.Warning(at, "the install mode '" + Show(value.substr(0, 1)) +
                                  "' is no digit; the updater compares its code with "
                                  "InstMode, and no installation has that mode");
      if (line.InstallMode < 0) return;  // no InstMode can ever equal it
    } else {
      CheckInstallMode(*project, key.Line, line.InstallMode, diagnostics);
    }
  }
  CopyEntry entry;
  memset(&entry, 0, sizeof entry);
  if (!ParseCopyLine(value.c_str(), mode, &entry)) {
    // The mode matched, so the line was refused: the disk character.
    std::string rest = value.substr(line.InstallMode >= 0 ? 2 : 0);
    diagnostics.Error(at, "the disk '" + Show(rest.substr(0, 1)) +
                              ":' is no digit; the updater ignores the line (copy lines "
                              "name disks 1 to 9, or 0 for the updater's own folder)");
    return;
  }
  line.DiskNumber = entry.DiskNumber;
  line.Path = entry.Path;
  if (Unconvertible(*project, key.Line)) {
    // Said at the character.
  } else if (entry.PathTooLong) {
    size_t pathStart = line.InstallMode >= 0 ? 2 : 0;
    if (value.size() >= pathStart + 2 && value[pathStart + 1] == ':') pathStart += 2;
    diagnostics.Error(at, "the path is " + std::to_string(value.size() - pathStart) +
                              " bytes long in code page 932; the updater's copy lines hold "
                              "at most 259, so the update fails at this line");
  } else if (line.Path.empty()) {
    diagnostics.Error(at, "the copy line names nothing to copy");
  } else {
    std::string leaves = PathLeavesBase(line.Path);
    std::vector<std::string> names;
    if (!leaves.empty()) {
      diagnostics.Error(at, "'" + Show(line.Path) + "' leaves the install folder: " + leaves +
                                "; the updater refuses it");
    } else if (ResolvePath(line.Path, &names) && names.empty()) {
      // "." and the like: the source folder itself, which the updater
      // refuses to copy whole.
      diagnostics.Error(at, "'" + Show(line.Path) +
                                "' names the source folder itself, not something in it; "
                                "the updater refuses it");
    }
  }
  project->CopyLines.push_back(line);
}

}  // namespace

void ReadUpdateLines(Project* project, Diagnostics& diagnostics) {
  project->Lines.clear();
  project->CopyLines.clear();
  CheckNumbering(*project, kUpdateLines, diagnostics);
  CheckNumbering(*project, kCopyLines, diagnostics);
  int updates = ListLength(*project, kUpdateLines, diagnostics);
  for (int n = 0; n < updates; n++) {
    const ProfileKey* key = FindValue(*project, "UPDATE", KeyName(kUpdateLines, n).c_str());
    ReadUpdateLine(project, *key, n, diagnostics);
  }
  int copies = ListLength(*project, kCopyLines, diagnostics);
  for (int n = 0; n < copies; n++) {
    const ProfileKey* key = FindValue(*project, "UPDATE", KeyName(kCopyLines, n).c_str());
    ReadCopyLine(project, *key, n, diagnostics);
  }
}
