// Running patchmaker as its users do, for the tests: a child process with
// its own stdout and stderr captured, and the small file and text helpers
// the tests share.
#ifndef TESTS_PATCHMAKER_PROGRAM_RUN_H
#define TESTS_PATCHMAKER_PROGRAM_RUN_H

#include <filesystem>
#include <string>
#include <vector>

struct Result {
  bool Exited = false;  // ended by exit, not by a signal
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs the patchmaker under test with the arguments; its output goes
// through files in `scratch` (a folder the test owns).
Result RunPatchmaker(const std::vector<std::string>& arguments,
                     const std::filesystem::path& scratch);

// A new empty folder under the system's temporary folder, named after the
// stem; the test removes it.
std::filesystem::path MakeScratchFolder(const std::string& stem);

std::string ReadFile(const std::filesystem::path& path);
// Creates the folders on the way.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::vector<std::string> Lines(const std::string& text);

#endif
