// The PE code on the real stubs: the checksum against the one the linker
// wrote, the rebuilt image's headers against its sections, the relocations
// moved intact, the second placement (a new last section) when the
// resources are not at the end, and resources read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "icon_file.h"
#include "patch_executable.h"
#include "pe_image.h"
#include "pe_resources.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const char* const kStubs[] = {PATCHMAKER_STUB_I686, PATCHMAKER_STUB_X86_64};

bool ReadStub(const char* path, Bytes* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

#define LOAD_STUB(path, bytes)                                                      \
  do {                                                                              \
    if (!ReadStub(path, &bytes)) {                                                  \
      if (getenv("PATCHMAKER_REQUIRE_STUBS") != nullptr) FAIL() << "no stub " << path; \
      GTEST_SKIP() << "no updater stub at " << path                                \
                   << " (build the win32 and win64 presets first)";                 \
    }                                                                               \
  } while (0)

Bytes Archive(size_t size) {
  Bytes archive(size);
  uint32_t seed = 7;
  for (uint8_t& byte : archive) {
    seed = seed * 1103515245u + 12345u;
    byte = (uint8_t)(seed >> 24);
  }
  return archive;
}

// Every header field the loader checks against the sections.
void ExpectConsistent(const Bytes& exe) {
  PeImage image;
  std::string error;
  ASSERT_TRUE(ParsePeImage(exe.data(), exe.size(), &image, &error)) << error;
  const uint8_t* optional = exe.data() + image.OptionalHeaderOffset;
  EXPECT_EQ(PeGet32(optional + 64), PeChecksum(exe.data(), exe.size(), PeChecksumOffset(image)));
  uint64_t imageEnd = 0, rawEnd = 0;
  for (const PeSection& section : image.Sections) {
    EXPECT_EQ(section.VirtualAddress % image.SectionAlignment, 0u) << section.Name;
    EXPECT_EQ(section.PointerToRawData % image.FileAlignment, 0u) << section.Name;
    EXPECT_EQ(section.SizeOfRawData % image.FileAlignment, 0u) << section.Name;
    imageEnd = std::max<uint64_t>(imageEnd, section.VirtualAddress + section.VirtualSize);
    rawEnd = std::max<uint64_t>(rawEnd, section.PointerToRawData + section.SizeOfRawData);
  }
  uint32_t aligned = (uint32_t)((imageEnd + image.SectionAlignment - 1) & ~(uint64_t)(image.SectionAlignment - 1));
  EXPECT_EQ(PeGet32(optional + 56), aligned) << "SizeOfImage";
  EXPECT_EQ(rawEnd, exe.size()) << "nothing after the last section";
  EXPECT_EQ(PeDirectoryAt(image, PE_DIRECTORY_CERTIFICATE).Rva, 0u);
  PeDirectory resources = PeDirectoryAt(image, PE_DIRECTORY_RESOURCE);
  int holder = PeSectionOf(image, resources.Rva);
  ASSERT_GE(holder, 0);
  EXPECT_EQ(image.Sections[holder].VirtualAddress, resources.Rva);
  EXPECT_EQ(image.Sections[holder].VirtualSize, resources.Size);
}

TEST(PeImage, ChecksumMatchesTheLinkers) {
  for (const char* path : kStubs) {
    SCOPED_TRACE(path);
    Bytes stub;
    LOAD_STUB(path, stub);
    PeImage image;
    std::string error;
    ASSERT_TRUE(ParsePeImage(stub.data(), stub.size(), &image, &error)) << error;
    uint32_t written = PeGet32(stub.data() + PeChecksumOffset(image));
    ASSERT_NE(written, 0u) << "the linker wrote no checksum to compare with";
    EXPECT_EQ(PeChecksum(stub.data(), stub.size(), PeChecksumOffset(image)), written);
  }
}

// The checksum of a file that arrives in pieces is the checksum of the
// whole, wherever the pieces end: on a word, inside one, inside the
// CheckSum field, or one byte at a time; and for a field at an odd offset.
TEST(PeImage, ChecksumInPiecesIsTheChecksumOfTheWhole) {
  Bytes file = Archive(4099);
  struct Case {
    const char* Label;
    size_t ChecksumAt;
    std::vector<size_t> Pieces;  // sizes; the rest of the file last
  } cases[] = {
      {"one piece", 216, {}},
      {"even pieces", 216, {2, 214, 4, 1000}},
      {"odd pieces", 216, {1, 2, 3, 5, 7, 211, 999}},
      {"cut inside the field", 216, {217, 1, 1}},
      {"field at an odd offset", 217, {3, 215, 1, 2}},
      {"field at the end", 4096, {4095, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    PeChecksumSum sum(c.ChecksumAt);
    size_t at = 0;
    for (size_t piece : c.Pieces) {
      sum.Add(file.data() + at, piece);
      at += piece;
    }
    sum.Add(file.data() + at, file.size() - at);
    EXPECT_EQ(sum.Value(), PeChecksum(file.data(), file.size(), c.ChecksumAt));
  }
  PeChecksumSum bytewise(216);
  for (uint8_t byte : file) bytewise.Add(&byte, 1);
  EXPECT_EQ(bytewise.Value(), PeChecksum(file.data(), file.size(), 216));
}

TEST(PatchExecutable, ReplacesTheResourcesInPlaceAndMovesTheRelocations) {
  for (const char* path : kStubs) {
    SCOPED_TRACE(path);
    Bytes stub;
    LOAD_STUB(path, stub);
    PeImage before;
    std::string error;
    ASSERT_TRUE(ParsePeImage(stub.data(), stub.size(), &before, &error)) << error;
    PeResourceTree original;
    ASSERT_TRUE(ReadPeResources(before, &original, &error)) << error;
    PeDirectory relocations = PeDirectoryAt(before, PE_DIRECTORY_RELOCATION);
    Bytes relocationBytes;
    ASSERT_TRUE(PeReadRva(before, relocations.Rva, relocations.Size, &relocationBytes));

    // The last size is odd and spans three of the pieces the archive is
    // copied in, so that pieces and the words of the checksum do not line up.
    for (size_t size : {0u, 1u, 5000u, 300000u, (5u << 19) + 3}) {
      SCOPED_TRACE(size);
      Bytes archive = Archive(size);
      Bytes exe;
      ASSERT_TRUE(EmbedArchive(stub, archive, StubChanges(), &exe, &error)) << error;
      ExpectConsistent(exe);
      PeImage after;
      ASSERT_TRUE(ParsePeImage(exe.data(), exe.size(), &after, &error));
      EXPECT_EQ(after.Sections.size(), before.Sections.size());
      PeDirectory moved = PeDirectoryAt(after, PE_DIRECTORY_RELOCATION);
      EXPECT_EQ(moved.Size, relocations.Size);
      Bytes movedBytes;
      ASSERT_TRUE(PeReadRva(after, moved.Rva, moved.Size, &movedBytes));
      EXPECT_EQ(movedBytes, relocationBytes);

      Bytes found;
      ASSERT_EQ(FindEmbeddedArchive(exe, &found, &error), PatchFound) << error;
      EXPECT_EQ(found, archive);
      // Every resource of the stub is still there with its bytes.
      PeResourceTree tree;
      ASSERT_TRUE(ReadPeResources(after, &tree, &error)) << error;
      for (const PeResourceType& type : original.Types) {
        for (const PeResourceName& name : type.Names) {
          const Bytes* kept = FindPeResource(tree, type.Key, name.Key);
          ASSERT_NE(kept, nullptr);
          EXPECT_EQ(*kept, name.Languages[0].Data);
        }
      }
      // Building from the result again gives the result: the tree is
      // laid out the same way whatever order it was read in.
      Bytes again;
      ASSERT_TRUE(EmbedArchive(exe, archive, StubChanges(), &again, &error)) << error;
      EXPECT_EQ(again, exe);
    }
  }
}

TEST(PatchExecutable, AppendsASectionWhenTheResourcesAreNotLast) {
  for (const char* path : kStubs) {
    SCOPED_TRACE(path);
    Bytes stub;
    LOAD_STUB(path, stub);
    PeImage image;
    std::string error;
    ASSERT_TRUE(ParsePeImage(stub.data(), stub.size(), &image, &error)) << error;
    // Without its directory entry the last section is no longer known to
    // hold relocations, so the resource section cannot grow in place.
    Bytes variant = stub;
    uint8_t* entry = variant.data() + image.DirectoriesOffset + PE_DIRECTORY_RELOCATION * 8;
    PePut32(entry, 0);
    PePut32(entry + 4, 0);
    Bytes archive = Archive(10000);
    Bytes exe;
    ASSERT_TRUE(EmbedArchive(variant, archive, StubChanges(), &exe, &error)) << error;
    ExpectConsistent(exe);
    PeImage after;
    ASSERT_TRUE(ParsePeImage(exe.data(), exe.size(), &after, &error));
    ASSERT_EQ(after.Sections.size(), image.Sections.size() + 1);
    EXPECT_STREQ(after.Sections.back().Name, ".rsrc");
    int renamed = 0;
    for (const PeSection& section : after.Sections) renamed += std::string(section.Name) == ".oldrsrc";
    EXPECT_EQ(renamed, 1);
    // Everything before the new section is the stub's, but for the headers.
    size_t headers = image.SizeOfHeaders;
    EXPECT_TRUE(std::equal(variant.begin() + headers, variant.end(), exe.begin() + headers));
    Bytes found;
    ASSERT_EQ(FindEmbeddedArchive(exe, &found, &error), PatchFound) << error;
    EXPECT_EQ(found, archive);

    // No room for one more section header: refused in one phrase.
    Bytes crowded = variant;
    size_t tableEnd = image.SectionTableOffset + image.Sections.size() * 40;
    crowded[tableEnd + 3] = 0xCC;
    EXPECT_FALSE(EmbedArchive(crowded, archive, StubChanges(), &exe, &error));
    EXPECT_EQ(error, "no room in the header for another section");
  }
}

TEST(PatchExecutable, DropsACertificateAndRefusesOtherTrailingData) {
  Bytes stub;
  LOAD_STUB(PATCHMAKER_STUB_I686, stub);
  PeImage image;
  std::string error;
  ASSERT_TRUE(ParsePeImage(stub.data(), stub.size(), &image, &error)) << error;
  Bytes archive = Archive(100);
  Bytes plain;
  ASSERT_TRUE(EmbedArchive(stub, archive, StubChanges(), &plain, &error)) << error;

  Bytes signedStub = stub;
  uint8_t* entry = signedStub.data() + image.DirectoriesOffset + PE_DIRECTORY_CERTIFICATE * 8;
  PePut32(entry, (uint32_t)signedStub.size());
  PePut32(entry + 4, 64);
  signedStub.resize(signedStub.size() + 64, 0xAB);
  Bytes exe;
  ASSERT_TRUE(EmbedArchive(signedStub, archive, StubChanges(), &exe, &error)) << error;
  EXPECT_EQ(exe, plain) << "the certificate is dropped, nothing else changes";

  Bytes appended = stub;
  appended.resize(appended.size() + 1024, 0x11);
  EXPECT_FALSE(EmbedArchive(appended, archive, StubChanges(), &exe, &error));
  EXPECT_NE(error.find("data follows the last section"), std::string::npos) << error;
}

TEST(PatchExecutable, TellsNonExecutablesFromProgramsWithoutAnArchive) {
  Bytes found;
  std::string error;
  EXPECT_EQ(FindEmbeddedArchive(Bytes{'J', 'Q', '2', 0}, &found, &error), NotExecutable);
  EXPECT_EQ(FindEmbeddedArchive(Bytes{'M', 'Z', 0, 0}, &found, &error), BrokenExecutable);
  Bytes stub;
  LOAD_STUB(PATCHMAKER_STUB_X86_64, stub);
  EXPECT_EQ(FindEmbeddedArchive(stub, &found, &error), NoArchive);
  EXPECT_EQ(error, "a Windows program without an archive (no resource UPDATE/102)");
}

}  // namespace

namespace {

// The program icon replaces whatever icons the tree had (any id, any
// name) with exactly the new images and one group that lists them in the
// file's order, each entry ending with its icon's id.
TEST(ProgramIcon, ReplacesEveryIconAndGroup) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
  Bytes ico = {0, 0, 1, 0, 1, 0,  // header: one image
               0, 0, 0, 0, 1, 0, 32, 0, 11, 0, 0, 0, 22, 0, 0, 0};
  for (uint8_t byte : png) ico.push_back(byte);
  std::vector<IconImage> images;
  std::string error;
  ASSERT_TRUE(ReadIconFile(ico, &images, &error)) << error;
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Data, png);

  PeResourceTree tree;
  for (uint32_t id : {1u, 2u, 7u}) {
    SetPeResource(&tree, PeResourceKey::Number(3), PeResourceKey::Number(id), 0x411, Bytes(4, 1));
  }
  SetPeResource(&tree, PeResourceKey::Number(14), PeResourceKey::Text("MAINICON"), 0x411,
                Bytes(20, 2));
  SetPeResource(&tree, PeResourceKey::Number(16), PeResourceKey::Number(1), 0x411, Bytes(8, 3));
  SetProgramIcon(&tree, images, 0);

  Bytes group = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 11, 0, 0, 0, 1, 0};
  const Bytes* found = FindPeResource(tree, PeResourceKey::Number(14), PeResourceKey::Number(1));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, group);
  ASSERT_NE(FindPeResource(tree, PeResourceKey::Number(3), PeResourceKey::Number(1)), nullptr);
  EXPECT_EQ(*FindPeResource(tree, PeResourceKey::Number(3), PeResourceKey::Number(1)), png);
  for (const PeResourceType& type : tree.Types) {
    if (type.Key.Id == 3 || type.Key.Id == 14) {
      EXPECT_EQ(type.Names.size(), 1u) << type.Key.Id;
    }
  }
  EXPECT_NE(FindPeResource(tree, PeResourceKey::Number(16), PeResourceKey::Number(1)), nullptr);
}

}  // namespace
