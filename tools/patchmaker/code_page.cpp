// Character-by-character conversion between UTF-8 and code page 932.
// Code page 932 is Windows' Shift-JIS: 0x5C is the backslash (not a yen
// sign) and the vendor extensions are included, which is what the
// updater's system reads.
#include "code_page.h"

#include <iconv.h>
#include <stdio.h>

#include "platform/platform.h"

namespace {

// One conversion direction, opened once per process and reset before each
// character (both encodings are stateless, the reset only clears a failed
// conversion's leftovers).
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != (iconv_t)-1) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole of `in` converted, or false.
  bool Convert(const std::string& in, std::string* out) {
    if (handle_ == (iconv_t)-1) return false;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* source = const_cast<char*>(in.data());
    size_t sourceLeft = in.size();
    char* target = buffer;
    size_t targetLeft = sizeof buffer;
    if (iconv(handle_, &source, &sourceLeft, &target, &targetLeft) == (size_t)-1)
      return false;
    if (sourceLeft != 0) return false;
    out->assign(buffer, (size_t)(target - buffer));
    return true;
  }

 private:
  iconv_t handle_;
};

Converter& ToCp932() {
  static Converter converter("CP932", "UTF-8");
  return converter;
}

Converter& FromCp932() {
  static Converter converter("UTF-8", "CP932");
  return converter;
}

// Length of the UTF-8 character that starts at text[at], or 0 when the
// bytes there are no valid character.
size_t Utf8CharLength(const std::string& text, size_t at) {
  unsigned char lead = (unsigned char)text[at];
  size_t length;
  uint32_t code;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; i++) {
    unsigned char next = (unsigned char)text[at + i];
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
  if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
  return length;
}

std::string HexBytes(const std::string& bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    char hex[8];
    snprintf(hex, sizeof hex, "%s0x%02X", text.empty() ? "" : " ", byte);
    text += hex;
  }
  return text;
}

}  // namespace

bool IsUtf8(const std::string& text, size_t* badOffset) {
  for (size_t at = 0; at < text.size();) {
    size_t length = Utf8CharLength(text, at);
    if (length == 0) {
      if (badOffset != nullptr) *badOffset = at;
      return false;
    }
    at += length;
  }
  return true;
}

bool HasNonAscii(const std::string& text) {
  for (unsigned char byte : text) {
    if (byte >= 0x80) return true;
  }
  return false;
}

bool Utf8ToCp932(const std::string& utf8, std::string* out,
                 std::vector<CodePageProblem>* problems) {
  out->clear();
  bool carried = true;
  int column = 0;
  for (size_t at = 0; at < utf8.size();) {
    column++;
    size_t length = Utf8CharLength(utf8, at);
    bool broken = length == 0;
    if (broken) length = 1;
    std::string character = utf8.substr(at, length);
    at += length;
    if (broken) {
      carried = false;
      out->push_back('?');
      if (problems != nullptr) problems->push_back({column, HexBytes(character), "no UTF-8"});
      continue;
    }
    if (length == 1 && (unsigned char)character[0] < 0x80) {
      out->append(character);
      continue;
    }
    std::string converted;
    std::string reason;
    if (!ToCp932().Convert(character, &converted)) {
      reason = "code page 932 has no such character";
    } else if (converted.size() == 1 && (unsigned char)converted[0] < 0x80) {
      reason = "code page 932 would turn it into '" + converted + "'";
    }
    if (reason.empty()) {
      out->append(converted);
      continue;
    }
    carried = false;
    out->push_back('?');
    if (problems != nullptr) problems->push_back({column, character, reason});
  }
  return carried;
}

bool Cp932ToUtf8(const std::string& cp932, std::string* out,
                 std::vector<CodePageProblem>* problems) {
  out->clear();
  bool valid = true;
  int column = 0;
  for (size_t at = 0; at < cp932.size();) {
    column++;
    unsigned char byte = (unsigned char)cp932[at];
    if (byte < 0x80) {
      out->push_back((char)byte);
      at++;
      continue;
    }
    size_t length = SysIsLeadByte(byte) && at + 1 < cp932.size() ? 2 : 1;
    std::string character = cp932.substr(at, length);
    at += length;
    std::string converted;
    if (FromCp932().Convert(character, &converted)) {
      out->append(converted);
      continue;
    }
    valid = false;
    out->append("\xEF\xBF\xBD");
    if (problems != nullptr) {
      problems->push_back({column, HexBytes(character),
                           SysIsLeadByte(byte) && length == 1
                               ? "a first byte of code page 932 without its second"
                               : "no character of code page 932"});
    }
  }
  return valid;
}

std::string Cp932ToDisplay(const std::string& cp932) {
  std::string text;
  Cp932ToUtf8(cp932, &text, nullptr);
  return text;
}
