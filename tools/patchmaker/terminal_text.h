// Member names as the terminal shows them. Names are stored in code page
// 932; the terminal's encoding is the locale's (UTF-8 on a usual Linux
// system, also assumed when the locale is plain ASCII).
#ifndef PATCHMAKER_TERMINAL_TEXT_H
#define PATCHMAKER_TERMINAL_TEXT_H

#include <string>

// Takes the encoding from the environment (LC_ALL, LC_CTYPE, LANG); called
// once at start.
void UseTerminalLocale();

// `name` converted from code page 932 to the terminal's encoding. Bytes
// that do not convert are shown as \xNN, so every name prints as one line.
std::string NameForTerminal(const std::string& name);

#endif
