// Conversions through iconv. Code page 932 is Windows' Shift-JIS: 0x5C is
// the backslash (not a yen sign) and the vendor extensions are included,
// which is what the updater's system reads.
#include "code_page.h"

#include <errno.h>
#include <iconv.h>

static bool Convert(const char* to, const char* from, const std::string& in,
                    std::string* out) {
  out->clear();
  iconv_t converter = iconv_open(to, from);
  if (converter == (iconv_t)-1) return false;
  char* source = const_cast<char*>(in.data());
  size_t left = in.size();
  bool ok = true;
  char buffer[1024];
  while (left > 0) {
    char* target = buffer;
    size_t room = sizeof buffer;
    size_t done = iconv(converter, &source, &left, &target, &room);
    out->append(buffer, (size_t)(target - buffer));
    if (done == (size_t)-1 && errno != E2BIG) {
      ok = false;  // a character without a counterpart, or a broken one
      break;
    }
  }
  iconv_close(converter);
  return ok;
}

bool Utf8ToCp932(const std::string& utf8, std::string* cp932) {
  return Convert("CP932", "UTF-8", utf8, cp932);
}

bool Cp932ToUtf8(const std::string& cp932, std::string* utf8) {
  return Convert("UTF-8", "CP932", cp932, utf8);
}
