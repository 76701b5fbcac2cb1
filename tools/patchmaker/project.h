// The patch project: a folder that mirrors the installation, with the
// update description UPDATE.INI at its root.
//
// Each update line installs the file found in the project at the path the
// line gives ("u,data\a.dat" is data/a.dat), every name matched without
// regard to case. The member's name is the path's last part (after the
// last single-byte backslash); two lines of one member name must carry the
// same bytes. AgreementText and AgreementTitle of [SETUP] name files at the
// project's root. "e" lines and CopyFileNN lines need no file.
//
// The archive the project gives holds, in this order:
//   1. UPDATE.INI: the text converted to code page 932, every line ended by
//      CR LF;
//   2. the agreement text, then the agreement title (when named), converted
//      the same way, so that the wizard shows them as written;
//   3. one member per member name, in the order of the update lines
//      (UpdateFile00 first), at the first line that names it.
// Every name is in code page 932. A member's time is its file's last-write
// time (for the converted texts: their files'), or one time for all when
// ProjectOptions::MemberTime is set. Nothing else (no build time, no order
// of the file system) enters the archive, so one project always gives the
// same archive.
//
// LoadProject checks everything the updater will rely on (project_checks.h)
// and reports through Diagnostics. Member contents are not held: the
// members keep their files and are read when the archive is written.
#ifndef PATCHMAKER_PROJECT_H
#define PATCHMAKER_PROJECT_H

#include <stdint.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "diagnostics.h"
#include "ini_text.h"
#include "project_files.h"

struct ProjectOptions {
  // Stamped on every member instead of the files' times (FILETIME).
  std::optional<uint64_t> MemberTime;
};

struct ProjectMember {
  std::string Name;            // code page 932, as the archive holds it
  std::filesystem::path File;  // its file; for converted texts the source
  bool Converted = false;      // true: the bytes are Text, not the file's
  std::string Text;            // the converted bytes (UPDATE.INI, agreement)
  uint64_t Size = 0;
  uint64_t FileTime = 0;       // FILETIME, 100 ns since 1601-01-01 UTC
};

enum class LineKind { Plain, Update, Data, Overwrite, Exists };

// One update line the updater reads (UpdateFile00 up to the first gap).
struct ProjectLine {
  std::string Key;          // "UpdateFile03"
  int Line = 0;             // in UPDATE.INI
  int InstallMode = -1;     // the line's digit, -1 when it has none
  LineKind Kind = LineKind::Plain;
  std::string Path;         // code page 932, as the updater takes it
  std::string MemberName;   // code page 932; empty for "e" lines
  int Member = -1;          // index into Members; -1 for "e" or unresolved
  bool Refused = false;     // the updater fails at this line (reported)
};

// One copy line the updater reads (CopyFile00 up to the first gap).
struct ProjectCopyLine {
  std::string Key;
  int Line = 0;
  int InstallMode = -1;
  int DiskNumber = 0;
  std::string Path;  // code page 932
};

struct Project {
  std::filesystem::path Folder;
  std::string IniFile;  // UPDATE.INI's path as messages name it
  ProjectText Ini;
  Profile Settings;
  ProjectFiles Files;
  std::vector<ProjectMember> Members;  // the archive's order (see above)
  std::vector<ProjectLine> Lines;
  std::vector<ProjectCopyLine> CopyLines;
};

// Reads and checks the project in `folder`. Messages name files relative
// to the folder as given (folder "p": "p/UPDATE.INI:3: error: ..."). true
// when nothing failed (Diagnostics::Failed, so with warnings treated as
// errors a warning fails too); *project is filled as far as it could be.
bool LoadProject(const std::filesystem::path& folder, const ProjectOptions& options,
                 Diagnostics& diagnostics, Project* project);

// The index of the member the updater finds by that name (compared as
// lstrcmpiA compares), or -1.
int FindProjectMember(const Project& project, const std::string& name);

// The member's bytes: its converted text, or its file read now. false with
// *error (the reason, naming the file) when the file cannot be read or no
// longer has the size it had when the project was loaded.
bool ReadMemberBytes(const ProjectMember& member, std::vector<uint8_t>* bytes,
                     std::string* error);

// The members as the archive writer takes them, every file read. Members
// are compressed and scrambled as the flags say.
bool ProjectArchiveMembers(const Project& project, bool compress, bool scramble,
                           std::vector<ArchiveWriterMember>* members,
                           std::string* error);

#endif
