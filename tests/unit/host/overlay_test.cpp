// Drives that read one folder and make every change in another, and code
// page 932 names found as UTF-8 host names: what the dry run of a patch
// stands on. The read folder must come out byte for byte and time for time
// as it went in, whatever the program did through the drive.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <map>

#include "host_scene.h"

namespace {

namespace fs = std::filesystem;

// Every file and folder under a host folder: content and last-write time.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info;
    stat(entry.path().c_str(), &info);
    std::string state = std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec) + ":";
    if (S_ISREG(info.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      state += std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      state += "(folder)";
    }
    files[fs::relative(entry.path(), folder).string()] = state;
  }
  return files;
}

class OverlayTest : public HostScene {
 protected:
  void SetUp() override {
    HostScene::SetUp();
    Write("Read/a.dat", "old a");
    Write("Read/Sub/b.dat", "old b");
    Write("Read/gone.dat", "to delete");
    fs::create_directories(Host("Read/Folder"));
    fs::create_directories(Host("Change"));
    HostMapDriveOverlay('G', Host("Read").c_str(), Host("Change").c_str());
    before_ = Snapshot(Host("Read"));
  }

  void TearDown() override {
    EXPECT_EQ(Snapshot(Host("Read")), before_) << "the read folder changed";
    HostScene::TearDown();
  }

  // The bytes the program reads at the path; "(none)" when it cannot open it.
  static std::string ReadThrough(const char* path) {
    SysHandle file = SystemFunctions.FileOpen(path, SYS_GENERIC_READ, SYS_FILE_SHARE_READ,
                                              SYS_OPEN_EXISTING, SYS_FILE_ATTRIBUTE_NORMAL);
    if (file == SYS_INVALID_HANDLE) return "(none)";
    uint64_t size = 0;
    SystemFunctions.FileSizeQuery(file, &size);
    std::string bytes((size_t)size, 0);
    uint32_t done = 0;
    SystemFunctions.FileRead(file, &bytes[0], (uint32_t)size, &done);
    SystemFunctions.FileClose(file);
    return bytes;
  }

  static int WriteThrough(const char* path, const std::string& bytes) {
    SysHandle file = SystemFunctions.FileOpen(path, SYS_GENERIC_WRITE, 0, SYS_CREATE_ALWAYS,
                                              SYS_FILE_ATTRIBUTE_NORMAL);
    if (file == SYS_INVALID_HANDLE) return 0;
    uint32_t done = 0;
    int ok = SystemFunctions.FileWrite(file, bytes.data(), (uint32_t)bytes.size(), &done);
    SystemFunctions.FileClose(file);
    return ok && done == bytes.size();
  }

  std::map<std::string, std::string> before_;
};

TEST_F(OverlayTest, ChangesAreSeenThroughTheDriveAndLandInTheChangeFolder) {
  ASSERT_TRUE(WriteThrough("G:\\A.DAT", "new a"));
  ASSERT_TRUE(SysCreateDirectory("G:\\New"));
  ASSERT_TRUE(WriteThrough("G:\\new\\c.dat", "c"));
  ASSERT_TRUE(SysMoveFileReplace("G:\\New\\c.dat", "G:\\sub\\B.dat"));
  ASSERT_TRUE(SysDeleteFile("G:\\gone.dat"));

  struct {
    const char* Path;
    const char* Bytes;
  } const kSeen[] = {
      {"G:\\a.dat", "new a"},        {"G:\\Sub\\b.dat", "c"},
      {"G:\\New\\c.dat", "(none)"},  {"G:\\gone.dat", "(none)"},
      {"G:\\Folder", "(none)"},      {"G:\\missing.dat", "(none)"},
  };
  for (const auto& seen : kSeen) EXPECT_EQ(ReadThrough(seen.Path), seen.Bytes) << seen.Path;
  EXPECT_EQ(SystemFunctions.FileAttributesGet("G:\\gone.dat"), SYS_INVALID_ATTRIBUTES);
  EXPECT_EQ(SystemFunctions.FileAttributesGet("G:\\folder"), SYS_FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(SystemFunctions.FileAttributesGet("G:\\new"), SYS_FILE_ATTRIBUTE_DIRECTORY);

  // The change folder holds what changed, spelled as the read folder
  // spells it, and nothing else.
  EXPECT_EQ(Read("Change/a.dat"), "new a");
  EXPECT_EQ(Read("Change/Sub/b.dat"), "c");
  EXPECT_TRUE(fs::is_directory(Host("Change/New")));
  EXPECT_FALSE(Exists("Change/New/c.dat"));
  EXPECT_FALSE(Exists("Change/gone.dat"));
  EXPECT_FALSE(Exists("Change/Folder"));

  // A deleted file may be made again; it is then the new one.
  ASSERT_TRUE(WriteThrough("G:\\gone.dat", "again"));
  EXPECT_EQ(ReadThrough("G:\\GONE.DAT"), "again");
}

TEST_F(OverlayTest, RefusesWhatTheFolderAsSeenRefuses) {
  // No folder of that name anywhere; a folder where a file should go; a
  // folder that exists in the read folder only.
  EXPECT_FALSE(WriteThrough("G:\\nowhere\\x.dat", "x"));
  EXPECT_FALSE(WriteThrough("G:\\Folder", "x"));
  EXPECT_FALSE(SysCreateDirectory("G:\\folder"));
  EXPECT_FALSE(SysCreateDirectory("G:\\nowhere\\deeper"));
  ASSERT_TRUE(WriteThrough("G:\\Folder\\x.dat", "x"));
  EXPECT_FALSE(SysMoveFileReplace("G:\\Folder\\x.dat", "G:\\Folder"));
  EXPECT_FALSE(SysDeleteFile("G:\\Folder"));
  EXPECT_FALSE(SysDeleteFile("G:\\missing.dat"));
  EXPECT_EQ(Read("Change/Folder/x.dat"), "x");
}

TEST_F(OverlayTest, TimesSetThroughTheDriveStayInTheChangeFolder) {
  SysHandle file = SystemFunctions.FileOpen("G:\\a.dat", SYS_GENERIC_WRITE, 0,
                                            SYS_CREATE_ALWAYS, SYS_FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, SYS_INVALID_HANDLE);
  FileTime stamp = {0x12345670u, 0x01D9A000u};
  ASSERT_TRUE(SysSetFileTime(file, &stamp, &stamp, &stamp));
  SystemFunctions.FileClose(file);
  file = SystemFunctions.FileOpen("G:\\a.dat", SYS_GENERIC_READ, SYS_FILE_SHARE_READ,
                                  SYS_OPEN_EXISTING, SYS_FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, SYS_INVALID_HANDLE);
  FileTime written = {0, 0};
  ASSERT_TRUE(SysGetFileTime(file, 0, 0, &written));
  SystemFunctions.FileClose(file);
  EXPECT_EQ(written.High, stamp.High);
  EXPECT_EQ(written.Low, stamp.Low);
}

TEST_F(OverlayTest, ShellCopiesIntoTheDriveLandInTheChangeFolder) {
  Write("Disc/movie/op.mpg", "film");
  HostMapDrive('E', Host("Disc").c_str());
  char source[] = "E:\\movie\0";
  char destination[] = "G:\\\0";
  ShellCopyRequest request;
  memset(&request, 0, sizeof request);
  request.Function = SYS_FO_COPY;
  request.Source = source;
  request.Destination = destination;
  request.Flags = SYS_FOF_NOCONFIRMATION | SYS_FOF_NOCONFIRMMKDIR | SYS_FOF_NOERRORUI;
  ASSERT_EQ(SystemFunctions.ShellCopy(&request), 0);
  EXPECT_EQ(ReadThrough("G:\\movie\\op.mpg"), "film");
  EXPECT_EQ(Read("Change/movie/op.mpg"), "film");
}

TEST_F(OverlayTest, CodePageNamesFindUtf8HostNames) {
  HostSetUtf8FileNames(1);
  Write("Read/表/表紙.bmp", "cover");
  before_ = Snapshot(Host("Read"));
  // 表 is 0x95 0x5C in code page 932: its second byte is no separator.
  EXPECT_EQ(ReadThrough("G:\\\x95\x5C\\\x95\x5C\x8E\x86.bmp"), "cover");
  ASSERT_TRUE(WriteThrough("G:\\\x95\x5C\\\x83\x65\x83\x58\x83\x67.txt", "test"));
  EXPECT_EQ(Read("Change/表/テスト.txt"), "test");
  // Bytes that are no character of the code page name nothing.
  EXPECT_EQ(SystemFunctions.FileAttributesGet("G:\\\xFF.dat"), SYS_INVALID_ATTRIBUTES);
  EXPECT_FALSE(WriteThrough("G:\\\xFF.dat", "x"));
}

}  // namespace
