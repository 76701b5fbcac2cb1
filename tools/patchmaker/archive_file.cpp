// Reading archive files and checking member names.
#include "archive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/member_reader.h"
#include "patch_executable.h"
#include "platform/platform.h"
#include "report.h"

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes,
                   std::string* error) {
  bytes->clear();
  FILE* file = fopen(path.c_str(), "rb");
  if (file == 0) {
    *error = strerror(errno);
    return false;
  }
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  bool failed = ferror(file) != 0;
  int savedErrno = errno;
  fclose(file);
  if (failed) {
    *error = strerror(savedErrno);
    return false;
  }
  return true;
}

// A patch executable carries the archive as its resource; anything that
// starts like a Windows program is read as one. Sets *isProgram and, for a
// program, where its archive lies in the file (*offset, *length); false
// (reported) when a program carries none or cannot be read.
static bool LocateArchiveIn(const std::string& path, const uint8_t* bytes, size_t size,
                            uint64_t* offset, uint32_t* length, bool* isProgram) {
  *isProgram = size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
  if (!*isProgram) return true;
  std::string error;
  PatchLookup found = LocateEmbeddedArchive(bytes, size, offset, length, &error);
  if (found == NoArchive) {
    ReportError(path + ": " + error);
    return false;
  }
  if (found != PatchFound) {
    ReportError(path + ": neither an archive nor a readable patch executable (" +
                error + ")");
    return false;
  }
  return true;
}

MappedArchive::~MappedArchive() {
  if (mapped_) munmap((void*)mapBase_, mapSize_);
}

bool MappedArchive::Map(const std::string& path, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    *error = strerror(errno);
    return false;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = S_ISDIR(status.st_mode) ? strerror(EISDIR) : "not a regular file";
    close(fd);
    return false;
  }
  size_ = (size_t)status.st_size;
  if (size_ == 0) {
    // Nothing to map; an empty image is simply too short to be an archive.
    static const uint8_t nothing = 0;
    bytes_ = &nothing;
    close(fd);
    return true;
  }
  void* at = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
  int savedErrno = errno;
  close(fd);
  if (at == MAP_FAILED) {
    *error = strerror(savedErrno);
    return false;
  }
  bytes_ = (const uint8_t*)at;
  mapBase_ = bytes_;
  mapSize_ = size_;
  mapped_ = true;
  return true;
}

void MappedArchive::Hold(std::vector<uint8_t> bytes) {
  if (mapped_) munmap((void*)mapBase_, mapSize_);
  mapped_ = false;
  copy_ = std::move(bytes);
  bytes_ = copy_.data();
  size_ = copy_.size();
}

void MappedArchive::Release(const uint8_t* bytes, size_t size) const {
  if (!mapped_ || size == 0) return;
  // The mapping is private and never written, so dropping any of its pages
  // loses nothing; the range is widened to whole pages within it.
  uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  uintptr_t base = (uintptr_t)mapBase_;
  uintptr_t start = (uintptr_t)bytes & ~(page - 1);
  uintptr_t end = ((uintptr_t)bytes + size + page - 1) & ~(page - 1);
  if (start < base) start = base;
  if (end > base + mapSize_) end = base + mapSize_;
  if (end > start) madvise((void*)start, end - start, MADV_DONTNEED);
}

bool MappedArchive::Load(const std::string& path) {
  std::string error;
  if (!Map(path, &error)) {
    ReportError(path + ": cannot read: " + error);
    return false;
  }
  // A patch executable stays mapped as a whole; the archive is the part of
  // the mapping its resource occupies, so only the pages in use are read.
  uint64_t offset;
  uint32_t length;
  bool isProgram;
  if (!LocateArchiveIn(path, bytes_, size_, &offset, &length, &isProgram)) return false;
  if (isProgram) {
    bytes_ += offset;
    size_ = length;
  }
  if (size_ > 0xFFFFFFFFu) {
    ReportError(path + ": larger than 4 GiB, not an archive");
    return false;
  }
  return true;
}

bool LoadArchive(const std::string& path, MappedArchive* archive) {
  if (!archive->Load(path)) return false;
  if (OpenArchiveImage(archive->Bytes(), (uint32_t)archive->Size()) != Opened) {
    ReportError(path + ": not a readable archive (header or directory damaged)"
                " nor a patch executable");
    return false;
  }
  return true;
}

std::string MemberProblem(const ArchiveEntry* entry, const uint8_t* stored) {
  std::string name;
  if (!MemberName(entry, &name)) return "its name is not terminated";
  if (stored == 0) return "its stored bytes lie outside the archive";
  MemberReader reader;
  int allocFailed;
  if (!OpenMemberReader(&reader, entry, stored, &allocFailed)) {
    return allocFailed ? "not enough memory to decode it"
                       : "its stored bytes do not decode";
  }
  bool decoded = true;
  for (;;) {
    const uint8_t* piece;
    uint32_t count;
    if (!ReadMemberPiece(&reader, &piece, &count)) {
      decoded = false;
      break;
    }
    if (count == 0) break;
  }
  CloseMemberReader(&reader);
  return decoded ? std::string() : "its stored bytes do not decode";
}

std::string NameKey(const std::string& name) {
  std::string key = name;
  for (size_t i = 0; i < key.size(); i++) {
    unsigned char c = (unsigned char)key[i];
    if (SysIsLeadByte(c) && i + 1 < key.size()) {
      i++;  // the second byte stays as it is
      continue;
    }
    if (c >= 'A' && c <= 'Z') key[i] = (char)(c - 'A' + 'a');
  }
  return key;
}

bool MemberName(const ArchiveEntry* entry, std::string* name) {
  const void* end = memchr(entry->Name, 0, ARCHIVE_NAME_SIZE);
  if (end == 0) {
    *name = "(unterminated name)";
    return false;
  }
  name->assign(entry->Name, (const char*)end - entry->Name);
  return true;
}

bool SafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The host's separator is refused wherever it stands (it is never the
  // second byte of a double-byte character); a backslash only where it is
  // a character of its own.
  if (name.find('/') != std::string::npos) return false;
  for (size_t i = 0; i < name.size(); i++) {
    unsigned char c = (unsigned char)name[i];
    if (SysIsLeadByte(c) && i + 1 < name.size()) {
      i++;  // a trailing byte belongs to its character
      continue;
    }
    if (c == '\\') return false;
  }
  return true;
}

bool SingleArchiveArgument(int argc, char** argv, const char* command,
                           std::string* archive, int* status) {
  std::vector<std::string> arguments;
  bool optionsEnded = false;
  for (int i = 0; i < argc; i++) {
    std::string argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      *status = UsageError("unknown option '" + argument + "'", command);
      return false;
    }
    arguments.push_back(argument);
  }
  if (arguments.size() != 1) {
    *status = UsageError(std::string(command) + " takes one archive", command);
    return false;
  }
  *archive = arguments[0];
  return true;
}
