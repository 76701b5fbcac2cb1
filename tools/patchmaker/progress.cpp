// The progress bar. It redraws only when the shown fraction changes, so a
// build of many small members does not flood the terminal.
#include "progress.h"

#include <stdio.h>
#include <unistd.h>

namespace {

std::string Size(uint64_t bytes) {
  char text[32];
  if (bytes < 1024 * 1024) {
    snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
  } else {
    snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  }
  return text;
}

}  // namespace

ProgressBar::ProgressBar(const std::string& label, uint64_t totalBytes,
                         size_t totalMembers, bool quiet)
    : label_(label),
      totalBytes_(totalBytes),
      totalMembers_(totalMembers),
      enabled_(!quiet && isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(size_t members, uint64_t bytes) {
  if (!enabled_) return;
  int permille = totalBytes_ ? (int)(bytes * 1000 / totalBytes_)
                             : (totalMembers_ ? (int)(members * 1000 / totalMembers_) : 1000);
  // A file that grew after it was measured must not overfill the bar.
  if (permille > 1000) permille = 1000;
  if (permille == lastPermille_) return;
  lastPermille_ = permille;
  const int width = 30;
  int filled = permille * width / 1000;
  std::string bar(filled, '#');
  bar.append(width - filled, '.');
  fprintf(stderr, "\r%s [%s] %3d%%  %s / %s  %zu/%zu members\033[K", label_.c_str(),
          bar.c_str(), permille / 10, Size(bytes).c_str(), Size(totalBytes_).c_str(),
          members, totalMembers_);
  fflush(stderr);
  shown_ = true;
}

void ProgressBar::Finish() {
  if (!shown_) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  shown_ = false;
}
