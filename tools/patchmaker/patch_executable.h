// A patch executable: an updater stub with the archive as its resource
// "UPDATE"/102. Writing one rebuilds the stub's resource section with the
// archive added; reading one finds the archive again.
#ifndef PATCHMAKER_PATCH_EXECUTABLE_H
#define PATCHMAKER_PATCH_EXECUTABLE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "icon_file.h"

// What a build changes in the stub besides adding the archive.
struct StubChanges {
  std::vector<uint8_t> VersionRecord;  // replaces the version record; empty: kept
  std::vector<IconImage> Icon;         // becomes the program's icon; empty: kept
};

// The stub with `archive` as its resource "UPDATE", id 102, language
// neutral (what the updater's FindResourceA finds whatever the user's
// language), every other resource kept. The new resource section replaces
// the old one in place when only the base relocations follow it (they are
// moved behind it), otherwise it becomes a new last section. SizeOfImage,
// SizeOfInitializedData and the checksum are recomputed and the
// certificate table is dropped (a signature would no longer match).
// `changes` replace the version record and the icon when they are given. The
// same stub and archive always give the same bytes. false with *error set
// to one phrase when the stub cannot carry it.
bool EmbedArchive(const std::vector<uint8_t>& stub,
                  const std::vector<uint8_t>& archive, const StubChanges& changes,
                  std::vector<uint8_t>* executable, std::string* error);

// Where StreamEmbeddedArchive reads the archive and writes the executable.
// Each gives false when it failed (and keeps the reason itself).
struct EmbedStreams {
  // `size` bytes of the archive from `offset`.
  std::function<bool(uint64_t offset, uint8_t* bytes, size_t size)> ReadArchive;
  // The executable's next bytes.
  std::function<bool(const uint8_t* bytes, size_t size)> Write;
  // Bytes already written, written again (the checksum, known at the end).
  std::function<bool(uint64_t offset, const uint8_t* bytes, size_t size)> Rewrite;
};

// The same executable, written as it is made: what comes before the
// archive's bytes (the headers, the sections, the resource directory) is
// made in memory, the archive follows from ReadArchive a piece at a time,
// then the rest (other resources' data, relocations, padding); the
// checksum is summed on the way and written into the header last. So an
// archive of any size costs about one piece of memory. The bytes are
// EmbedArchive's, which is this form writing into memory. On false the
// output is unusable.
bool StreamEmbeddedArchive(const std::vector<uint8_t>& stub, uint64_t archiveSize,
                           const StubChanges& changes, const EmbedStreams& streams,
                           std::string* error);

enum PatchLookup {
  PatchFound,       // *archive holds the resource's bytes
  NotExecutable,    // not a Windows executable at all (*error says why)
  NoArchive,        // an executable without the resource
  BrokenExecutable  // an executable whose headers or resources are damaged
};

// Finds the archive resource in `bytes`.
PatchLookup FindEmbeddedArchive(const std::vector<uint8_t>& bytes,
                                std::vector<uint8_t>* archive,
                                std::string* error);
// The same without copying: where the resource's bytes lie in the file
// (*offset, *length), for a reader that maps it.
PatchLookup LocateEmbeddedArchive(const uint8_t* bytes, size_t size, uint64_t* offset,
                                  uint32_t* length, std::string* error);

// The machine type of an executable (0 with *error set when the headers are
// unreadable).
uint16_t ExecutableMachine(const std::vector<uint8_t>& bytes, std::string* error);

#endif
