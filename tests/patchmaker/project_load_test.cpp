// Patch projects loaded through the project code, as `build` uses it: the
// members and their order, names and UPDATE.INI in code page 932 with CR LF
// line ends whatever the project was written in, the archive the writer
// makes of them as the updater's own lookup finds its members, and the
// member times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/container.h"
#include "platform/platform.h"
#include "patch_executable.h"
#include "pe_image.h"
#include "project.h"
#include "run_patchmaker.h"
#include "version_record.h"

namespace {

namespace fs = std::filesystem;

// 2024-05-01T12:34:56Z, and the same as a FILETIME.
const time_t kSeconds = 1714566896;
const uint64_t kFileTime = (uint64_t)(kSeconds + 11644473600LL) * 10000000u;

bool ReadBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  std::string text;
  if (!fs::exists(path)) return false;
  text = ReadFile(path);
  bytes->assign(text.begin(), text.end());
  return true;
}

class ProjectLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeScratchFolder("project-load");
  }
  void TearDown() override {
    CloseArchive();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A file of the project with its last-write time kSeconds + offset.
  void Add(const std::string& relative, const std::string& bytes, long offset = 0) {
    fs::path path = root_ / relative;
    WriteFile(path, bytes);
    struct timespec times[2];
    times[0].tv_sec = kSeconds + offset;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // Loads the project and expects no message at all.
  void LoadClean(Project* project, const ProjectOptions& options = ProjectOptions()) {
    Diagnostics diagnostics(nullptr);
    EXPECT_TRUE(LoadProject(root_, options, diagnostics, project));
    for (const Diagnostic& message : diagnostics.All()) ADD_FAILURE() << Diagnostics::Format(message);
  }

  // The archive of the project, opened as the updater opens its own.
  void OpenArchiveOf(const Project& project) {
    std::vector<ArchiveWriterMember> members;
    std::string error;
    ASSERT_TRUE(ProjectArchiveMembers(project, true, true, &members, &error)) << error;
    ASSERT_TRUE(WriteArchive(members, 3, &image_, &error)) << error;
    ASSERT_EQ(OpenArchiveImage(image_.data(), (uint32_t)image_.size()), Opened);
  }

  // The member the updater finds by that name, restored.
  std::string Member(const std::string& name) {
    const uint8_t* stored = nullptr;
    const ArchiveEntry* entry = LocateMember(name.c_str(), &stored);
    if (entry == nullptr) return "(not found)";
    const uint8_t* content = nullptr;
    uint8_t* owned = nullptr;
    int allocFailed = 0;
    if (!RestoreMember(entry, stored, &content, &owned, &allocFailed)) return "(damaged)";
    std::string bytes((const char*)content, entry->UnpackedSize);
    if (owned != nullptr) SysFree(owned);
    return bytes;
  }

  fs::path root_;
  std::vector<uint8_t> image_;
};

// Code page 932 forms of the names used below.
const std::string kSoft = "\x83\x5C\x83\x74\x83\x67";   // ソフト (0x5C second byte)
const std::string kCover = "\x95\x5C\x8E\x86.bmp";      // 表紙.bmp (0x5C second byte)
const std::string kMain = "\x96\x7B\x91\xCC.exe";       // 本体.exe
const std::string kLicence =
    "\x83\x89\x83\x43\x83\x5A\x83\x93\x83\x58.txt";     // ライセンス.txt
const std::string kTitle = "\x83\x66\x83\x82\x83\x4E\x83\x47\x83\x58\x83\x67";  // デモクエスト
const std::string kMovie = "\x83\x80\x81\x5B\x83\x72\x81\x5B";                  // ムービー

TEST_F(ProjectLoad, JapaneseUtf8ProjectGivesCodePage932Archive) {
  Add("UPDATE.INI",
      "[SETUP]\n"
      "CompanyName=DemoSoft\n"
      "GameTitle=デモクエスト\n"
      "GameClass=DemoWindow\n"
      "GameDir=DemoQuest\n"
      "AgreementText=ライセンス.txt\n"
      "[UPDATE]\n"
      "RequiredDiskSpace=100000\n"
      "UpdateFile00=e,ソフト\\本体.exe\n"
      "UpdateFile01=ソフト\\表紙.bmp\n"
      "UpdateFile02=u,ソフト\\本体.exe\n"
      "UpdateFile03=d,セーブ\\記録.dat\n"
      "UpdateFile04=o,Data\\Readme.TXT\n"
      "UpdateFile05=1,u,画像\\表紙.bmp\n"
      "CopyFile00=1:ムービー\\OP.mpg\n",
      1);
  Add("ライセンス.txt", "同意\n二行目\n", 2);
  Add("ソフト/表紙.bmp", "BM cover", 3);
  Add("ソフト/本体.exe", "MZ main", 4);
  Add("セーブ/記録.dat", "save", 5);
  Add("data/readme.txt", "read me", 6);
  Add("画像/表紙.bmp", "BM cover", 7);  // same bytes: shares the member

  Project project;
  LoadClean(&project);
  EXPECT_EQ(project.Ini.Encoding, TextEncoding::Utf8);

  // UPDATE.INI first, then the agreement, then the members in line order.
  const std::vector<std::string> names = {"UPDATE.INI", kLicence, kCover, kMain,
                                          "\x8B\x4C\x98\x5E.dat", "Readme.TXT"};
  ASSERT_EQ(project.Members.size(), names.size());
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(project.Members[i].Name, names[i]) << i;
    EXPECT_EQ(project.Members[i].FileTime, kFileTime + (uint64_t)(i + 1) * 10000000u) << i;
  }

  ASSERT_EQ(project.Lines.size(), 6u);
  EXPECT_EQ(project.Lines[0].Kind, LineKind::Exists);
  EXPECT_EQ(project.Lines[0].Path, kSoft + "\\" + kMain);
  EXPECT_EQ(project.Lines[1].Kind, LineKind::Plain);
  EXPECT_EQ(project.Lines[1].MemberName, kCover);
  EXPECT_EQ(project.Lines[5].InstallMode, 1);
  EXPECT_EQ(project.Lines[5].Member, project.Lines[1].Member);
  ASSERT_EQ(project.CopyLines.size(), 1u);
  EXPECT_EQ(project.CopyLines[0].DiskNumber, 1);
  EXPECT_EQ(project.CopyLines[0].Path, kMovie + "\\OP.mpg");

  OpenArchiveOf(project);
  ASSERT_EQ(ArchiveEntryCount(), names.size());
  for (uint32_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(std::string(ArchiveEntryAt(i)->Name), names[i]) << i;
  }
  std::string ini = Member("update.ini");
  EXPECT_EQ(ini.compare(0, 9, "[SETUP]\r\n"), 0);
  EXPECT_NE(ini.find("\r\nGameTitle=" + kTitle + "\r\n"), std::string::npos);
  EXPECT_NE(ini.find("\r\nUpdateFile01=" + kSoft + "\\" + kCover + "\r\n"), std::string::npos);
  EXPECT_NE(ini.find("\r\nCopyFile00=1:" + kMovie + "\\OP.mpg\r\n"), std::string::npos);
  for (size_t at = 0; (at = ini.find('\n', at)) != std::string::npos; at++) {
    ASSERT_EQ(ini[at - 1], '\r') << "a bare line feed at " << at;
  }
  EXPECT_EQ(Member(kLicence), "\x93\xAF\x88\xD3\r\n\x93\xF1\x8D\x73\x96\xDA\r\n");
  EXPECT_EQ(Member(kCover), "BM cover");
  EXPECT_EQ(Member(kMain), "MZ main");
  EXPECT_EQ(Member("readme.txt"), "read me");
}

TEST_F(ProjectLoad, ShiftJisDescriptionIsKeptByteForByte) {
  const std::string lines[] = {
      "[SETUP]", "CompanyName=Co", "GameTitle=" + kTitle, "GameClass=W", "GameDir=G",
      "[UPDATE]", "UpdateFile00=u," + kSoft + "\\" + kCover,
  };
  std::string written, expected;
  for (const std::string& line : lines) {
    written += line + "\n";
    expected += line + "\r\n";
  }
  Add("UPDATE.INI", written);
  Add("ソフト/表紙.bmp", "BM");

  Project project;
  LoadClean(&project);
  EXPECT_EQ(project.Ini.Encoding, TextEncoding::Cp932);
  ASSERT_EQ(project.Members.size(), 2u);
  EXPECT_EQ(project.Members[0].Text, expected);
  EXPECT_EQ(project.Members[1].Name, kCover);
}

TEST_F(ProjectLoad, ByteOrderMarkIsDropped) {
  Add("UPDATE.INI",
      "\xEF\xBB\xBF[SETUP]\r\nCompanyName=Co\r\nGameTitle=Game\r\nGameClass=W\r\nGameDir=G\r\n"
      "[UPDATE]\r\nUpdateFile00=u,a.dat\r\n");
  Add("a.dat", "A");
  Project project;
  LoadClean(&project);
  EXPECT_EQ(project.Ini.Encoding, TextEncoding::Utf8WithMark);
  EXPECT_EQ(project.Members[0].Text.compare(0, 9, "[SETUP]\r\n"), 0);
  EXPECT_EQ(project.Members[0].Size, project.Members[0].Text.size());
}

TEST_F(ProjectLoad, OneTimeForEveryMember) {
  Add("UPDATE.INI",
      "[SETUP]\nCompanyName=Co\nGameTitle=Game\nGameClass=W\nGameDir=G\n"
      "[UPDATE]\nUpdateFile00=u,a.dat\nUpdateFile01=b.dat\n");
  Add("a.dat", "A", 10);
  Add("b.dat", "B", 20);

  ProjectOptions release;
  release.MemberTime = kFileTime + 12345;
  Project project;
  LoadClean(&project, release);
  for (const ProjectMember& member : project.Members) EXPECT_EQ(member.FileTime, kFileTime + 12345);

  // Time 0 is older than any installed file: the "u" line would never write.
  ProjectOptions zero;
  zero.MemberTime = 0;
  Diagnostics diagnostics(nullptr);
  EXPECT_TRUE(LoadProject(root_, zero, diagnostics, &project));
  ASSERT_EQ(diagnostics.All().size(), 1u);
  EXPECT_EQ(Diagnostics::Format(diagnostics.All()[0]),
            (root_ / "UPDATE.INI").string() +
                ":7: warning: the member's time is 0, so every installed file is newer and "
                "the \"u\" rule never writes it");
}

TEST_F(ProjectLoad, FileChangedAfterTheCheckIsNotPacked) {
  Add("UPDATE.INI",
      "[SETUP]\nCompanyName=Co\nGameTitle=Game\nGameClass=W\nGameDir=G\n"
      "[UPDATE]\nUpdateFile00=u,a.dat\n");
  Add("a.dat", "A");
  Project project;
  LoadClean(&project);
  WriteFile(root_ / "a.dat", "longer now");
  std::vector<ArchiveWriterMember> members;
  std::string error;
  EXPECT_FALSE(ProjectArchiveMembers(project, true, true, &members, &error));
  EXPECT_NE(error.find("a.dat: changed since the project was checked"), std::string::npos)
      << error;
}

}  // namespace

// `build` packs into a file and writes the executable from it a piece at a
// time; what it writes must be what the in-memory path makes of the same
// project (the archive whole, then EmbedArchive), for both stubs, with a
// stored member larger than a piece and odd sizes, so that neither the
// archive nor the copy lines up with pieces or checksum words. The
// checksum is the loader's, and nothing but the executable is left.
TEST_F(ProjectLoad, BuildWritesWhatTheInMemoryPathMakes) {
  Add("UPDATE.INI",
      "[SETUP]\r\nCompanyName=Soft\r\nGameTitle=Quest\r\nGameClass=W\r\nGameDir=Q\r\n"
      "UpdaterVersion=1.2\r\n[UPDATE]\r\nRequiredDiskSpace=9000000\r\n"
      "UpdateFile00=u,noise.bin\r\nUpdateFile01=notes.txt\r\n");
  std::string noise((3u << 19) + 1, '\0');  // 1.5 MiB + 1, stored: it does not compress
  uint32_t seed = 99;
  for (char& byte : noise) {
    seed = seed * 1103515245u + 12345u;
    byte = (char)(seed >> 24);
  }
  Add("noise.bin", noise);
  Add("notes.txt", std::string(999, 'n') + "\n");
  Project project;
  LoadClean(&project);
  std::vector<ArchiveWriterMember> members;
  std::string error;
  ASSERT_TRUE(ProjectArchiveMembers(project, true, true, &members, &error)) << error;
  for (ArchiveWriterMember& member : members) member.OnlyIfSmaller = true;
  std::vector<uint8_t> archive;
  ASSERT_TRUE(WriteArchive(members, 3, &archive, &error)) << error;
  StubChanges changes;
  changes.VersionRecord = BuildVersionRecord(VersionFacts{"Quest", "Soft", "1.2"});

  // Beside the project, not in it: its folder is what is packed.
  fs::path out = root_.string() + "-out";
  fs::path run = root_.string() + "-run";
  fs::create_directories(run);
  for (const char* stubPath : {PATCHMAKER_STUB_I686, PATCHMAKER_STUB_X86_64}) {
    SCOPED_TRACE(stubPath);
    std::vector<uint8_t> stub;
    if (!ReadBytes(stubPath, &stub)) {
      if (getenv("PATCHMAKER_REQUIRE_STUBS") != nullptr) FAIL() << "no stub " << stubPath;
      GTEST_SKIP() << "no updater stub at " << stubPath;
    }
    std::vector<uint8_t> expected;
    ASSERT_TRUE(EmbedArchive(stub, archive, changes, &expected, &error)) << error;
    fs::remove_all(out);
    fs::create_directories(out);
    Result built = RunPatchmaker(
        {"build", root_.string(), "-o", (out / "patch.exe").string(), "--stub", stubPath, "-q"},
        run);
    ASSERT_EQ(built.Status, 0) << built.Err;
    std::vector<uint8_t> written;
    ASSERT_TRUE(ReadBytes((out / "patch.exe").string(), &written));
    EXPECT_TRUE(written == expected) << "the streamed executable differs";
    PeImage image;
    ASSERT_TRUE(ParsePeImage(written.data(), written.size(), &image, &error)) << error;
    size_t checksumAt = PeChecksumOffset(image);
    EXPECT_EQ(PeGet32(written.data() + checksumAt),
              PeChecksum(written.data(), written.size(), checksumAt));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"patch.exe"});
  }
  fs::remove_all(out);
  fs::remove_all(run);
}
