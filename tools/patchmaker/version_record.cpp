// The version record is a tree of blocks, each a length, the length of its
// value, a type (1 for text, 0 for binary), a NUL-ended UTF-16 key, its
// value and its children, every key, value and child starting on a 4-byte
// boundary. A block's length counts its children and the padding between
// them but not the padding after its last child; the readers of the record
// walk children by these lengths, so they must be exact.
#include "version_record.h"

#include <stdio.h>

namespace {

const uint32_t kFixedSignature = 0xFEEF04BD;
const uint32_t kFixedStructureVersion = 0x00010000;
const uint32_t kOsNtWindows32 = 0x00040004;
const uint32_t kFileTypeApplication = 1;
const uint16_t kJapanese = 0x0411;
const uint16_t kCodePage932 = 932;

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = (unsigned char)text[i];
    uint32_t code = 0xFFFD;
    size_t length = 1;
    size_t need = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2
                                   : (lead >> 3) == 30 ? 3 : 4;
    if (need == 0) {
      code = lead;
    } else if (need < 4 && i + need < text.size()) {
      uint32_t value = lead & (0x3F >> need);
      bool valid = true;
      for (size_t k = 1; k <= need; k++) {
        unsigned char next = (unsigned char)text[i + k];
        if ((next & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        value = value << 6 | (next & 0x3F);
      }
      static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
      if (valid && value >= kSmallest[need] && value <= 0x10FFFF &&
          (value < 0xD800 || value > 0xDFFF)) {
        code = value;
        length = need + 1;
      }
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back((char16_t)(0xD800 | code >> 10));
      out.push_back((char16_t)(0xDC00 | (code & 0x3FF)));
    } else {
      out.push_back((char16_t)code);
    }
    i += length;
  }
  return out;
}

void Put16(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back((uint8_t)value);
  out->push_back((uint8_t)(value >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void PutText(std::vector<uint8_t>* out, const std::u16string& text) {
  for (char16_t unit : text) Put16(out, unit);
  Put16(out, 0);
}

void Align4(std::vector<uint8_t>* out) {
  while (out->size() % 4 != 0) out->push_back(0);
}

// One block: header, key and value; children are appended by the caller
// between Open and Close.
size_t Open(std::vector<uint8_t>* out, const char* key, uint16_t valueLength, bool text) {
  Align4(out);
  size_t start = out->size();
  Put16(out, 0);  // the length, set by Close
  Put16(out, valueLength);
  Put16(out, text ? 1 : 0);
  PutText(out, Utf16(key));
  Align4(out);
  return start;
}

void Close(std::vector<uint8_t>* out, size_t start) {
  size_t length = out->size() - start;
  (*out)[start] = (uint8_t)length;
  (*out)[start + 1] = (uint8_t)(length >> 8);
}

void PutString(std::vector<uint8_t>* out, const char* key, const std::string& value) {
  std::u16string text = Utf16(value);
  // The value length of a text counts UTF-16 units with the closing NUL.
  size_t start = Open(out, key, (uint16_t)(text.size() + 1), true);
  PutText(out, text);
  Close(out, start);
}

}  // namespace

void VersionNumbers(const std::string& text, uint16_t numbers[4]) {
  for (int i = 0; i < 4; i++) numbers[i] = 0;
  size_t at = text.find_first_of("0123456789");
  int count = 0;
  while (at != std::string::npos && at < text.size() && count < 4) {
    uint32_t value = 0;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (uint32_t)(text[at] - '0');
      if (value > 65535) value = 65535;
      at++;
      digits++;
    }
    if (digits == 0) break;
    numbers[count++] = (uint16_t)value;
    if (at + 1 >= text.size() || text[at] != '.' || text[at + 1] < '0' || text[at + 1] > '9') {
      break;
    }
    at++;
  }
}

std::vector<uint8_t> BuildVersionRecord(const VersionFacts& facts) {
  // Texts of at most 32767 UTF-16 units each keep every length in 16 bits
  // once the record's other texts are added.
  VersionFacts limited = facts;
  for (std::string* text : {&limited.ProductName, &limited.CompanyName, &limited.Version}) {
    if (text->size() > 4096) text->resize(4096);
  }
  uint16_t numbers[4];
  VersionNumbers(limited.Version, numbers);
  uint32_t high = (uint32_t)numbers[0] << 16 | numbers[1];
  uint32_t low = (uint32_t)numbers[2] << 16 | numbers[3];

  std::vector<uint8_t> out;
  size_t root = Open(&out, "VS_VERSION_INFO", 52, false);
  Put32(&out, kFixedSignature);
  Put32(&out, kFixedStructureVersion);
  Put32(&out, high);  // file version
  Put32(&out, low);
  Put32(&out, high);  // product version
  Put32(&out, low);
  Put32(&out, 0x3F);  // every flag is meaningful...
  Put32(&out, 0);     // ...and none is set: a release build
  Put32(&out, kOsNtWindows32);
  Put32(&out, kFileTypeApplication);
  Put32(&out, 0);  // subtype
  Put32(&out, 0);  // no file date: the same inputs give the same bytes
  Put32(&out, 0);

  size_t strings = Open(&out, "StringFileInfo", 0, true);
  char tableKey[16];
  snprintf(tableKey, sizeof tableKey, "%04X%04X", kJapanese, kCodePage932);
  size_t table = Open(&out, tableKey, 0, true);
  if (!limited.CompanyName.empty()) PutString(&out, "CompanyName", limited.CompanyName);
  PutString(&out, "FileDescription", "Game patch program");
  if (!limited.Version.empty()) PutString(&out, "FileVersion", limited.Version);
  PutString(&out, "InternalName", "updater");
  PutString(&out, "OriginalFilename", "updater.exe");
  if (!limited.ProductName.empty()) PutString(&out, "ProductName", limited.ProductName);
  if (!limited.Version.empty()) PutString(&out, "ProductVersion", limited.Version);
  Close(&out, table);
  Close(&out, strings);

  size_t variables = Open(&out, "VarFileInfo", 0, true);
  size_t translation = Open(&out, "Translation", 4, false);
  Put16(&out, kJapanese);
  Put16(&out, kCodePage932);
  Close(&out, translation);
  Close(&out, variables);
  Close(&out, root);
  return out;
}
