// Walking a project folder and finding its files by their Windows names.
#include "project_files.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "code_page.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

bool ProjectFiles::Scan(const fs::path& folder, std::string* error) {
  entries_.clear();
  std::error_code code;
  fs::recursive_directory_iterator walk(folder, code);
  if (code) {
    *error = code.message();
    return false;
  }
  for (; walk != fs::recursive_directory_iterator(); walk.increment(code)) {
    if (code) {
      *error = code.message();
      return false;
    }
    const fs::directory_entry& entry = *walk;
    std::string name = entry.path().filename().string();
    bool isFolder = entry.is_directory(code);
    if (isFolder && name[0] == '.') {
      walk.disable_recursion_pending();
      continue;
    }
    ProjectFile file;
    file.Path = entry.path();
    // Lexically: the path as it stands in the project, also where it is a
    // link that leads elsewhere.
    const fs::path relative = entry.path().lexically_relative(folder);
    file.Relative = relative.generic_string();
    file.IsFolder = isFolder;
    // A link to a file is read as the file; the walk follows no link to a
    // folder, whose files would then be missing without a word.
    if (entry.is_symlink(code)) {
      if (isFolder) {
        file.LinkProblem = "a link to a folder, which is not followed: put the folder itself "
                           "in its place";
      } else if (!entry.exists(code)) {
        file.LinkProblem = "a link that leads nowhere";
      }
    }
    for (const fs::path& part : relative) {
      std::string utf8 = part.string();
      std::string cp932;
      std::vector<CodePageProblem> problems;
      if (!IsUtf8(utf8, nullptr)) {
        file.NameProblem = "its name is not UTF-8";
      } else if (!Utf8ToCp932(utf8, &cp932, &problems)) {
        file.NameProblem = "'" + problems[0].Character + "' in its name: " +
                           problems[0].Reason;
      }
      file.Parts.push_back(cp932);
    }
    if (!file.NameProblem.empty()) file.Parts.clear();
    struct stat status;
    if (stat(file.Path.c_str(), &status) == 0) {
      file.Size = isFolder ? 0 : (uint64_t)status.st_size;
      file.Modified = status.st_mtim;
    }
    entries_.push_back(std::move(file));
  }
  // The walk's order is the file system's; sorted, every message about the
  // files comes in the same order on every machine.
  std::sort(entries_.begin(), entries_.end(),
            [](const ProjectFile& a, const ProjectFile& b) { return a.Relative < b.Relative; });
  return true;
}

std::vector<size_t> ProjectFiles::Find(const std::vector<std::string>& parts) const {
  std::vector<size_t> found;
  for (size_t i = 0; i < entries_.size(); i++) {
    const ProjectFile& file = entries_[i];
    if (file.Parts.size() != parts.size()) continue;
    bool equal = true;
    for (size_t k = 0; k < parts.size() && equal; k++) {
      equal = SysCompareNoCase(file.Parts[k].c_str(), parts[k].c_str()) == 0;
    }
    if (equal) found.push_back(i);
  }
  return found;
}

bool SameFileContent(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  if (!first || !second) return false;
  char x[65536], y[65536];
  for (;;) {
    first.read(x, sizeof x);
    second.read(y, sizeof y);
    std::streamsize got = first.gcount();
    if (got != second.gcount() || memcmp(x, y, (size_t)got) != 0) return false;
    if (got == 0) return true;
  }
}
