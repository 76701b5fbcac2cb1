// The files of a project folder, found the way the updater's Windows finds
// files: each name compared without regard to case, folder names included,
// in code page 932. Folders whose names start with '.' (version control,
// editor state) are not entered.
#ifndef PATCHMAKER_PROJECT_FILES_H
#define PATCHMAKER_PROJECT_FILES_H

#include <stdint.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

// True when both files hold the same bytes (false when either cannot be
// read).
bool SameFileContent(const std::filesystem::path& a, const std::filesystem::path& b);

struct ProjectFile {
  std::filesystem::path Path;      // on disk
  std::string Relative;            // '/'-separated, as messages show it
  std::vector<std::string> Parts;  // the names in code page 932
  std::string NameProblem;         // why a name has no code page 932 form
  std::string LinkProblem;         // why a link cannot stand for a file
  bool IsFolder = false;
  uint64_t Size = 0;
  struct timespec Modified = {0, 0};
  bool Used = false;               // packed, or read as UPDATE.INI
};

class ProjectFiles {
 public:
  // Walks the folder. false with *error when it cannot be read.
  bool Scan(const std::filesystem::path& folder, std::string* error);
  // Indexes of the entries whose names equal the parts, compared as the
  // updater compares names (lstrcmpiA). More than one means the folder
  // holds names that differ only in case.
  std::vector<size_t> Find(const std::vector<std::string>& parts) const;
  std::vector<ProjectFile>& Entries() { return entries_; }
  const std::vector<ProjectFile>& Entries() const { return entries_; }

 private:
  std::vector<ProjectFile> entries_;
};

#endif
