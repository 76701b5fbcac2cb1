// Member names as the terminal shows them. Names are stored in code page
// 932; terminals here are UTF-8.
#ifndef PATCHMAKER_TERMINAL_TEXT_H
#define PATCHMAKER_TERMINAL_TEXT_H

#include <string>

// `name` in UTF-8. A name that is not valid code page 932 keeps its ASCII
// characters and shows every other byte as \xNN, so that it still prints
// as one readable line.
std::string NameForTerminal(const std::string& name);

#endif
