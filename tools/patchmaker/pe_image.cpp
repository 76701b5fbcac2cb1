// Parsing the headers of a Windows executable. Everything here reads
// bytes that come from outside (a stub named on the command line, a file
// handed to `list`), so every offset is checked against the file in 64-bit
// arithmetic before it is used, and a failure is one phrase, never a read
// past the end.
#include "pe_image.h"

#include <stdio.h>
#include <string.h>

namespace {

// The largest section count the loader accepts.
const uint32_t kMaxSections = 96;
const size_t kSectionHeaderSize = 40;

bool PowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

bool Fail(std::string* error, const char* text) {
  *error = text;
  return false;
}

}  // namespace

uint16_t PeGet16(const uint8_t* at) { return (uint16_t)(at[0] | at[1] << 8); }

uint32_t PeGet32(const uint8_t* at) {
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 |
         (uint32_t)at[3] << 24;
}

void PePut16(uint8_t* at, uint16_t value) {
  at[0] = (uint8_t)value;
  at[1] = (uint8_t)(value >> 8);
}

void PePut32(uint8_t* at, uint32_t value) {
  at[0] = (uint8_t)value;
  at[1] = (uint8_t)(value >> 8);
  at[2] = (uint8_t)(value >> 16);
  at[3] = (uint8_t)(value >> 24);
}

bool ParsePeImage(const uint8_t* bytes, size_t size, PeImage* image,
                  std::string* error) {
  *image = PeImage();
  image->Bytes = bytes;
  image->Size = size;
  if (size < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') {
    return Fail(error, "not a Windows executable (no MZ header)");
  }
  uint64_t peOffset = PeGet32(bytes + 0x3C);
  if (peOffset + 24 > size || memcmp(bytes + peOffset, "PE\0\0", 4) != 0) {
    return Fail(error, "not a Windows executable (no PE header)");
  }
  size_t file = (size_t)peOffset + 4;
  image->FileHeaderOffset = file;
  image->Machine = PeGet16(bytes + file);
  uint32_t sectionCount = PeGet16(bytes + file + 2);
  uint32_t optionalSize = PeGet16(bytes + file + 16);
  size_t optional = file + 20;
  image->OptionalHeaderOffset = optional;
  if ((uint64_t)optional + optionalSize > size || optionalSize < 2) {
    return Fail(error, "the optional header lies outside the file");
  }
  uint16_t magic = PeGet16(bytes + optional);
  if (magic == 0x10B) {
    image->Plus = false;
  } else if (magic == 0x20B) {
    image->Plus = true;
  } else {
    return Fail(error, "unknown optional header (neither PE32 nor PE32+)");
  }
  size_t countField = image->Plus ? 108 : 92;
  if (optionalSize < countField + 4) {
    return Fail(error, "the optional header is too short");
  }
  image->SectionAlignment = PeGet32(bytes + optional + 32);
  image->FileAlignment = PeGet32(bytes + optional + 36);
  image->SizeOfHeaders = PeGet32(bytes + optional + 60);
  uint32_t directories = PeGet32(bytes + optional + countField);
  if (directories > 16) directories = 16;
  if ((uint64_t)countField + 4 + (uint64_t)directories * 8 > optionalSize) {
    return Fail(error, "the data directories do not fit the optional header");
  }
  image->DirectoryCount = directories;
  image->DirectoriesOffset = optional + countField + 4;
  if (!PowerOfTwo(image->FileAlignment) || image->FileAlignment > 0x10000 ||
      !PowerOfTwo(image->SectionAlignment) ||
      image->SectionAlignment < image->FileAlignment) {
    return Fail(error, "invalid section or file alignment");
  }
  if (sectionCount == 0 || sectionCount > kMaxSections) {
    return Fail(error, "invalid number of sections");
  }
  image->SectionTableOffset = optional + optionalSize;
  if ((uint64_t)image->SectionTableOffset + sectionCount * kSectionHeaderSize >
      size) {
    return Fail(error, "the section table lies outside the file");
  }
  if (image->SizeOfHeaders > size ||
      image->SectionTableOffset + sectionCount * kSectionHeaderSize >
          image->SizeOfHeaders) {
    return Fail(error, "SizeOfHeaders does not cover the section table");
  }

  uint64_t previousEnd = 0;
  for (uint32_t i = 0; i < sectionCount; i++) {
    const uint8_t* at = bytes + image->SectionTableOffset + i * kSectionHeaderSize;
    PeSection section;
    memcpy(section.Name, at, 8);
    section.Name[8] = 0;
    section.VirtualSize = PeGet32(at + 8);
    section.VirtualAddress = PeGet32(at + 12);
    section.SizeOfRawData = PeGet32(at + 16);
    section.PointerToRawData = PeGet32(at + 20);
    section.Characteristics = PeGet32(at + 36);
    if (section.SizeOfRawData != 0 &&
        (uint64_t)section.PointerToRawData + section.SizeOfRawData > size) {
      return Fail(error, "a section's data lies outside the file");
    }
    // The loader requires ascending, non-overlapping virtual ranges.
    uint64_t extent = section.VirtualSize ? section.VirtualSize : section.SizeOfRawData;
    if (section.VirtualAddress < previousEnd || extent == 0) {
      return Fail(error, "the sections' virtual addresses overlap or are out of order");
    }
    previousEnd = (uint64_t)section.VirtualAddress + extent;
    if (previousEnd > 0xFFFFFFFFu) {
      return Fail(error, "a section lies beyond the 32-bit address space");
    }
    image->Sections.push_back(section);
  }
  return true;
}

PeDirectory PeDirectoryAt(const PeImage& image, uint32_t index) {
  PeDirectory directory = {0, 0};
  if (index >= image.DirectoryCount) return directory;
  const uint8_t* at = image.Bytes + image.DirectoriesOffset + index * 8;
  directory.Rva = PeGet32(at);
  directory.Size = PeGet32(at + 4);
  return directory;
}

int PeSectionOf(const PeImage& image, uint32_t rva) {
  for (size_t i = 0; i < image.Sections.size(); i++) {
    const PeSection& section = image.Sections[i];
    uint64_t extent = section.VirtualSize ? section.VirtualSize : section.SizeOfRawData;
    if (rva >= section.VirtualAddress && rva - section.VirtualAddress < extent) {
      return (int)i;
    }
  }
  return -1;
}

bool PeReadRva(const PeImage& image, uint32_t rva, uint32_t size,
               std::vector<uint8_t>* out) {
  out->clear();
  int index = PeSectionOf(image, rva);
  if (index < 0) return false;
  const PeSection& section = image.Sections[index];
  uint64_t extent = section.VirtualSize ? section.VirtualSize : section.SizeOfRawData;
  uint64_t offset = rva - section.VirtualAddress;
  if (offset + size > extent) return false;
  out->assign(size, 0);
  if (offset < section.SizeOfRawData) {
    uint64_t available = section.SizeOfRawData - offset;
    size_t copied = (size_t)(available < size ? available : size);
    memcpy(out->data(), image.Bytes + section.PointerToRawData + offset, copied);
  }
  return true;
}

size_t PeChecksumOffset(const PeImage& image) {
  return image.OptionalHeaderOffset + 64;
}

// Words are summed at even offsets of the file, with the carry folded
// back after each; a last odd byte counts as a word of its own. The words
// that start inside the CheckSum field count as zero.
void PeChecksumSum::AddWord(uint64_t at, uint32_t word) {
  if (at >= checksumOffset_ && at < checksumOffset_ + 4) return;
  sum_ += word;
  sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
}

void PeChecksumSum::Add(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  if (pending_ >= 0 && size > 0) {
    AddWord(size_ - 1, (uint32_t)pending_ | (uint32_t)bytes[0] << 8);
    pending_ = -1;
    i = 1;
  }
  // size_ + i is even here.
  for (; i + 1 < size; i += 2) AddWord(size_ + i, PeGet16(bytes + i));
  if (i < size) pending_ = bytes[i];
  size_ += size;
}

uint32_t PeChecksumSum::Value() const {
  uint64_t sum = sum_;
  if (pending_ >= 0) {
    sum += (uint32_t)pending_;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return (uint32_t)(sum + size_);
}

uint32_t PeChecksum(const uint8_t* bytes, size_t size, size_t checksumOffset) {
  PeChecksumSum sum(checksumOffset);
  sum.Add(bytes, size);
  return sum.Value();
}

std::string PeMachineName(uint16_t machine) {
  if (machine == PE_MACHINE_I386) return "i686";
  if (machine == PE_MACHINE_AMD64) return "x86_64";
  char text[32];
  snprintf(text, sizeof text, "machine 0x%04X", machine);
  return text;
}
