// Text between the author's machine and the updater's: UTF-8 (file names
// on this system, and UPDATE.INI when written in it) and code page 932
// (Shift-JIS as Windows has it: every text the updater reads). Conversions
// go through the C library's iconv ("CP932"), one character at a time, so
// that a character that cannot be carried is named with its column.
//
// A UTF-8 character counts as carried only when code page 932 gives it a
// character of its own. The C library maps a few characters onto ASCII
// (the yen sign onto the backslash, the overline onto the tilde); in a
// path that would turn a name into a folder separator, so these are
// refused. Characters that Windows folds onto one code (the wave dash and
// the full-width tilde, for instance) are carried: the updater sees the
// Windows form.
#ifndef PATCHMAKER_CODE_PAGE_H
#define PATCHMAKER_CODE_PAGE_H

#include <stddef.h>

#include <string>
#include <vector>

// One character that a conversion could not carry.
struct CodePageProblem {
  int Column = 0;         // counted in characters from 1
  std::string Character;  // as it was written (UTF-8), or its bytes in hex
  std::string Reason;
};

// Valid UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF);
// false with the offset of the first byte that breaks it.
bool IsUtf8(const std::string& text, size_t* badOffset);
// True when some byte lies outside ASCII.
bool HasNonAscii(const std::string& text);

// UTF-8 to code page 932. Characters it cannot carry (and bytes that are
// no UTF-8) become '?' in *out and are listed in *problems when given;
// true when there were none.
bool Utf8ToCp932(const std::string& utf8, std::string* out,
                 std::vector<CodePageProblem>* problems = nullptr);
// Code page 932 to UTF-8, walked by characters of the code page; bytes that
// form no character become U+FFFD and are listed in *problems when given;
// true when there were none.
bool Cp932ToUtf8(const std::string& cp932, std::string* out,
                 std::vector<CodePageProblem>* problems = nullptr);
// Code page 932 text as messages and file names show it (UTF-8).
std::string Cp932ToDisplay(const std::string& cp932);

#endif
