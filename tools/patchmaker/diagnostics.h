// Compiler-style messages about a project: "FILE:LINE:COL: error: TEXT" (or
// "warning:"), one a line, written as they are found and kept for the
// caller. LINE and COL are counted from 1 in the file as its author wrote
// it; a message about a whole file leaves them out ("FILE: error: TEXT").
//
// Messages are held until Flush (or the end of the Diagnostics) and then
// printed in the order of their files and lines, whatever order the checks
// found them in.
//
// With warnings treated as errors, a warning is printed and counted as an
// error and marked "[--warnings-as-errors]", the way a compiler marks a
// promoted warning. Quiet mode prints errors only; warnings are still kept
// and counted. At most MessageLimit messages are printed, as a compiler
// stops at so many errors; the rest are counted and kept, and a line says
// how many were not shown.
#ifndef PATCHMAKER_DIAGNOSTICS_H
#define PATCHMAKER_DIAGNOSTICS_H

#include <stdio.h>

#include <string>
#include <vector>

// Where a message points. Line 0: the file as a whole; column 0: the line.
struct Where {
  std::string File;
  int Line = 0;
  int Column = 0;
};

struct Diagnostic {
  bool IsError = false;  // after promotion: a promoted warning is an error
  bool Promoted = false;
  Where At;
  std::string Text;
};

class Diagnostics {
 public:
  // Messages go to `sink` as they come; a null sink prints nothing.
  explicit Diagnostics(FILE* sink = stderr) : sink_(sink) {}
  ~Diagnostics() { Flush(); }
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  void SetWarningsAsErrors(bool on) { warningsAsErrors_ = on; }
  void SetQuiet(bool on) { quiet_ = on; }

  void Error(const Where& at, const std::string& text);
  void Warning(const Where& at, const std::string& text);

  // Prints the messages not printed yet, sorted by file, line and column.
  void Flush();

  int ErrorCount() const { return errors_; }
  int WarningCount() const { return warnings_; }
  // Errors, promoted warnings included: the project must not be built.
  bool Failed() const { return errors_ != 0; }
  const std::vector<Diagnostic>& All() const { return all_; }

  // The line as it is printed, without its line end.
  static std::string Format(const Diagnostic& diagnostic);

 private:
  void Add(Diagnostic diagnostic);

  static const size_t MessageLimit = 100;

  FILE* sink_;
  size_t shown_ = 0;  // messages printed so far
  bool warningsAsErrors_ = false;
  bool quiet_ = false;
  int errors_ = 0;
  int warnings_ = 0;
  std::vector<Diagnostic> all_;
  size_t printed_ = 0;  // all_[0, printed_) have been printed
};

#endif
