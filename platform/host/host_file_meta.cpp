// File attributes and creation times of the simulated Windows. The host
// file system has neither: the folder bit comes from the host, every other
// attribute bit and any creation time that was set live in a table keyed by
// the resolved host path. A file without a kept creation time reports its
// last-write time as its creation time.
#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "platform/host/host_control.h"
#include "platform/host/host_internal.h"

namespace {
struct FileMeta {
  uint32_t Attributes = 0;
  int HasCreation = 0;
  FileTime Creation = {0, 0};
};
}  // namespace

static std::map<std::string, FileMeta> metaTable;

void HostResetFileMeta() { metaTable.clear(); }

uint32_t HostStoredAttributes(const std::string& hostPath) {
  auto it = metaTable.find(hostPath);
  return it == metaTable.end() ? 0 : it->second.Attributes;
}

void HostStoreAttributes(const std::string& hostPath, uint32_t attributes) {
  metaTable[hostPath].Attributes = attributes;
}

int HostStoredCreationTime(const std::string& hostPath, FileTime* time) {
  auto it = metaTable.find(hostPath);
  if (it == metaTable.end() || !it->second.HasCreation) return 0;
  *time = it->second.Creation;
  return 1;
}

void HostStoreCreationTime(const std::string& hostPath, const FileTime& time) {
  FileMeta& meta = metaTable[hostPath];
  meta.HasCreation = 1;
  meta.Creation = time;
}

void HostForgetFileMeta(const std::string& hostPath) {
  metaTable.erase(hostPath);
}

void HostMoveFileMeta(const std::string& from, const std::string& to) {
  auto it = metaTable.find(from);
  if (it == metaTable.end()) {
    metaTable.erase(to);
    return;
  }
  FileMeta meta = it->second;
  metaTable.erase(it);
  metaTable[to] = meta;
}

// Seconds from 1 January 1601 to 1 January 1970.
static const int64_t kEpochGap = 11644473600LL;

FileTime HostFileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  uint64_t ticks = (uint64_t)(seconds + kEpochGap) * 10000000ULL +
                   (uint64_t)(nanoseconds / 100);
  FileTime time;
  time.Low = (uint32_t)ticks;
  time.High = (uint32_t)(ticks >> 32);
  return time;
}

void HostUnixFromFileTime(const FileTime& time, int64_t* seconds,
                          int64_t* nanoseconds) {
  uint64_t ticks = ((uint64_t)time.High << 32) | time.Low;
  *seconds = (int64_t)(ticks / 10000000ULL) - kEpochGap;
  *nanoseconds = (int64_t)(ticks % 10000000ULL) * 100;
}

// The bits a caller may keep in the table: everything but the folder bit
// (the host decides that) and NORMAL (which means "no other bit").
static const uint32_t kKeptBits =
    ~(SYS_FILE_ATTRIBUTE_DIRECTORY | SYS_FILE_ATTRIBUTE_NORMAL);

uint32_t HostEntryFileAttributesGet(const char* path) {
  std::string hostPath;
  struct stat info, link;
  if (!HostResolvePath(path, &hostPath) || lstat(hostPath.c_str(), &link) != 0)
    return SYS_INVALID_ATTRIBUTES;
  // A symbolic link is a reparse point, as Windows reports one (and Wine a
  // link of its drives), with the attributes of what it leads to; one that
  // leads nowhere is still there, as a reparse point and nothing else.
  const int isLink = S_ISLNK(link.st_mode);
  if (stat(hostPath.c_str(), &info) != 0)
    return isLink ? SYS_FILE_ATTRIBUTE_REPARSE_POINT : SYS_INVALID_ATTRIBUTES;
  uint32_t bits = HostStoredAttributes(hostPath) & kKeptBits;
  if (isLink) bits |= SYS_FILE_ATTRIBUTE_REPARSE_POINT;
  if (S_ISDIR(info.st_mode)) return bits | SYS_FILE_ATTRIBUTE_DIRECTORY;
  return bits ? bits : SYS_FILE_ATTRIBUTE_NORMAL;
}

void HostEntryFileAttributesSet(const char* path, uint32_t attributes) {
  std::string hostPath;
  struct stat info;
  if (!HostResolvePath(path, &hostPath) || stat(hostPath.c_str(), &info) != 0)
    return;
  HostStoreAttributes(hostPath, attributes & kKeptBits);
}

// The folder's tree on the host, links not entered; a depth past 32 counts
// as holding one, as on Windows.
static int HostTreeHoldsLink(const std::string& folder, int depth) {
  if (depth > 32) return 1;
  DIR* dir = opendir(folder.c_str());
  if (dir == 0) return 0;
  int holds = 0;
  while (!holds) {
    struct dirent* entry = readdir(dir);
    if (entry == 0) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      holds = 1;
    } else if (S_ISDIR(info.st_mode)) {
      holds = HostTreeHoldsLink(path, depth + 1);
    }
  }
  closedir(dir);
  return holds;
}

int SysFolderHoldsLink(const char* folder) {
  std::string hostPath;
  if (!HostResolvePath(folder, &hostPath)) return 0;
  return HostTreeHoldsLink(hostPath, 0);
}
