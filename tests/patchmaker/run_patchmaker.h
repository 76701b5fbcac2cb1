// patchmaker started as its users start it, with its output and exit status
// caught, and the small file helpers the tests of its commands share.
#ifndef UPDATER_TESTS_PATCHMAKER_RUN_PATCHMAKER_H
#define UPDATER_TESTS_PATCHMAKER_RUN_PATCHMAKER_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct Result {
  bool Exited = false;  // ended by exit, not by a signal
  int Status = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the folders on the way.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A new empty folder under the system's temporary folder, named after the
// stem; the test removes it.
inline std::filesystem::path MakeScratchFolder(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  EXPECT_NE(mkdtemp(&pattern[0]), nullptr) << pattern;
  return pattern;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Runs the built patchmaker with the arguments; its output goes through
// files in `scratch`.
inline Result RunPatchmaker(const std::vector<std::string>& arguments,
                            const std::filesystem::path& scratch) {
  std::vector<std::string> all = {PATCHMAKER_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  std::string outPath = (scratch / "stdout").string();
  std::string errPath = (scratch / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Result result;
  pid_t child;
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "cannot start " << argv[0];
  if (spawned != 0) return result;
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  result.Exited = WIFEXITED(status);
  result.Status = result.Exited ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(outPath);
  result.Err = ReadFile(errPath);
  return result;
}

#endif
