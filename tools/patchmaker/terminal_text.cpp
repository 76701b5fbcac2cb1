// Converting code page 932 names for the terminal.
#include "terminal_text.h"

#include <stdio.h>

#include "code_page.h"

std::string NameForTerminal(const std::string& name) {
  std::string utf8;
  if (Cp932ToUtf8(name, &utf8)) return utf8;
  std::string shown;
  for (unsigned char byte : name) {
    if (byte >= 0x20 && byte < 0x7F) {
      shown += (char)byte;
    } else {
      char text[8];
      snprintf(text, sizeof text, "\\x%02X", byte);
      shown += text;
    }
  }
  return shown;
}
