// Windows executables (PE32 and PE32+) as patchmaker reads and rewrites
// them: the headers, the section table and the data directories, checked
// against the file before anything is read through them, the mapping of
// relative virtual addresses to file bytes, and the header checksum.
#ifndef PATCHMAKER_PE_IMAGE_H
#define PATCHMAKER_PE_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

enum {
  PE_MACHINE_I386 = 0x014C,
  PE_MACHINE_AMD64 = 0x8664,
  PE_DIRECTORY_RESOURCE = 2,
  PE_DIRECTORY_CERTIFICATE = 4,
  PE_DIRECTORY_RELOCATION = 5,
};

struct PeSection {
  char Name[9];  // NUL-terminated copy of the 8-byte field
  uint32_t VirtualSize;
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
  uint32_t Characteristics;
};

struct PeDirectory {
  uint32_t Rva;
  uint32_t Size;
};

// A parsed view of an executable held in memory; Bytes must outlive it.
struct PeImage {
  const uint8_t* Bytes = 0;
  size_t Size = 0;
  uint16_t Machine = 0;
  bool Plus = false;              // PE32+ (64-bit) optional header
  size_t FileHeaderOffset = 0;    // the COFF file header, after "PE\0\0"
  size_t OptionalHeaderOffset = 0;
  size_t SectionTableOffset = 0;
  uint32_t SectionAlignment = 0;
  uint32_t FileAlignment = 0;
  uint32_t SizeOfHeaders = 0;
  uint32_t DirectoryCount = 0;    // data directories present (16 at most used)
  size_t DirectoriesOffset = 0;
  std::vector<PeSection> Sections;
};

// Reads and checks the headers and the section table: every offset and
// size is tested against the file, so that later reads through the view
// stay inside it. false with *error set to one phrase otherwise.
bool ParsePeImage(const uint8_t* bytes, size_t size, PeImage* image,
                  std::string* error);

// The data directory `index`, zero when the header has fewer.
PeDirectory PeDirectoryAt(const PeImage& image, uint32_t index);

// The section whose virtual range holds `rva`, or -1.
int PeSectionOf(const PeImage& image, uint32_t rva);

// Copies `size` bytes at `rva` into *out. The range must lie inside one
// section; bytes beyond the section's raw data read as zero, as the loader
// gives them. false when the range leaves its section.
bool PeReadRva(const PeImage& image, uint32_t rva, uint32_t size,
               std::vector<uint8_t>* out);

// Offset of the optional header's CheckSum field.
size_t PeChecksumOffset(const PeImage& image);

// The image checksum as the loader and the signing tools compute it: the
// file's 16-bit words summed with end-around carry, the CheckSum field
// counted as zero, plus the file's length.
uint32_t PeChecksum(const uint8_t* bytes, size_t size, size_t checksumOffset);

// The same checksum over a file that passes by in pieces of any size (a
// piece may end in the middle of a word), so that an executable written
// to a file piece by piece need not be held whole or read again.
class PeChecksumSum {
 public:
  explicit PeChecksumSum(size_t checksumOffset) : checksumOffset_(checksumOffset) {}
  // The next `size` bytes of the file.
  void Add(const uint8_t* bytes, size_t size);
  // The checksum of all the bytes added.
  uint32_t Value() const;

 private:
  void AddWord(uint64_t at, uint32_t word);

  uint64_t checksumOffset_;
  uint64_t sum_ = 0;
  uint64_t size_ = 0;     // bytes added so far
  int pending_ = -1;      // the first byte of a word cut by a piece's end
};

// The machine's name for messages ("i686", "x86_64", or the number).
std::string PeMachineName(uint16_t machine);

// Little-endian access used by the PE code.
uint16_t PeGet16(const uint8_t* at);
uint32_t PeGet32(const uint8_t* at);
void PePut16(uint8_t* at, uint16_t value);
void PePut32(uint8_t* at, uint32_t value);

#endif
