// Printing and counting the messages of a project check.
#include "diagnostics.h"

#include <algorithm>

std::string Diagnostics::Format(const Diagnostic& diagnostic) {
  std::string line = diagnostic.At.File;
  if (diagnostic.At.Line > 0) {
    line += ":" + std::to_string(diagnostic.At.Line);
    if (diagnostic.At.Column > 0) line += ":" + std::to_string(diagnostic.At.Column);
  }
  line += diagnostic.IsError ? ": error: " : ": warning: ";
  line += diagnostic.Text;
  if (diagnostic.Promoted) line += " [--warnings-as-errors]";
  return line;
}

void Diagnostics::Add(Diagnostic diagnostic) {
  if (diagnostic.IsError) {
    errors_++;
  } else {
    warnings_++;
  }
  all_.push_back(std::move(diagnostic));
}

void Diagnostics::Flush() {
  // Messages about a whole file come before those about its lines.
  std::stable_sort(all_.begin() + (long)printed_, all_.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     if (a.At.File != b.At.File) return a.At.File < b.At.File;
                     if (a.At.Line != b.At.Line) return a.At.Line < b.At.Line;
                     return a.At.Column < b.At.Column;
                   });
  size_t unshown = 0;
  for (; printed_ < all_.size(); printed_++) {
    const Diagnostic& diagnostic = all_[printed_];
    if (sink_ == nullptr || (!diagnostic.IsError && quiet_)) continue;
    if (shown_ == MessageLimit) {
      unshown++;
      continue;
    }
    fprintf(sink_, "%s\n", Format(diagnostic).c_str());
    shown_++;
  }
  // Counted all the same (the summary and the exit status), but a file
  // that is no text at all would otherwise give a line for every few bytes.
  if (unshown != 0) {
    fprintf(sink_, "patchmaker: %zu more message%s not shown (the first %zu are)\n", unshown,
            unshown == 1 ? "" : "s", MessageLimit);
  }
  if (sink_ != nullptr) fflush(sink_);
}

void Diagnostics::Error(const Where& at, const std::string& text) {
  Diagnostic diagnostic;
  diagnostic.IsError = true;
  diagnostic.At = at;
  diagnostic.Text = text;
  Add(std::move(diagnostic));
}

void Diagnostics::Warning(const Where& at, const std::string& text) {
  Diagnostic diagnostic;
  diagnostic.IsError = warningsAsErrors_;
  diagnostic.Promoted = warningsAsErrors_;
  diagnostic.At = at;
  diagnostic.Text = text;
  Add(std::move(diagnostic));
}
