// A progress bar for long work, on stderr and only when stderr is a
// terminal: bytes and members done of the total, redrawn in place.
#ifndef PATCHMAKER_PROGRESS_H
#define PATCHMAKER_PROGRESS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

class ProgressBar {
 public:
  // `quiet` (the -q option) silences it like a stderr that is no terminal.
  ProgressBar(const std::string& label, uint64_t totalBytes, size_t totalMembers,
              bool quiet);
  ~ProgressBar();
  void Update(size_t members, uint64_t bytes);
  // Clears the bar's line, so that what follows starts on a clean line.
  void Finish();
  bool Shown() const { return shown_; }

 private:
  std::string label_;
  uint64_t totalBytes_;
  size_t totalMembers_;
  bool enabled_;
  bool shown_ = false;
  int lastPermille_ = -1;
};

#endif
