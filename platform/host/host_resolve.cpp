// Windows paths to host paths. The drive mapping gives the host folder; the
// names below it are looked up without regard to ASCII letter case, as the
// Windows file system does, so "C:\Game\SETUP.INI" finds a host file named
// setup.ini. A name that exists under exactly the asked spelling wins over
// other spellings.
//
// A drive with a change folder is seen as the change folder laid over the
// read folder: a path is read from the change folder when it exists there
// and from the read folder otherwise (unless it was deleted), and every
// change is made in the change folder, which mirrors the read folder's
// folders as far as a change needs them. The read folder is never written.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/host/host_control.h"
#include "platform/host/host_internal.h"

static unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

// Equality by characters of the code page: single-byte letters fold, the
// two bytes of a double-byte character compare as they stand (a trail byte
// may fall in the range of the ASCII letters).
static int FoldEqual(const char* a, const char* b) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  // UTF-8 host names have no double-byte characters of the code page.
  int pairs = !HostUtf8FileNames();
  for (;;) {
    if (pairs && SysIsLeadByte(*x) && x[1] != 0) {
      if (x[0] != y[0] || x[1] != y[1]) return 0;
      x += 2;
      y += 2;
      continue;
    }
    if (FoldAscii(*x) != FoldAscii(*y)) return 0;
    if (*x == 0) return 1;
    x++;
    y++;
  }
}

int HostSamePath(const std::string& a, const std::string& b) {
  return a.size() == b.size() && FoldEqual(a.c_str(), b.c_str());
}

static int Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The spelling under which `name` exists in `folder`, or `name` itself.
static std::string FindName(const std::string& folder, const std::string& name,
                            int* found) {
  *found = 0;
  if (Exists(folder + "/" + name)) {
    *found = 1;
    return name;
  }
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == 0) return name;
  std::string result = name;
  while (struct dirent* entry = readdir(dir)) {
    if (FoldEqual(entry->d_name, name.c_str())) {
      result = entry->d_name;
      *found = 1;
      break;
    }
  }
  closedir(dir);
  return result;
}

std::string HostJoinExisting(const std::string& folder,
                             const std::string& name) {
  int found = 0;
  return folder + "/" + FindName(folder, name, &found);
}

// Paths deleted from a read folder, by their host path there.
static std::set<std::string> deletedPaths;

void HostResetOverlay() { deletedPaths.clear(); }

// A path of the drive, resolved name by name: the spelling found in the
// read folder and the one to use in the change folder (the change folder's
// own spelling where it has the name, else the read folder's, else the one
// asked), and whether the parent of the last name exists in either.
namespace {
struct Resolved {
  std::string Read;
  std::string Change;  // empty for a drive without a change folder
  int ParentExists = 1;
};
}  // namespace

static int Resolve(const char* windowsPath, Resolved* resolved) {
  char full[4096];
  char root[4096];
  if (!HostTranslatePath(windowsPath, full, sizeof full)) return 0;
  const char drive[3] = {windowsPath[0], ':', 0};
  if (!HostTranslatePath(drive, root, sizeof root)) return 0;
  std::string readPath = root;
  std::string rest = full + readPath.size();
  // Strip the root's own final separator so that joining adds exactly one.
  while (readPath.size() > 1 && readPath.back() == '/') readPath.pop_back();
  std::string changePath;
  int overlay = HostDriveChangeFolder(windowsPath[0], &changePath);
  int parentExists = 1;
  int readExists = 1, changeExists = overlay;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    resolved->ParentExists = parentExists;
    if (name == "." || name == ".." || !parentExists) {
      readPath += "/" + name;
      changePath += "/" + name;
      parentExists = 0;
      continue;
    }
    int inRead = 0, inChange = 0;
    std::string readName = name, changeName = name;
    if (readExists) readName = FindName(readPath, name, &inRead);
    if (changeExists) changeName = FindName(changePath, name, &inChange);
    if (inRead && deletedPaths.count(readPath + "/" + readName)) inRead = 0;
    if (!inChange && inRead) changeName = readName;
    readPath += "/" + readName;
    changePath += "/" + changeName;
    readExists = inRead;
    changeExists = inChange;
    parentExists = inRead || inChange;
  }
  resolved->Read = readPath;
  resolved->Change = overlay ? changePath : std::string();
  return 1;
}

int HostResolvePath(const char* windowsPath, std::string* hostPath) {
  Resolved resolved;
  if (!Resolve(windowsPath, &resolved)) return 0;
  if (!resolved.Change.empty() &&
      (Exists(resolved.Change) || deletedPaths.count(resolved.Read)))
    *hostPath = resolved.Change;
  else
    *hostPath = resolved.Read;
  return 1;
}

// Copies a file with its last-write time (the change folder's copy of a
// file that is about to be changed in place).
static int CopyUp(const std::string& from, const std::string& to) {
  struct stat info;
  if (stat(from.c_str(), &info) != 0) return 0;
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int ok = out >= 0;
  char buffer[65536];
  while (ok) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = write(out, buffer, (size_t)n) == n;
  }
  if (ok) {
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    ok = futimens(out, times) == 0;
  }
  if (out >= 0) close(out);
  close(in);
  return ok;
}

int HostResolveWritePath(const char* windowsPath, std::string* hostPath,
                         int keepContent) {
  Resolved resolved;
  if (!Resolve(windowsPath, &resolved)) return 0;
  if (resolved.Change.empty()) {
    *hostPath = resolved.Read;
    return 1;
  }
  *hostPath = resolved.Change;
  if (!resolved.ParentExists) return 1;  // the change then fails as it should
  // Mirror the folders above the path, and the path itself when it is a
  // folder of the read folder, in the change folder.
  std::string changeRoot;
  HostDriveChangeFolder(windowsPath[0], &changeRoot);
  std::string relative = resolved.Change.substr(changeRoot.size());
  struct stat info;
  int readIsFolder = stat(resolved.Read.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  size_t at = 1;
  for (;;) {
    size_t end = relative.find('/', at);
    if (end == std::string::npos) {
      if (!readIsFolder) break;
      end = relative.size();
    }
    mkdir((changeRoot + relative.substr(0, end)).c_str(), 0777);
    if (end >= relative.size()) break;
    at = end + 1;
  }
  if (keepContent && !Exists(resolved.Change) &&
      !deletedPaths.count(resolved.Read) && Exists(resolved.Read) &&
      !readIsFolder)
    CopyUp(resolved.Read, resolved.Change);
  return 1;
}

int HostDeleteFromReadFolder(const char* windowsPath) {
  Resolved resolved;
  if (!Resolve(windowsPath, &resolved) || resolved.Change.empty()) return 0;
  struct stat info;
  if (lstat(resolved.Read.c_str(), &info) != 0 || S_ISDIR(info.st_mode) ||
      deletedPaths.count(resolved.Read))
    return 0;
  deletedPaths.insert(resolved.Read);
  return 1;
}

int HostReadFolderPath(const char* windowsPath, std::string* readPath) {
  Resolved resolved;
  if (!Resolve(windowsPath, &resolved) || resolved.Change.empty()) return 0;
  *readPath = resolved.Read;
  return 1;
}
