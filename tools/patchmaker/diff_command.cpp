// patchmaker diff: a patch project from two installed versions of a game.
// Every file that NEW changes or adds gets an update line and is copied
// into the project at its path, with NEW's last-write time; files only OLD
// has are reported, since an update line can write but never delete.
//
// The project is a pure function of the two folders and the options: lines
// in byte order of their paths, no time of the run anywhere, so the same
// inputs give the same project byte for byte.
#include <ctype.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "code_page.h"
#include "commands.h"
#include "diagnostics.h"
#include "file_time.h"
#include "project.h"
#include "project_checks.h"
#include "project_files.h"
#include "platform/host/host_control.h"
#include "platform/platform.h"
#include "report.h"
#include "settings/contained_path.h"

const char kDiffUsage[] =
    "usage: patchmaker diff OLD NEW -o PROJECT [OPTIONS]\n"
    "\n"
    "Compares two installed versions of a game and writes a patch project\n"
    "that brings OLD to NEW: UPDATE.INI (UTF-8) and every changed or new\n"
    "file at its path, with NEW's last-write time. Changed files get \"u\"\n"
    "lines (kept where the player's copy is newer), new files plain lines.\n"
    "Files only OLD has are listed as warnings: a patch cannot delete.\n"
    "\n"
    "options:\n"
    "  -o, --output PROJECT  the project folder to write (new or empty)\n"
    "      --always          plain lines for changed files too (always written)\n"
    "      --data GLOB       changed or new files whose path matches GLOB\n"
    "                        (e.g. 'save/*', '*.cfg'; no case) become \"d\"\n"
    "                        lines: the player's existing copy is kept\n"
    "      --check FILE      first line: an \"e\" line that the installed game\n"
    "                        has FILE (a path in OLD), so the patch refuses any\n"
    "                        other version\n"
    "      --check-removed   the same for the first file only OLD has\n"
    "      --company X, --title X, --class X, --dir X\n"
    "                        CompanyName, GameTitle, GameClass, GameDir of\n"
    "                        [SETUP]; by default from NEW's SETUP.INI\n"
    "      --updater-version X  UpdaterVersion (shown in the caption)\n"
    "      --time ISO-8601   give every project file this time\n"
    "                        (2024-05-01T12:00:00Z) instead of NEW's times\n"
    "  -h, --help            show this help\n";

namespace {

namespace fs = std::filesystem;

// The updater reads sixteen update lines, UpdateFile00 to UpdateFile15.
const size_t kMaxUpdateLines = 16;
// Paths and values: 259 characters and the NUL.
const size_t kMaxPathBytes = 259;

struct TreeFile {
  std::string Path;  // relative, '/' between folders, as spelled on disk
  uint64_t Size = 0;
  uint64_t Time = 0;  // last-write time as a FILETIME
};

// A version's files keyed by the folded path: Windows finds names without
// regard to letter case, so "Data/A.dat" and "data/a.dat" are one file.
typedef std::map<std::string, TreeFile> Tree;

struct Line {
  char Kind = 0;  // 0 plain, 'u', 'd', 'e'
  std::string Path;  // relative, '/' separated (NEW's spelling)
};

struct Options {
  std::string Old, New, Project;
  bool Always = false;
  std::vector<std::string> DataGlobs;
  std::string Check;
  bool CheckRemoved = false;
  std::map<std::string, std::string> Setup;  // key -> value given as option
  bool HaveTime = false;
  uint64_t Time = 0;
};

// A message about a whole file or folder.
Where At(const std::string& path) { return Where{path, 0, 0}; }

std::string Fold(const std::string& text) {
  std::string folded = text;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return folded;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WindowsPath(const std::string& path) {
  std::string windows = path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

std::string Joined(const std::string& folder, const std::string& relative) {
  return (fs::path(folder) / relative).string();
}

// The files of a version, and into *folders every folder, folded, with its
// path, whether or not it holds files. Links are never followed: a path
// is taken as it stands in the tree (fs::relative would resolve a link and
// name the file by its target, which may lie outside the tree), and a link
// is an error, since no Windows installation holds one and the patch would
// carry whatever it points to.
bool ReadTree(const std::string& root, Tree* tree,
              std::map<std::string, std::string>* folders, bool isNew,
              Diagnostics* diagnostics) {
  std::error_code failure;
  if (!fs::is_directory(root, failure)) {
    diagnostics->Error(At(root), "not a folder");
    return false;
  }
  fs::recursive_directory_iterator it(root, failure), end;
  for (; !failure && it != end; it.increment(failure)) {
    struct stat info;
    if (lstat(it->path().c_str(), &info) != 0) continue;
    std::string path = it->path().lexically_relative(root).generic_string();
    if (S_ISLNK(info.st_mode)) {
      diagnostics->Error(At(Joined(root, path)),
                         "a symbolic link; diff follows none: put the file or folder "
                         "itself in its place");
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      folders->emplace(Fold(path), path);
      continue;
    }
    if (!S_ISREG(info.st_mode)) {
      // In NEW it is something the patch cannot carry; in OLD, nothing.
      if (isNew) {
        diagnostics->Warning(At(Joined(root, path)),
                             "neither a file nor a folder (a pipe, a socket or a device): "
                             "left out");
      }
      continue;
    }
    TreeFile file;
    file.Path = path;
    file.Size = (uint64_t)info.st_size;
    if (!FileTimeFromTimespec(info.st_mtim, &file.Time)) {
      diagnostics->Error(At(it->path().string()), "last-write time lies before 1601");
      continue;
    }
    auto inserted = tree->emplace(Fold(file.Path), file);
    if (!inserted.second) {
      diagnostics->Error(At(Joined(root, file.Path)),
                         "differs from '" + inserted.first->second.Path +
                             "' only in letter case; Windows holds one of them");
    }
  }
  if (failure) {
    diagnostics->Error(At(root), "cannot read the folder: " + failure.message());
    return false;
  }
  return true;
}

bool MatchesData(const std::string& glob, const std::string& path) {
  return fnmatch(glob.c_str(), path.c_str(), FNM_CASEFOLD) == 0;
}

bool MatchesData(const Options& options, const std::string& path) {
  for (const std::string& glob : options.DataGlobs)
    if (MatchesData(glob, path)) return true;
  return false;
}

// The [SETUP] values: options first, then NEW's SETUP.INI as the game's
// installer left it (code page 932), read the way the updater reads it.
bool SetupValues(const Options& options, std::vector<std::string>* values,
                 Diagnostics* diagnostics) {
  static const char* const kKeys[] = {"CompanyName", "GameTitle", "GameClass",
                                      "GameDir"};
  static const char* const kOptions[] = {"--company", "--title", "--class",
                                         "--dir"};
  HostReset();
  HostMapDrive('N', options.New.c_str());
  const char* setupIni = "N:\\SETUP.INI";
  std::string where = Joined(options.New, "SETUP.INI");
  char gameTitle[260] = "";
  SysGetProfileString("SETUP", "GameTitle", "", gameTitle, sizeof gameTitle,
                      setupIni);
  bool ok = true;
  for (int i = 0; i < 4; i++) {
    auto given = options.Setup.find(kKeys[i]);
    if (given != options.Setup.end()) {
      values->push_back(given->second);
      continue;
    }
    char value[260] = "";
    SysGetProfileString("SETUP", kKeys[i], "", value, sizeof value, setupIni);
    // The installed game's window class defaults to its title.
    if (value[0] == 0 && strcmp(kKeys[i], "GameClass") == 0)
      memcpy(value, gameTitle, sizeof value);
    std::string utf8;
    if (value[0] == 0) {
      diagnostics->Error(At(where), std::string("no ") + kKeys[i] +
                                    " (needed for [SETUP]); give it with " +
                                    kOptions[i]);
      ok = false;
    } else if (!Cp932ToUtf8(value, &utf8)) {
      diagnostics->Error(At(where), std::string(kKeys[i]) +
                                    " is not code page 932 text; give it with " +
                                    kOptions[i]);
      ok = false;
    }
    values->push_back(utf8);
  }
  HostReset();
  return ok;
}

// The rules a path must meet to become an update line and a member name.
void CheckPath(const std::string& where, const std::string& path,
               Diagnostics* diagnostics) {
  std::string cp932;
  if (!Utf8ToCp932(path, &cp932)) {
    diagnostics->Error(At(where), "the name holds a character that code page 932 "
                              "cannot carry; the updater could not name it");
    return;
  }
  if (cp932.size() > kMaxPathBytes) {
    diagnostics->Error(At(where), "the path is " + std::to_string(cp932.size()) +
                                  " bytes in code page 932; the updater takes "
                                  "at most 259");
    return;  // too long to be looked at as Windows would take it
  }
  // A backslash in a host name would split it; a comma ends a list field.
  for (char c : path) {
    if (c == '\\' || c == ',') {
      diagnostics->Error(At(where), std::string("the name holds '") + c +
                                    "', which an update line cannot carry");
      return;
    }
  }
  // The updater's own rule for paths from the update description.
  std::string windows = WindowsPath(cp932);
  char normal[kMaxPathBytes + 1];
  if (!NormaliseContainedPath(windows.c_str(), normal, sizeof normal) ||
      windows != normal) {
    diagnostics->Error(At(where), "Windows would not take this path as it stands (a "
                              "reserved device name, a name ending in a dot or "
                              "blank, or a character no file name holds)");
  }
  if (path[0] == ' ') {
    diagnostics->Error(At(where), "a path starting with a blank loses the blank "
                              "in an update line");
  }
}

// Whether a path standing alone on a line would be taken for one of the
// line's other fields: one decimal digit (an install mode) or a kind
// letter.
bool ReadAsField(const std::string& path) {
  if (path.size() != 1) return false;
  const char c = (char)tolower((unsigned char)path[0]);
  return isdigit((unsigned char)c) || c == 'u' || c == 'd' || c == 'o' || c == 'e';
}

std::string LineValue(const Line& line) {
  std::string path = WindowsPath(line.Path);
  switch (line.Kind) {
    case 'u': return "u," + path;
    case 'd': return "d," + path;
    case 'e': return "e," + path;
    default: return path;
  }
}

bool SetLastWriteTime(const std::string& path, uint64_t time, Diagnostics* diagnostics) {
  struct timespec times[2];
  times[0] = TimespecFromFileTime(time);
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    diagnostics->Error(At(path), "cannot set the last-write time");
    return false;
  }
  return true;
}

bool CopyWithTime(const std::string& from, const std::string& to, uint64_t time,
                  Diagnostics* diagnostics) {
  std::error_code failure;
  fs::create_directories(fs::path(to).parent_path(), failure);
  if (!failure) fs::copy_file(from, to, fs::copy_options::none, failure);
  if (failure) {
    diagnostics->Error(At(to), "cannot write: " + failure.message());
    return false;
  }
  return SetLastWriteTime(to, time, diagnostics);
}

// Why a [SETUP] value given as an option would not reach the updater as
// given, or empty when it would. The value goes into UPDATE.INI as it
// stands, so it must be one line, text code page 932 carries, free of what
// the profile reader takes off (blanks at either end, one pair of quotes
// around the whole), and no longer than the buffer the updater reads the
// key into: a cut name is another name (another registry key, another
// window class).
std::string SetupValueProblem(const std::string& option, const char* key,
                              const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos)
    return option + " holds a line end; in UPDATE.INI the rest would be a line of its own";
  std::string cp932;
  std::vector<CodePageProblem> problems;
  if (!Utf8ToCp932(value, &cp932, &problems)) {
    return option + ": '" + problems[0].Character + "' at column " +
           std::to_string(problems[0].Column) + ": " + problems[0].Reason +
           " (the updater reads " + key + " in code page 932)";
  }
  if (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
      value.back() == '\t')
    return option + " starts or ends with a blank, which the updater's profile reader "
                    "takes off";
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return option + " is in quotes, which the updater's profile reader takes off";
  size_t limit = KeyBuffer("SETUP", key) - 1;
  if (cp932.size() > limit) {
    return option + " is " + std::to_string(cp932.size()) +
           " bytes in code page 932; the updater reads at most " + std::to_string(limit) +
           " of " + key;
  }
  return std::string();
}

int ParseArguments(int argc, char** argv, Options* options) {
  std::vector<std::string> folders;
  static const char* const kSetupOptions[][2] = {{"--company", "CompanyName"},
                                                  {"--title", "GameTitle"},
                                                  {"--class", "GameClass"},
                                                  {"--dir", "GameDir"},
                                                  {"--updater-version",
                                                   "UpdaterVersion"}};
  for (int i = 0; i < argc; i++) {
    std::string argument = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    bool known = true;
    if (argument == "-o" || argument == "--output") {
      if (!value(&options->Project)) return UsageError(argument + " needs a folder", "diff");
    } else if (argument == "--always") {
      options->Always = true;
    } else if (argument == "--data") {
      std::string glob;
      if (!value(&glob)) return UsageError("--data needs a pattern", "diff");
      options->DataGlobs.push_back(glob);
    } else if (argument == "--check") {
      if (!value(&options->Check)) return UsageError("--check needs a file", "diff");
    } else if (argument == "--check-removed") {
      options->CheckRemoved = true;
    } else if (argument == "--time") {
      std::string text;
      if (!value(&text)) return UsageError("--time needs a time", "diff");
      if (!ParseIsoTime(text, &options->Time))
        return UsageError("--time takes a UTC time such as 2024-05-01T12:00:00Z", "diff");
      options->HaveTime = true;
    } else {
      known = false;
      for (const auto& setup : kSetupOptions) {
        if (argument != setup[0]) continue;
        std::string text;
        if (!value(&text) || text.empty())
          return UsageError(argument + " needs a value", "diff");
        std::string problem = SetupValueProblem(argument, setup[1], text);
        if (!problem.empty()) return UsageError(problem, "diff");
        options->Setup[setup[1]] = text;
        known = true;
      }
      if (!known) {
        if (argument.size() > 1 && argument[0] == '-')
          return UsageError("unknown option '" + argument + "'", "diff");
        folders.push_back(argument);
      }
    }
  }
  if (folders.size() != 2) return UsageError("diff takes two folders, OLD and NEW", "diff");
  if (options->Project.empty()) return UsageError("no project folder (-o PROJECT)", "diff");
  if (!options->Check.empty() && options->CheckRemoved)
    return UsageError("--check and --check-removed exclude each other", "diff");
  options->Old = folders[0];
  options->New = folders[1];
  return ExitOk;
}

}  // namespace

int RunDiff(int argc, char** argv) {
  Options options;
  int status = ParseArguments(argc, argv, &options);
  if (status != ExitOk) return status;

  Diagnostics diagnostics(stderr);
  // The project inside either version would be read as part of it by the
  // next diff of the two.
  {
    std::error_code ignored;
    const fs::path project = fs::weakly_canonical(options.Project, ignored);
    for (const std::string& version : {options.Old, options.New}) {
      const fs::path folder = fs::weakly_canonical(version, ignored);
      auto mismatch = std::mismatch(folder.begin(), folder.end(), project.begin(), project.end());
      if (!folder.empty() && mismatch.first == folder.end()) {
        diagnostics.Error(At(options.Project), "lies inside " + version +
                                                   "; the next diff would take the project "
                                                   "for files of the game");
        return ExitFailure;
      }
    }
  }
  Tree oldTree, newTree;
  // The folders the installed game has: the updater makes none for its
  // lines, so a new file can only go where a folder already is, empty or
  // not.
  std::map<std::string, std::string> oldFolders, newFolders;
  if (!ReadTree(options.Old, &oldTree, &oldFolders, false, &diagnostics) ||
      !ReadTree(options.New, &newTree, &newFolders, true, &diagnostics))
    return ExitFailure;
  // A folder that only NEW has and that holds no file: the updater makes
  // no folders, so no line can give it to the players. (Its first level
  // only: the folders below it are part of it.)
  for (const auto& folder : newFolders) {
    if (oldFolders.count(folder.first)) continue;
    const size_t slash = folder.first.rfind('/');
    if (slash != std::string::npos && !oldFolders.count(folder.first.substr(0, slash))) continue;
    const std::string prefix = folder.first + "/";
    auto after = newTree.lower_bound(prefix);
    if (after != newTree.end() && after->first.compare(0, prefix.size(), prefix) == 0) continue;
    diagnostics.Warning(At(Joined(options.New, folder.second)),
                        "an empty folder only NEW has; the updater makes no folders, so "
                        "the players' installations will not have it");
  }
  for (const std::string& glob : options.DataGlobs) {
    bool matched = false;
    for (const auto& file : newTree) matched = matched || MatchesData(glob, file.second.Path);
    if (!matched) diagnostics.Warning(At(options.New), "--data '" + glob + "' matches no file");
  }

  std::vector<Line> lines;
  std::vector<std::string> removed;
  for (const auto& entry : oldTree)
    if (!newTree.count(entry.first)) removed.push_back(entry.second.Path);

  if (!options.Check.empty() || options.CheckRemoved) {
    Line check;
    check.Kind = 'e';
    if (options.CheckRemoved) {
      if (removed.empty()) {
        diagnostics.Error(At(options.Old), "--check-removed: no file is only in OLD");
        return ExitFailure;
      }
      check.Path = removed.front();
    } else {
      auto found = oldTree.find(Fold(fs::path(options.Check).generic_string()));
      if (found == oldTree.end()) {
        diagnostics.Error(At(Joined(options.Old, options.Check)),
                          "--check names no file of OLD");
        return ExitFailure;
      }
      check.Path = found->second.Path;
    }
    CheckPath(Joined(options.Old, check.Path), check.Path, &diagnostics);
    lines.push_back(check);
  }

  uint64_t bytes = 0;
  // Members by folded name: the updater finds a member by its file name
  // alone, so two paths may share a name only with the same bytes.
  std::map<std::string, std::string> members;
  for (const auto& entry : newTree) {
    const TreeFile& file = entry.second;
    std::string newPath = Joined(options.New, file.Path);
    auto old = oldTree.find(entry.first);
    bool changed = old != oldTree.end();
    if (changed && old->second.Size == file.Size &&
        SameFileContent(Joined(options.Old, old->second.Path), newPath))
      continue;
    Line line;
    line.Path = file.Path;
    if (MatchesData(options, file.Path)) {
      line.Kind = 'd';
    } else if (changed && !options.Always) {
      line.Kind = 'u';
      // The newer-date rule keeps an installed file that is not older than
      // the member: such a line would never write.
      uint64_t time = options.HaveTime ? options.Time : file.Time;
      if (time <= old->second.Time) {
        char newTime[64], oldTime[64];
        FormatFileTime(time, newTime, sizeof newTime);
        FormatFileTime(old->second.Time, oldTime, sizeof oldTime);
        diagnostics.Warning(At(newPath), std::string("not later (") + newTime +
                                         ") than OLD's copy (" + oldTime +
                                         "): the \"u\" line keeps the installed "
                                         "file; use --always or a later time");
      }
    }
    // A plain line is the path alone, so a file at the top named like a
    // kind letter or an install mode ("u", "5") would be read as one. Its
    // line takes the "u" kind instead, which writes it just the same where
    // the player has no later file of that name.
    if (line.Kind == 0 && ReadAsField(file.Path)) {
      line.Kind = 'u';
      diagnostics.Warning(At(newPath), "'" + file.Path + "' alone on a line would be read as " +
                                           (isdigit((unsigned char)file.Path[0])
                                                ? "an install mode"
                                                : "a kind letter") +
                                           "; its line is \"u," + file.Path + "\"");
    }
    CheckPath(newPath, file.Path, &diagnostics);
    size_t slash = entry.first.rfind('/');
    if (line.Kind != 'd' && !changed && slash != std::string::npos &&
        !oldFolders.count(entry.first.substr(0, slash))) {
      diagnostics.Error(At(newPath), "its folder '" + file.Path.substr(0, slash) +
                                     "' is not in OLD, and the updater makes no "
                                     "folders for its lines: writing it would fail");
    }
    std::string name = Fold(BaseName(file.Path));
    auto same = members.emplace(name, file.Path);
    if (!same.second &&
        !SameFileContent(Joined(options.New, same.first->second), newPath)) {
      diagnostics.Error(At(newPath), "the member name '" + BaseName(file.Path) +
                                     "' is also '" + same.first->second +
                                     "' with other bytes; the updater finds "
                                     "members by file name alone: rename one");
    }
    bytes += file.Size;
    lines.push_back(line);
  }

  for (const std::string& path : removed)
    diagnostics.Warning(At(Joined(options.Old, path)),
                        "only in OLD; a patch cannot delete it");

  if (lines.size() > kMaxUpdateLines) {
    std::string text = std::to_string(lines.size()) +
                       " update lines are needed; the updater reads at most " +
                       std::to_string(kMaxUpdateLines) + " (UpdateFile00 to UpdateFile15):\n";
    for (const Line& line : lines) text += "  " + LineValue(line) + "\n";
    text += "  group files into fewer ones (an archive the game reads), or ship two patches";
    diagnostics.Error(At(options.New), text);
  }
  if (lines.empty() || (lines.size() == 1 && lines[0].Kind == 'e'))
    diagnostics.Error(At(options.New), "no file differs from OLD: nothing to patch");

  std::vector<std::string> setup;
  SetupValues(options, &setup, &diagnostics);
  diagnostics.Flush();
  if (diagnostics.Failed()) return ExitFailure;

  std::error_code failure;
  if (fs::exists(options.Project, failure) &&
      (!fs::is_directory(options.Project, failure) ||
       !fs::is_empty(options.Project, failure))) {
    diagnostics.Error(At(options.Project), "exists and is not an empty folder");
    return ExitFailure;
  }

  // RequiredDiskSpace is read as a signed number and then taken unsigned;
  // larger counts cannot be written.
  const uint64_t kLargest = 2147483647u;
  if (bytes > kLargest) {
    diagnostics.Warning(At(options.New), "the update writes " + std::to_string(bytes) +
                                         " bytes; RequiredDiskSpace holds at most " +
                                         std::to_string(kLargest));
    bytes = kLargest;
  }

  std::string ini = "[SETUP]\n";
  static const char* const kKeys[] = {"CompanyName", "GameTitle", "GameClass",
                                      "GameDir"};
  for (int i = 0; i < 4; i++) ini += std::string(kKeys[i]) + "=" + setup[i] + "\n";
  auto version = options.Setup.find("UpdaterVersion");
  if (version != options.Setup.end()) ini += "UpdaterVersion=" + version->second + "\n";
  ini += "\n[UPDATE]\n";
  // The space the run needs besides what it replaces: each member is
  // written next to its old file before it takes its place.
  ini += "RequiredDiskSpace=" + std::to_string(bytes) + "\n";
  for (size_t i = 0; i < lines.size(); i++) {
    char key[32];
    snprintf(key, sizeof key, "UpdateFile%02u", (unsigned)i);
    ini += std::string(key) + "=" + LineValue(lines[i]) + "\n";
  }

  // The first folder on the way that is not there yet: a failed run
  // removes it, and with it every folder made below it.
  fs::path made = fs::absolute(options.Project, failure);
  while (made.has_parent_path() && made.parent_path() != made &&
         !fs::exists(made.parent_path(), failure))
    made = made.parent_path();
  const bool existed = fs::exists(options.Project, failure);
  const std::string madeFolder = made.string();
  fs::create_directories(options.Project, failure);
  if (failure) {
    diagnostics.Error(At(options.Project), "cannot create: " + failure.message());
    return ExitFailure;
  }
  // A run that fails from here on leaves the folder as it found it:
  // missing, or empty.
  struct Undo {
    const std::string& Folder;
    const std::string& Made;  // the first folder the run made
    bool Existed;
    bool Keep = false;
    ~Undo() {
      if (Keep) return;
      std::error_code ignored;
      if (!Existed) {
        fs::remove_all(Made, ignored);
        return;
      }
      std::vector<fs::path> written;
      for (const auto& entry : fs::directory_iterator(Folder, ignored))
        written.push_back(entry.path());
      for (const fs::path& path : written) fs::remove_all(path, ignored);
    }
  } undo{options.Project, madeFolder, existed};
  // UPDATE.INI is a member too, and its time goes into the archive, so it
  // takes the newest time of the files the project holds (NEW's newest when
  // it holds none) rather than the time of the run: the same inputs must
  // give the same project, times included.
  uint64_t iniTime = 0;
  for (const Line& line : lines) {
    if (line.Kind == 'e') continue;
    const TreeFile& file = newTree[Fold(line.Path)];
    uint64_t time = options.HaveTime ? options.Time : file.Time;
    if (!CopyWithTime(Joined(options.New, file.Path),
                      Joined(options.Project, file.Path), time, &diagnostics))
      return ExitFailure;
    if (time > iniTime) iniTime = time;
  }
  if (iniTime == 0 && options.HaveTime) iniTime = options.Time;
  if (iniTime == 0)
    for (const auto& entry : newTree) iniTime = std::max(iniTime, entry.second.Time);
  const std::string iniPath = Joined(options.Project, "UPDATE.INI");
  {
    std::ofstream out(iniPath, std::ios::binary);
    out << ini;
    if (!out.flush()) {
      diagnostics.Error(At(iniPath), "cannot write");
      return ExitFailure;
    }
  }
  if (!SetLastWriteTime(iniPath, iniTime, &diagnostics)) return ExitFailure;
  // The project must be one that check and build take. The rules above are
  // meant to ensure it; reading it back through every check build makes
  // turns a rule missed here into an error of this run rather than of a
  // later one. Warnings were given above, in diff's words.
  {
    Diagnostics checks(stderr);
    checks.SetQuiet(true);
    Project written;
    if (!LoadProject(options.Project, ProjectOptions(), checks, &written)) {
      checks.Flush();
      diagnostics.Error(At(options.Project), "the project written does not pass check "
                                             "(see above); diff should have refused it");
      return ExitFailure;
    }
  }
  undo.Keep = true;
  printf("%s: %u update line%s, %llu bytes to write, %u file%s only in OLD\n",
         options.Project.c_str(), (unsigned)lines.size(),
         lines.size() == 1 ? "" : "s", (unsigned long long)bytes,
         (unsigned)removed.size(), removed.size() == 1 ? "" : "s");
  return ExitOk;
}
