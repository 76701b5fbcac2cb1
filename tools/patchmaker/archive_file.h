// Archives as patchmaker handles them: archive files mapped into memory
// (read only, so only the pages in use are read), the archive of a patch
// executable taken out of it, both opened through the same reader the
// updater uses, and member names checked before they become file names.
#ifndef PATCHMAKER_ARCHIVE_FILE_H
#define PATCHMAKER_ARCHIVE_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "archive/container.h"

// The whole file; false with *error set (the reason, without the path).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes,
                   std::string* error);
// The one archive argument of a command that takes no options (list,
// test); "--" ends the options. false after a usage error, *status then
// holds the exit status.
bool SingleArchiveArgument(int argc, char** argv, const char* command,
                           std::string* archive, int* status);
// The archive of a file, mapped read-only: a bare archive, or the archive
// resource of a patch executable within the mapped program.
class MappedArchive {
 public:
  MappedArchive() = default;
  MappedArchive(const MappedArchive&) = delete;
  MappedArchive& operator=(const MappedArchive&) = delete;
  ~MappedArchive();
  const uint8_t* Bytes() const { return bytes_; }
  size_t Size() const { return size_; }
  // Maps the file and finds the archive in it. false after an error line.
  bool Load(const std::string& path);
  // Holds an archive made in memory (a project packed on the fly).
  void Hold(std::vector<uint8_t> bytes);
  // Lets the pages under [bytes, bytes + size), bytes that have been read,
  // leave the process's memory: a mapping reads them from the file again
  // when they are needed. So a walk through an archive larger than memory
  // holds one member's pages at a time. Nothing for an archive held.
  void Release(const uint8_t* bytes, size_t size) const;

 private:
  bool Map(const std::string& path, std::string* error);

  const uint8_t* bytes_ = nullptr;  // the archive
  size_t size_ = 0;
  const uint8_t* mapBase_ = nullptr;  // the whole file's mapping
  size_t mapSize_ = 0;
  bool mapped_ = false;
  std::vector<uint8_t> copy_;  // an archive made in memory (Hold)
};

// Loads the archive (a bare archive or a patch executable) and opens it as
// the process's archive (the mapping must outlive its use). false after an
// error line.
bool LoadArchive(const std::string& path, MappedArchive* archive);
// Why the member cannot be restored as the updater would restore it, or
// empty when it can. Decodes piece by piece and drops the content, so a
// member of any size is checked in the same small memory.
std::string MemberProblem(const ArchiveEntry* entry, const uint8_t* stored);

// A key under which names that the updater takes for the same name
// (SysCompareNoCase) are equal: ASCII letters folded to lower case, except
// the second byte of a double-byte character, which is compared as it is.
std::string NameKey(const std::string& name);
// The record's name up to its zero byte; false (and a printable stand-in in
// *name) when the field holds no zero byte and so no valid name.
bool MemberName(const ArchiveEntry* entry, std::string* name);
// 1 when the name can be written as a file inside the target folder: not
// empty, not "." or "..", and no folder separator (walked by characters of
// the archive's code page).
bool SafeFileName(const std::string& name);

#endif
