#include "tests/e2e/harness/small_drive.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include "tests/e2e/harness/run_process.h"
#include "tests/e2e/harness/wine_environment.h"

SmallDrive::SmallDrive(const std::string& folder, const std::string& letter, uint64_t bytes)
    : folder_(folder) {
  if (wine::PrefixFolder().empty()) {
    error_ = "the Wine environment is not started";
    return;
  }
  link_ = wine::PrefixFolder() + "/dosdevices/" + letter + ":";
  if (geteuid() != 0) {
    error_ = "mounting a tmpfs needs root";
    return;
  }
  // A mount left behind by an interrupted run goes first.
  RunProcess({"umount", folder_}, {}, 30);
  ProcessResult mounted = RunProcess(
      {"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(bytes), "tmpfs", folder_}, {}, 30);
  if (mounted.status != 0) {
    error_ = "mount failed: " + mounted.out + mounted.err;
    return;
  }
  mounted_ = true;
  unlink(link_.c_str());
  if (symlink(folder_.c_str(), link_.c_str()) != 0)
    error_ = "cannot link drive " + letter + ":";
}

SmallDrive::~SmallDrive() {
  if (!link_.empty()) unlink(link_.c_str());
  if (mounted_) RunProcess({"umount", folder_}, {}, 30);
}

uint64_t SmallDrive::FreeBytes() const {
  struct statvfs info;
  if (statvfs(folder_.c_str(), &info) != 0) return 0;
  return (uint64_t)info.f_bavail * info.f_frsize;
}
