// Writing members to disk through the simulated file system: bytes, times,
// the newer-date rule, read-only and folder destinations, free space, failed
// writes and ended processes that must leave the old file whole, and the
// temporary file beside the destination.
#include <dirent.h>

#include <algorithm>
#include <random>
#include <string>
#include <sys/stat.h>

#include "app_fixture.h"
#include "archive/embedded.h"
#include "archive/extract.h"
#include "archive/file_replace.h"
#include "common/shared.h"

namespace {

class Extract : public AppScene {
 protected:
  void Open() {
    InstallArchive();
    ASSERT_TRUE(BindSystemFunctions());
    ASSERT_EQ(OpenEmbeddedArchive(0), Opened);
  }

  FileTime WriteTimeOf(const char* path) {
    FileTime written = {0, 0};
    SysHandle file = SystemFunctions.FileOpen(path, SYS_GENERIC_READ, 1,
                                              SYS_OPEN_EXISTING, 0x80);
    EXPECT_NE(file, SYS_INVALID_HANDLE);
    if (file == SYS_INVALID_HANDLE) return written;
    EXPECT_TRUE(SysGetFileTime(file, 0, 0, &written));
    SystemFunctions.FileClose(file);
    return written;
  }

  void SetWriteTime(const char* path, uint64_t time) {
    FileTime stamp = {(uint32_t)time, (uint32_t)(time >> 32)};
    SysHandle file = SystemFunctions.FileOpen(path, SYS_GENERIC_WRITE, 0,
                                              SYS_OPEN_EXISTING, 0x80);
    ASSERT_NE(file, SYS_INVALID_HANDLE);
    ASSERT_TRUE(SysSetFileTime(file, &stamp, &stamp, &stamp));
    SystemFunctions.FileClose(file);
  }

  // Nothing but the expected files: no temporary file left behind.
  std::vector<std::string> FilesIn(const std::string& relative) {
    std::vector<std::string> names;
    DIR* dir = opendir(HostPath(relative).c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }
};

uint64_t AsNumber(const FileTime& t) { return ((uint64_t)t.High << 32) | t.Low; }

TEST_F(Extract, WritesBytesAndTheMemberTimeForEveryStorageForm) {
  std::string text(5000, 'x');
  for (size_t i = 0; i < text.size(); i++) text[i] = (char)('a' + i * 7 % 26);
  AddMember("plain.dat", text, kMemberTime, false, false);
  AddMember("packed.dat", text, kMemberTime + 1, true, false);
  AddMember("scrambled.dat", text, kMemberTime + 2, false, true);
  AddMember("both.dat", text, kMemberTime + 3, true, true);
  AddMember("empty.dat", "", kMemberTime + 4, false, false);
  Open();
  const char* names[] = {"plain.dat", "packed.dat", "scrambled.dat", "both.dat",
                         "empty.dat"};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(names[i]);
    std::string destination = std::string("C:\\Game\\") + names[i];
    ASSERT_EQ(ExtractMember(names[i], destination.c_str(), 0), 1);
    EXPECT_EQ(ReadHostFile(std::string("Game/") + names[i]), i == 4 ? "" : text);
    EXPECT_EQ(AsNumber(WriteTimeOf(destination.c_str())), kMemberTime + i);
  }
  EXPECT_EQ(HostMessageBoxCount(), 0);
  EXPECT_EQ(HostLiveAllocations(), 1);  // only the open directory block
  EXPECT_EQ(FilesIn("Game").size(), 5u);
}

TEST_F(Extract, NamesCompareWithoutRegardToCase) {
  AddMember("UPDATE.INI", "[SETUP]\r\n");
  Open();
  ASSERT_EQ(ExtractMember("update.ini", "C:\\Temp\\u.ini", 0), 1);
  EXPECT_EQ(ReadHostFile("Temp/u.ini"), "[SETUP]\r\n");
}

TEST_F(Extract, NewerDateRuleKeepsOnlyALaterInstalledFile) {
  AddMember("a.dat", "new");
  Open();
  struct Case {
    int64_t installedOffset;  // installed time minus member time
    int rule;
    const char* expected;
  } cases[] = {
      {0, 1, "new"},   // equal is not newer
      {1, 1, "old"},   // later by one unit: kept, result still 1
      {1, 0, "new"},   // without the rule everything is written
      {-1, 1, "new"},  // older: replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installedOffset * 10 + c.rule);
    WriteHostFile("Game/a.dat", "old");
    SetWriteTime("C:\\Game\\a.dat", kMemberTime + c.installedOffset);
    EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\a.dat", c.rule), 1);
    EXPECT_EQ(ReadHostFile("Game/a.dat"), c.expected);
  }
  // A destination that does not exist is written under the rule as well.
  EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\fresh.dat", 1), 1);
  EXPECT_EQ(ReadHostFile("Game/fresh.dat"), "new");
}

TEST_F(Extract, ReadOnlyDestinationLosesTheAttributeEvenWhenKept) {
  AddMember("a.dat", "new");
  Open();
  WriteHostFile("Game/a.dat", "old");
  SetWriteTime("C:\\Game\\a.dat", kMemberTime + 100);
  SystemFunctions.FileAttributesSet("C:\\Game\\a.dat", SYS_FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\a.dat", 1), 1);
  EXPECT_EQ(ReadHostFile("Game/a.dat"), "old");
  EXPECT_EQ(SystemFunctions.FileAttributesGet("C:\\Game\\a.dat") &
                SYS_FILE_ATTRIBUTE_READONLY,
            0u);

  SystemFunctions.FileAttributesSet("C:\\Game\\a.dat", SYS_FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\a.dat", 0), 1);
  EXPECT_EQ(ReadHostFile("Game/a.dat"), "new");
}

TEST_F(Extract, FolderAtTheDestinationFailsWithoutAMessage) {
  AddMember("a.dat", "new");
  Open();
  mkdir(HostPath("Game/a.dat").c_str(), 0755);
  EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\a.dat", 0), 0);
  EXPECT_EQ(HostMessageBoxCount(), 0);
}

TEST_F(Extract, MissingMemberAndShortageOfSpaceAreReported) {
  AddMember("big.dat", std::string(5000, 'b'));
  Open();
  EXPECT_EQ(ExtractMember("none.dat", "C:\\Game\\none.dat", 0), 0);
  HostSetFreeSpace('C', 1000);
  EXPECT_EQ(ExtractMember("big.dat", "C:\\Game\\big.dat", 0), 0);
  EXPECT_FALSE(HostFileExists("Game/big.dat"));
  ASSERT_EQ(HostMessageBoxCount(), 2);
  EXPECT_STREQ(HostMessageBox(0)->Text, "Can't Find File in Resource !!");
  EXPECT_STREQ(HostMessageBox(1)->Text,
               "ディスク容量が足りません。C: ドライブに 4000 バイトの空き容量が必要です");
  EXPECT_STREQ(HostMessageBox(1)->Caption, "UPDATE");
  EXPECT_EQ(HostMessageBox(1)->Style, SYS_MB_OK | SYS_MB_ICONERROR);

  // Four GiB or more always suffice, and a drive whose space cannot be
  // determined is written to.
  HostSetFreeSpace('C', 0x100000000ull);
  EXPECT_EQ(ExtractMember("big.dat", "C:\\Game\\big.dat", 0), 1);
  HostFailFreeSpace('C');
  EXPECT_EQ(ExtractMember("big.dat", "C:\\Game\\big2.dat", 0), 1);
}

TEST_F(Extract, AllocationFailureReleasesEverything) {
  AddMember("big.dat", std::string(100000, 'b'));
  Open();
  HostFailAllocationsFrom(50000);
  EXPECT_EQ(ExtractMember("big.dat", "C:\\Game\\big.dat", 0), 0);
  ASSERT_EQ(HostMessageBoxCount(), 1);
  EXPECT_STREQ(HostMessageBox(0)->Text, "Can't Allocate Memory !!");
  EXPECT_EQ(HostLiveAllocations(), 1);
  EXPECT_FALSE(HostFileExists("Game/big.dat"));
}

TEST_F(Extract, FailedWritesLeaveTheOldFileWhole) {
  AddMember("a.dat", "new content");
  Open();
  WriteHostFile("Game/a.dat", "old content");

  HostShortenNextWrite(3);  // a full disk: success with a short count
  EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\a.dat", 0), 0);
  EXPECT_EQ(ReadHostFile("Game/a.dat"), "old content");

  HostLockFile("C:\\Game\\a.dat");  // held open without sharing
  EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\a.dat", 0), 0);
  EXPECT_EQ(ReadHostFile("Game/a.dat"), "old content");

  // A folder on the path that does not exist.
  EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\missing\\a.dat", 0), 0);

  EXPECT_EQ(HostMessageBoxCount(), 0);
  EXPECT_EQ(FilesIn("Game"), std::vector<std::string>{"a.dat"});
}

// Members much larger than the 1 MiB the updater may hold while writing
// one, in every storage form, come out whole; the memory held at the
// highest point of each extraction stays below 1 MiB. The content mixes
// text, runs and random bytes, so that the decoder's window fills and
// slides many times and matches reach back across its slides.
TEST_F(Extract, LargeMembersAreWrittenInBoundedMemory) {
  std::mt19937 rng(9);
  std::string content;
  while (content.size() < (5u << 20)) {
    switch (rng() % 3) {
      case 0:
        content += "[Section" + std::to_string(rng() % 50) + "]\r\nKey=" +
                   std::to_string(rng()) + "\r\n";
        break;
      case 1:
        content.append(1 + rng() % 300, (char)('a' + rng() % 3));
        break;
      default:
        for (int i = 0; i < 200; i++) content.push_back((char)rng());
        break;
    }
  }
  content.resize((5u << 20) + 13);  // not a whole number of words
  AddMember("packed.dat", content, kMemberTime, true, false);
  AddMember("both.dat", content, kMemberTime, true, true);
  AddMember("plain.dat", content, kMemberTime, false, false);
  AddMember("scrambled.dat", content, kMemberTime, false, true);
  Open();
  for (const char* name : {"packed.dat", "both.dat", "plain.dat", "scrambled.dat"}) {
    SCOPED_TRACE(name);
    HostResetPeakAllocation();
    std::string destination = std::string("C:\\Game\\") + name;
    ASSERT_EQ(ExtractMember(name, destination.c_str(), 0), 1);
    EXPECT_LT(HostPeakAllocatedBytes() - 16 - 280 * 4, 1u << 20);
    EXPECT_TRUE(ReadHostFile(std::string("Game/") + name) == content);
  }
  EXPECT_EQ(HostMessageBoxCount(), 0);
  EXPECT_EQ(HostLiveAllocations(), 1);
}

// Stored bytes that turn out not to decode while the member is being
// written: the destination keeps its old content, no temporary file stays,
// and the member is reported as missing, as a member that cannot be read.
TEST_F(Extract, MemberThatDoesNotDecodeLeavesTheOldFile) {
  std::string content(300000, 'q');
  for (size_t i = 0; i < content.size(); i += 7) content[i] = (char)(i / 7);
  AddMember("bad.dat", content, kMemberTime, true, false);
  Open();
  // The stream's last byte (part of the end code) is changed: every piece
  // before it decodes, and only the end is wrong.
  const uint8_t* stored;
  const ArchiveEntry* record = LocateMember("bad.dat", &stored);
  ASSERT_NE(record, nullptr);
  image_[(size_t)(stored - image_.data()) + record->StoredSize - 1] ^= 0xFF;
  WriteHostFile("Game/bad.dat", "old content");

  EXPECT_EQ(ExtractMember("bad.dat", "C:\\Game\\bad.dat", 0), 0);
  EXPECT_EQ(ReadHostFile("Game/bad.dat"), "old content");
  EXPECT_EQ(FilesIn("Game"), std::vector<std::string>{"bad.dat"});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can't Find File in Resource !!"});
  EXPECT_EQ(HostLiveAllocations(), 1);
}

// However the process ends while a replacement is under way, the
// destination is the old file or the new one and nothing else is left.
TEST_F(Extract, EndOfTheProcessLeavesTheOldFileOrTheNewOne) {
  const std::string content(100000, 'n');
  struct Case {
    const char* name;
    int writtenPieces;  // of 2
    bool committed;
    const char* expected;
  } cases[] = {
      {"before the first write", 0, false, "old"},
      {"half written", 1, false, "old"},
      {"written, not committed", 2, false, "old"},
      {"committed", 2, true, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("Game/a.dat", "old");
    FileReplacement replacement;
    ASSERT_EQ(BeginReplace(&replacement, "C:\\Game\\a.dat"), 1);
    // The file being written is there, but nobody can open it.
    EXPECT_EQ(FilesIn("Game").size(), 2u);
    EXPECT_EQ(SystemFunctions.FileOpen(replacement.Temporary, SYS_GENERIC_READ,
                                       SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING,
                                       SYS_FILE_ATTRIBUTE_NORMAL),
              SYS_INVALID_HANDLE);
    for (int piece = 0; piece < c.writtenPieces; piece++)
      ASSERT_EQ(WriteReplace(&replacement, content.data() + piece * 50000, 50000), 1);
    if (c.committed) {
      ASSERT_EQ(CommitReplace(&replacement, 0), 1);
    }
    HostEndProcess();
    EXPECT_EQ(ReadHostFile("Game/a.dat"), c.committed ? content : "old");
    EXPECT_EQ(FilesIn("Game"), std::vector<std::string>{"a.dat"});
  }
}

TEST_F(Extract, TemporaryNameIsRandomAndNeverOpensWhatIsThere) {
  AddMember("a.dat", "new");
  Open();
  const uint8_t zeros[8] = {0};
  const std::string taken = "Game/~UPD0000000000000000.TMP";

  // A file planted under the first name drawn: the next name is used.
  WriteHostFile(taken, "planted");
  HostQueueRandomBytes(zeros, sizeof zeros);
  EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\a.dat", 0), 1);
  EXPECT_EQ(ReadHostFile("Game/a.dat"), "new");
  EXPECT_EQ(ReadHostFile(taken), "planted");
  EXPECT_EQ(FilesIn("Game").size(), 2u);

  // A source that gives the taken name again and again: the write fails
  // and touches nothing.
  WriteHostFile("Game/a.dat", "old");
  for (int i = 0; i < 4; i++) HostQueueRandomBytes(zeros, sizeof zeros);
  EXPECT_EQ(ExtractMember("a.dat", "C:\\Game\\a.dat", 0), 0);
  EXPECT_EQ(ReadHostFile("Game/a.dat"), "old");
  EXPECT_EQ(ReadHostFile(taken), "planted");
  EXPECT_EQ(FilesIn("Game").size(), 2u);
  EXPECT_EQ(HostOpenFileCount(), 0);
}

// The rename hands the new file the replaced one's creation time (file-name
// tunnelling); every time must still be the member's, and the bytes must be
// written through before the file takes the destination's place.
TEST_F(Extract, ReplacedFileGetsAllTheMembersTimesAndIsFlushedFirst) {
  AddMember("a.dat", "new", kMemberTime);
  Open();
  WriteHostFile("Game/a.dat", "old");
  FileTime old = {0x11111111u, 0x01C00000u};
  SysHandle file = SystemFunctions.FileOpen("C:\\Game\\a.dat", SYS_GENERIC_WRITE, 0,
                                            SYS_OPEN_EXISTING, SYS_FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(SysSetFileTime(file, &old, &old, &old));
  SystemFunctions.FileClose(file);

  ASSERT_EQ(ExtractMember("a.dat", "C:\\Game\\a.dat", 0), 1);
  file = SystemFunctions.FileOpen("C:\\Game\\a.dat", SYS_GENERIC_READ, 1,
                                  SYS_OPEN_EXISTING, SYS_FILE_ATTRIBUTE_NORMAL);
  FileTime times[3];
  ASSERT_TRUE(SysGetFileTime(file, &times[0], &times[1], &times[2]));
  SystemFunctions.FileClose(file);
  for (const FileTime& time : times) {
    EXPECT_EQ(AsNumber(time), kMemberTime);
  }
  EXPECT_EQ(HostUnflushedRenames(), 0);
}

// A temporary name needs 24 characters beside the destination's folder;
// where they do not fit within 259, the destination is written in place, so
// that a short write leaves what was written instead of the old file.
TEST_F(Extract, DestinationWithoutRoomForTheTemporaryNameIsWrittenInPlace) {
  AddMember("a.dat", "new content", kMemberTime);
  Open();
  struct Case {
    size_t folderLength;  // "C:\\...\\" with both backslashes
    const char* afterShortWrite;
  } cases[] = {{235, "old"}, {236, "new cont"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folderLength);
    std::string folder(c.folderLength - 4, 'f');
    mkdir(HostPath(folder).c_str(), 0755);
    std::string destination = "C:\\" + folder + "\\a.dat";
    ASSERT_LE(destination.size(), 259u);
    WriteHostFile(folder + "/a.dat", "old");
    HostShortenNextWrite(3);
    EXPECT_EQ(ExtractMember("a.dat", destination.c_str(), 0), 0);
    EXPECT_EQ(ReadHostFile(folder + "/a.dat"), c.afterShortWrite);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"a.dat"});
    // Written whole, either way gives the member's bytes and time.
    ASSERT_EQ(ExtractMember("a.dat", destination.c_str(), 0), 1);
    EXPECT_EQ(ReadHostFile(folder + "/a.dat"), "new content");
    EXPECT_EQ(AsNumber(WriteTimeOf(destination.c_str())), kMemberTime);
  }
}

}  // namespace
