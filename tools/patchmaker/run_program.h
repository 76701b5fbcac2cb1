// Running another program (the signing tool) and collecting what it says.
#ifndef PATCHMAKER_RUN_PROGRAM_H
#define PATCHMAKER_RUN_PROGRAM_H

#include <string>
#include <vector>

struct ProgramResult {
  bool Started = false;  // false: the program could not be run at all
  int Status = -1;       // its exit status; -1 when a signal ended it
  std::string Output;    // stdout and stderr together
};

// Runs arguments[0], looked up in PATH, with no shell in between.
ProgramResult RunProgram(const std::vector<std::string>& arguments);

#endif
