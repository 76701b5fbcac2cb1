// Putting the archive into an updater stub and finding it again.
//
// The linkers that build the stub put the resource section near the end,
// followed only by the base relocations. Relocation blocks name the pages
// they fix by address and never refer to their own place, so they can move:
// the rebuilt resource section takes the old one's address and the
// relocations go behind it. Any other layout gets the resources as a new
// last section (the old one renamed, so that tools which look for the
// section by its name find the new one), provided the header has room for
// one more section header.
#include "patch_executable.h"

#include <string.h>

#include "pe_image.h"
#include "pe_resources.h"

namespace {

const size_t kSectionHeaderSize = 40;
const uint32_t kInitializedData = 0x00000040;
const uint32_t kMemoryRead = 0x40000000;
const uint16_t kArchiveId = 102;
const uint32_t kVersionType = 16;
// The stub's texts, its version record among them, are Japanese.
const uint32_t kJapanese = 0x0411;
// The archive goes from its file to the executable's this much at a time.
const size_t kPieceSize = 1u << 20;

uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  return (value + alignment - 1) & ~(uint64_t)(alignment - 1);
}

uint64_t RawEnd(const PeSection& section) {
  return section.SizeOfRawData ? (uint64_t)section.PointerToRawData + section.SizeOfRawData : 0;
}

uint64_t VirtualEnd(const PeSection& section) {
  return (uint64_t)section.VirtualAddress +
         (section.VirtualSize ? section.VirtualSize : section.SizeOfRawData);
}

void PutSectionHeader(uint8_t* at, const PeSection& section) {
  memcpy(at, section.Name, 8);
  PePut32(at + 8, section.VirtualSize);
  PePut32(at + 12, section.VirtualAddress);
  PePut32(at + 16, section.SizeOfRawData);
  PePut32(at + 20, section.PointerToRawData);
  PePut32(at + 36, section.Characteristics);
}

void PutDirectory(std::vector<uint8_t>* out, const PeImage& image, uint32_t index,
                  uint32_t rva, uint32_t size) {
  if (index >= image.DirectoryCount) return;
  uint8_t* at = out->data() + image.DirectoriesOffset + index * 8;
  PePut32(at, rva);
  PePut32(at + 4, size);
}

// Appends `size` bytes and zeros up to the next multiple of `alignment` in
// the file, where `hole` bytes (the archive's) stand in the file before
// the end of *out but are not in it.
void AppendPadded(std::vector<uint8_t>* out, const uint8_t* bytes, size_t size,
                  uint32_t alignment, uint64_t hole = 0) {
  out->insert(out->end(), bytes, bytes + size);
  out->resize((size_t)(AlignUp(out->size() + hole, alignment) - hole), 0);
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// Where the file's own content ends: the end of the last section's raw
// data. A certificate table behind it is dropped; anything else there
// (a symbol table, an appended file) would be lost or misplaced, so such a
// stub is refused.
bool ContentEnd(const PeImage& image, uint64_t* end, std::string* error) {
  uint64_t last = image.SizeOfHeaders;
  for (const PeSection& section : image.Sections) {
    if (RawEnd(section) > last) last = RawEnd(section);
  }
  PeDirectory certificate = PeDirectoryAt(image, PE_DIRECTORY_CERTIFICATE);
  uint64_t trailing = image.Size;
  if (certificate.Rva != 0 && certificate.Rva >= last &&
      (uint64_t)certificate.Rva + certificate.Size <= image.Size &&
      AlignUp((uint64_t)certificate.Rva + certificate.Size, 8) >= image.Size) {
    trailing = certificate.Rva;
  }
  if (trailing > AlignUp(last, image.FileAlignment)) {
    return Fail(error, "data follows the last section (a symbol table or an "
                       "appended file): use a stripped stub");
  }
  *end = last;
  return true;
}

// The executable laid out around the archive: every byte of the file
// but the archive's, which belong before Bytes[ArchiveAt].
struct PatchLayout {
  std::vector<uint8_t> Bytes;
  uint64_t ArchiveAt = 0;
  uint32_t ArchiveSize = 0;
  size_t ChecksumAt = 0;  // CheckSum, zero in Bytes until the file is summed
};

bool LayOutPatch(const std::vector<uint8_t>& stub, uint64_t archiveSize,
                 const StubChanges& changes, PatchLayout* layout, std::string* error) {
  PeImage image;
  if (!ParsePeImage(stub.data(), stub.size(), &image, error)) return false;
  if (image.DirectoryCount <= PE_DIRECTORY_RESOURCE) {
    return Fail(error, "the header has no entry for a resource directory");
  }
  if (archiveSize > (256u << 20)) return Fail(error, "the archive is larger than 256 MiB");
  PeResourceTree tree;
  if (!ReadPeResources(image, &tree, error)) return false;
  PeResourceLanguage* archive = SetPeResource(&tree, PeResourceKey::Text("UPDATE"),
                                              PeResourceKey::Number(kArchiveId), 0, {});
  archive->HeldOut = true;
  archive->HeldOutSize = (uint32_t)archiveSize;
  if (!changes.VersionRecord.empty()) {
    SetPeResource(&tree, PeResourceKey::Number(kVersionType), PeResourceKey::Number(1),
                  kJapanese, changes.VersionRecord);
  }
  // Language neutral, like the archive: found whatever the user's language.
  if (!changes.Icon.empty()) SetProgramIcon(&tree, changes.Icon, 0);
  uint64_t contentEnd;
  if (!ContentEnd(image, &contentEnd, error)) return false;

  std::vector<PeSection> sections = image.Sections;
  PeDirectory resources = PeDirectoryAt(image, PE_DIRECTORY_RESOURCE);
  PeDirectory relocations = PeDirectoryAt(image, PE_DIRECTORY_RELOCATION);
  int resourceIndex = resources.Rva ? PeSectionOf(image, resources.Rva) : -1;
  int relocationIndex = relocations.Rva ? PeSectionOf(image, relocations.Rva) : -1;

  // In place: the directory fills its own section, which is the last one
  // or followed only by the relocations, in the file as in memory.
  bool inPlace = false;
  if (resourceIndex >= 0 && sections[resourceIndex].VirtualAddress == resources.Rva &&
      sections[resourceIndex].SizeOfRawData != 0 &&
      sections[resourceIndex].PointerToRawData >= image.SizeOfHeaders &&
      sections[resourceIndex].PointerToRawData % image.FileAlignment == 0) {
    size_t after = sections.size() - 1 - (size_t)resourceIndex;
    inPlace = after == 0 ||
              (after == 1 && relocationIndex == resourceIndex + 1 &&
               sections[relocationIndex].VirtualAddress == relocations.Rva &&
               sections[relocationIndex].PointerToRawData >= RawEnd(sections[resourceIndex]));
    for (int i = 0; i < resourceIndex && inPlace; i++) {
      if (RawEnd(sections[i]) > sections[resourceIndex].PointerToRawData) inPlace = false;
    }
  }

  std::vector<uint8_t>& out = layout->Bytes;
  out.clear();
  uint32_t resourceRva;
  PeResourceSection section;
  int64_t initializedDelta;
  if (inPlace) {
    PeSection& rsrc = sections[resourceIndex];
    resourceRva = rsrc.VirtualAddress;
    section = LayOutPeResources(tree, resourceRva);
    out.assign(stub.begin(), stub.begin() + rsrc.PointerToRawData);
    uint32_t oldRaw = rsrc.SizeOfRawData;
    rsrc.VirtualSize = (uint32_t)section.Size();
    rsrc.SizeOfRawData = (uint32_t)AlignUp(section.Size(), image.FileAlignment);
    initializedDelta = (int64_t)rsrc.SizeOfRawData - oldRaw;
    layout->ArchiveAt = out.size() + section.HeldOutAt;
    AppendPadded(&out, section.Bytes.data(), section.Bytes.size(), image.FileAlignment,
                 archiveSize);
    if (relocationIndex == resourceIndex + 1) {
      PeSection& reloc = sections[relocationIndex];
      uint32_t moved = (uint32_t)AlignUp(VirtualEnd(rsrc), image.SectionAlignment);
      uint32_t oldRva = reloc.VirtualAddress;
      const uint8_t* raw = stub.data() + reloc.PointerToRawData;
      reloc.VirtualAddress = moved;
      reloc.PointerToRawData = (uint32_t)(out.size() + archiveSize);
      AppendPadded(&out, raw, reloc.SizeOfRawData, image.FileAlignment, archiveSize);
      relocations.Rva = moved + (relocations.Rva - oldRva);
    }
  } else {
    size_t tableEnd = image.SectionTableOffset + sections.size() * kSectionHeaderSize;
    uint64_t firstRaw = image.SizeOfHeaders;
    uint64_t virtualEnd = 0;
    for (const PeSection& existing : sections) {
      if (existing.SizeOfRawData && existing.PointerToRawData < firstRaw) {
        firstRaw = existing.PointerToRawData;
      }
      if (VirtualEnd(existing) > virtualEnd) virtualEnd = VirtualEnd(existing);
    }
    bool room = tableEnd + kSectionHeaderSize <= firstRaw;
    for (size_t i = tableEnd; room && i < tableEnd + kSectionHeaderSize; i++) {
      room = stub[i] == 0;
    }
    if (!room) return Fail(error, "no room in the header for another section");
    uint64_t newRva = AlignUp(virtualEnd, image.SectionAlignment);
    if (newRva + archiveSize + 0x10000 > 0x7FFFFFFF) {
      return Fail(error, "the image would exceed 2 GiB");
    }
    resourceRva = (uint32_t)newRva;
    section = LayOutPeResources(tree, resourceRva);
    out.assign(stub.begin(), stub.begin() + (size_t)contentEnd);
    out.resize((size_t)AlignUp(out.size(), image.FileAlignment), 0);
    PeSection added;
    memset(&added, 0, sizeof added);
    memcpy(added.Name, ".rsrc", 6);
    added.VirtualAddress = resourceRva;
    added.VirtualSize = (uint32_t)section.Size();
    added.SizeOfRawData = (uint32_t)AlignUp(section.Size(), image.FileAlignment);
    added.PointerToRawData = (uint32_t)out.size();
    added.Characteristics = kInitializedData | kMemoryRead;
    initializedDelta = added.SizeOfRawData;
    layout->ArchiveAt = out.size() + section.HeldOutAt;
    AppendPadded(&out, section.Bytes.data(), section.Bytes.size(), image.FileAlignment,
                 archiveSize);
    for (PeSection& existing : sections) {
      if (strcmp(existing.Name, ".rsrc") == 0) memcpy(existing.Name, ".oldrsrc", 8);
    }
    sections.push_back(added);
    PePut16(out.data() + image.FileHeaderOffset + 2, (uint16_t)sections.size());
  }

  for (const PeSection& placed : sections) {
    if (VirtualEnd(placed) > 0xFFFFFFFFu) {
      return Fail(error, "the image would exceed the 32-bit address space");
    }
  }
  for (size_t i = 0; i < sections.size(); i++) {
    PutSectionHeader(out.data() + image.SectionTableOffset + i * kSectionHeaderSize,
                     sections[i]);
  }
  uint64_t imageEnd = 0;
  for (const PeSection& placed : sections) {
    if (VirtualEnd(placed) > imageEnd) imageEnd = VirtualEnd(placed);
  }
  uint8_t* optional = out.data() + image.OptionalHeaderOffset;
  PePut32(optional + 56, (uint32_t)AlignUp(imageEnd, image.SectionAlignment));
  PePut32(optional + 8, (uint32_t)(PeGet32(optional + 8) + initializedDelta));
  PutDirectory(&out, image, PE_DIRECTORY_RESOURCE, resourceRva, (uint32_t)section.Size());
  PutDirectory(&out, image, PE_DIRECTORY_CERTIFICATE, 0, 0);
  if (relocationIndex >= 0) {
    PutDirectory(&out, image, PE_DIRECTORY_RELOCATION, relocations.Rva, relocations.Size);
  }
  layout->ArchiveSize = (uint32_t)archiveSize;
  layout->ChecksumAt = PeChecksumOffset(image);
  PePut32(out.data() + layout->ChecksumAt, 0);
  return true;
}

}  // namespace

bool StreamEmbeddedArchive(const std::vector<uint8_t>& stub, uint64_t archiveSize,
                           const StubChanges& changes, const EmbedStreams& streams,
                           std::string* error) {
  PatchLayout layout;
  if (!LayOutPatch(stub, archiveSize, changes, &layout, error)) return false;
  PeChecksumSum checksum(layout.ChecksumAt);
  auto write = [&](const uint8_t* bytes, size_t size) {
    checksum.Add(bytes, size);
    return streams.Write(bytes, size);
  };
  const std::vector<uint8_t>& bytes = layout.Bytes;
  if (!write(bytes.data(), (size_t)layout.ArchiveAt)) {
    return Fail(error, "cannot write the executable");
  }
  std::vector<uint8_t> piece;
  for (uint32_t at = 0; at < layout.ArchiveSize;) {
    size_t n = layout.ArchiveSize - at < kPieceSize ? layout.ArchiveSize - at : kPieceSize;
    piece.resize(n);
    if (!streams.ReadArchive(at, piece.data(), n)) return Fail(error, "cannot read the archive");
    if (!write(piece.data(), n)) return Fail(error, "cannot write the executable");
    at += (uint32_t)n;
  }
  if (!write(bytes.data() + layout.ArchiveAt, bytes.size() - (size_t)layout.ArchiveAt)) {
    return Fail(error, "cannot write the executable");
  }
  uint8_t field[4];
  PePut32(field, checksum.Value());
  if (!streams.Rewrite(layout.ChecksumAt, field, sizeof field)) {
    return Fail(error, "cannot write the executable");
  }
  return true;
}

bool EmbedArchive(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& archive,
                  const StubChanges& changes, std::vector<uint8_t>* executable,
                  std::string* error) {
  executable->clear();
  std::vector<uint8_t> out;
  EmbedStreams streams;
  streams.ReadArchive = [&archive](uint64_t offset, uint8_t* bytes, size_t size) {
    memcpy(bytes, archive.data() + offset, size);
    return true;
  };
  streams.Write = [&out](const uint8_t* bytes, size_t size) {
    out.insert(out.end(), bytes, bytes + size);
    return true;
  };
  streams.Rewrite = [&out](uint64_t offset, const uint8_t* bytes, size_t size) {
    memcpy(out.data() + offset, bytes, size);
    return true;
  };
  if (!StreamEmbeddedArchive(stub, archive.size(), changes, streams, error)) return false;
  executable->swap(out);
  return true;
}

PatchLookup LocateEmbeddedArchive(const uint8_t* bytes, size_t size, uint64_t* offset,
                                  uint32_t* length, std::string* error) {
  *offset = 0;
  *length = 0;
  if (size < 2 || bytes[0] != 'M' || bytes[1] != 'Z') {
    *error = "not a Windows executable";
    return NotExecutable;
  }
  PeImage image;
  PeResourceTree tree;
  if (!ParsePeImage(bytes, size, &image, error) ||
      !ReadPeResources(image, &tree, error, false)) {
    return BrokenExecutable;
  }
  const PeResourceLanguage* found = FindPeResourceLanguage(
      tree, PeResourceKey::Text("UPDATE"), PeResourceKey::Number(kArchiveId));
  if (found == 0) {
    *error = "a Windows program without an archive (no resource UPDATE/102)";
    return NoArchive;
  }
  *offset = found->FileOffset;
  *length = found->FileSize;
  return PatchFound;
}

PatchLookup FindEmbeddedArchive(const std::vector<uint8_t>& bytes,
                                std::vector<uint8_t>* archive, std::string* error) {
  archive->clear();
  uint64_t offset;
  uint32_t length;
  PatchLookup found = LocateEmbeddedArchive(bytes.data(), bytes.size(), &offset, &length, error);
  if (found == PatchFound) archive->assign(bytes.begin() + offset, bytes.begin() + offset + length);
  return found;
}

uint16_t ExecutableMachine(const std::vector<uint8_t>& bytes, std::string* error) {
  PeImage image;
  if (!ParsePeImage(bytes.data(), bytes.size(), &image, error)) return 0;
  return image.Machine;
}
