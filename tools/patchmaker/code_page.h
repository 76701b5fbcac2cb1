// Text between the host's encoding (UTF-8: file names on disk, terminals)
// and code page 932, the updater's encoding for UPDATE.INI, member names and
// every text it shows.
#ifndef PATCHMAKER_CODE_PAGE_H
#define PATCHMAKER_CODE_PAGE_H

#include <string>

// false when the text holds a character the target encoding cannot carry
// (or bytes that are not valid in the source encoding).
bool Utf8ToCp932(const std::string& utf8, std::string* cp932);
bool Cp932ToUtf8(const std::string& cp932, std::string* utf8);

#endif
