// Finding the stub. A publisher's installation keeps the stubs with
// patchmaker (see README, "Distributing patchmaker"); a developer's build
// tree has them in its Windows build folders, which CMake names at
// configure time.
#include "stub_locator.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

std::string ProgramFolder() {
  std::error_code failure;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) return std::string();
  return self.parent_path().string();
}

}  // namespace

bool FindStub(const std::string& arch, std::string* path, std::vector<std::string>* tried) {
  std::string file = "updater-" + arch + ".exe";
  std::vector<std::string> candidates;
  const char* fromEnvironment = getenv("PATCHMAKER_STUB_DIR");
  if (fromEnvironment != 0 && *fromEnvironment != 0) {
    candidates.push_back(std::string(fromEnvironment) + "/" + file);
  }
  std::string folder = ProgramFolder();
  if (!folder.empty()) {
    candidates.push_back(folder + "/stubs/" + file);
    candidates.push_back(folder + "/../share/patchmaker/stubs/" + file);
  }
#ifdef PATCHMAKER_WINDOWS_BUILDS
  candidates.push_back(std::string(PATCHMAKER_WINDOWS_BUILDS) +
                       (arch == "i686" ? "/win32" : "/win64") + "/updater.exe");
#endif
  tried->clear();
  for (const std::string& candidate : candidates) {
    std::error_code failure;
    if (std::filesystem::is_regular_file(candidate, failure)) {
      *path = std::filesystem::path(candidate).lexically_normal().string();
      return true;
    }
    tried->push_back(candidate);
  }
  return false;
}
