// Converting code page 932 names for the terminal with iconv.
#include "terminal_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>

void UseTerminalLocale() { setlocale(LC_CTYPE, ""); }

namespace {

std::string TerminalEncoding() {
  const char* codeset = nl_langinfo(CODESET);
  // The C locale reports ASCII; names in it would be nothing but escapes,
  // so such a terminal is taken to be UTF-8 like nearly every other.
  if (codeset == 0 || *codeset == 0 || strcmp(codeset, "ANSI_X3.4-1968") == 0) {
    return "UTF-8";
  }
  return codeset;
}

void Escape(unsigned char byte, std::string* out) {
  char text[8];
  snprintf(text, sizeof text, "\\x%02X", byte);
  *out += text;
}

}  // namespace

std::string NameForTerminal(const std::string& name) {
  iconv_t converter = iconv_open(TerminalEncoding().c_str(), "CP932");
  if (converter == (iconv_t)-1) return name;
  std::string out;
  size_t at = 0;
  while (at < name.size()) {
    // One character at a time (one or two bytes), so that a byte that does
    // not convert is escaped alone and the rest still converts.
    unsigned char lead = (unsigned char)name[at];
    size_t width = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) &&
                           at + 1 < name.size()
                       ? 2
                       : 1;
    char input[2] = {name[at], width == 2 ? name[at + 1] : (char)0};
    char output[16];
    char* in = input;
    char* outAt = output;
    size_t inLeft = width, outLeft = sizeof output;
    if (lead < 0x80 && lead >= 0x20) {
      out += (char)lead;
    } else if (iconv(converter, &in, &inLeft, &outAt, &outLeft) != (size_t)-1 && inLeft == 0) {
      out.append(output, outAt - output);
    } else {
      iconv(converter, 0, 0, 0, 0);
      for (size_t i = 0; i < width; i++) Escape((unsigned char)name[at + i], &out);
    }
    at += width;
  }
  iconv_close(converter);
  return out;
}
