// The version record of a patch executable (resource type 16, id 1): what
// the shell's properties page shows about the file. The stub carries one
// for itself; `build` replaces it with one that names the patch: its
// product (the game's title), its company and its version, with the file
// description kept as "Game patch program".
#ifndef PATCHMAKER_VERSION_RECORD_H
#define PATCHMAKER_VERSION_RECORD_H

#include <stdint.h>

#include <string>
#include <vector>

// The texts of the record, in UTF-8. An empty text leaves its value out.
struct VersionFacts {
  std::string ProductName;
  std::string CompanyName;
  std::string Version;  // shown as written; its numbers give the fixed part
};

// The four numbers of a version text: the dot-separated runs of digits
// from its first digit on ("Ver1.02b" gives 1.2.0.0), at most four, each
// capped at 65535. All zero when the text has no digit.
void VersionNumbers(const std::string& text, uint16_t numbers[4]);

// The record's bytes: the fixed part (file and product version from
// VersionNumbers, an application for Windows NT), then the texts in one
// table for Japanese in code page 932 (what the updater's other resources
// are written for) and the translation that names that table. Text that is
// no valid UTF-8 has its bad bytes replaced by U+FFFD.
std::vector<uint8_t> BuildVersionRecord(const VersionFacts& facts);

#endif
