// The update run inside the wizard: every kind of update line, the space
// check, the existence check, the copies from CD-ROM, and its failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app_fixture.h"
#include "common/shared.h"

namespace {

constexpr uint64_t kDay = 864000000000ull;

class UpdateRun : public AppScene {
 protected:
  void SetUp() override {
    AppScene::SetUp();
    mkdir(HostPath("Patch").c_str(), 0755);
    mkdir(HostPath("Disc").c_str(), 0755);
    HostMapDrive('E', HostPath("Disc").c_str());
    HostSetDriveType('E', SYS_DRIVE_CDROM);
  }

  void Prepare(const std::string& update, const std::string& setupExtra = "") {
    AddMember("UPDATE.INI", UpdateIni(setupExtra, update));
    InstallArchive();
  }

  // An installed file with a write time relative to the members' time.
  void Installed(const std::string& relative, const std::string& bytes,
                 int64_t days) {
    WriteHostFile(relative, bytes);
    uint64_t time = kMemberTime + days * (int64_t)kDay;
    // FILETIME to Unix time: 100 ns units since 1601.
    int64_t unixSeconds = (int64_t)(time / 10000000ull) - 11644473600ll;
    struct timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, HostPath(relative).c_str(), times, 0), 0);
  }

  // Runs the wizard with Next pressed throughout; the status lines seen.
  std::vector<std::string> RunThrough(int expectedExit) {
    std::vector<std::string> status;
    PressNextThroughout(&status);
    EXPECT_EQ(Run(), expectedExit);
    return status;
  }
};

TEST_F(UpdateRun, EachKindFollowsItsRule) {
  AddMember("newer.dat", "member newer");
  AddMember("older.dat", "member older");
  AddMember("plain.dat", "member plain");
  AddMember("data.sav", "member data");
  AddMember("fresh.sav", "member fresh");
  AddMember("over.dat", "member over");
  AddMember("gone.dat", "member gone");
  Prepare(
      "UpdateFile00=u,newer.dat\r\n"
      "UpdateFile01=u,older.dat\r\n"
      "UpdateFile02=plain.dat\r\n"
      "UpdateFile03=d,data.sav\r\n"
      "UpdateFile04=d,fresh.sav\r\n"
      "UpdateFile05=o,over.dat\r\n"
      "UpdateFile06=o,gone.dat\r\n"
      "UpdateFile07=e,check.dat\r\n"
      "UpdateFile08=2,plain.dat\r\n",
      "DataFolder=patch\r\n");
  InstallGame();
  mkdir(HostPath("Game/patch").c_str(), 0755);
  mkdir(HostPath("Data/patch").c_str(), 0755);
  Installed("Game/check.dat", "x", 0);
  Installed("Game/patch/newer.dat", "installed newer", 1);
  Installed("Game/patch/older.dat", "installed older", -1);
  Installed("Game/patch/plain.dat", "installed plain", 1);
  Installed("Data/patch/data.sav", "saved data", -1);
  Installed("Game/patch/over.dat", "installed over", 0);

  std::vector<std::string> status = RunThrough(1);
  EXPECT_EQ(HostMessageBoxCount(), 0);
  EXPECT_EQ(ReadHostFile("Game/patch/newer.dat"), "installed newer");
  EXPECT_EQ(ReadHostFile("Game/patch/older.dat"), "member older");
  EXPECT_EQ(ReadHostFile("Game/patch/plain.dat"), "member plain");
  EXPECT_EQ(ReadHostFile("Data/patch/data.sav"), "saved data");
  EXPECT_EQ(ReadHostFile("Data/patch/fresh.sav"), "member fresh");
  EXPECT_EQ(ReadHostFile("Game/patch/over.dat"), "member over");
  EXPECT_FALSE(HostFileExists("Game/patch/gone.dat"));
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[2], "アップデートは完了しました");
}

// A data file that is there but cannot be read whole is the player's all
// the same: it is left exactly as it is, never replaced by the member, and
// the run goes on to its end.
TEST_F(UpdateRun, DataFileThatCannotBeReadWholeIsLeftAlone) {
  // Larger than the most the updater holds while it writes a member, so
  // that only the data file's block can be refused.
  const std::string saved(2000000, 's');
  struct Case {
    const char* name;
    uint64_t size;  // of the data file: the saved bytes, or a larger sparse file
    void (*arrange)(const char* windowsPath);
  } cases[] = {
      {"4 GiB and more", 0x100000003ull, [](const char*) {}},
      {"no memory for it", 0, [](const char*) { HostFailAllocationsFrom(2000000); }},
      {"a read error", 0, [](const char* path) { HostFailReadsOf(path); }},
      {"held open by the game", 0, [](const char* path) { HostLockFile(path); }},
  };
  AddMember("save.dat", "member data");
  Prepare("UpdateFile00=d,save.dat\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostReset();
    ResetProcessState();
    HostMapDrive('C', root_.c_str());
    HostSetTempPath("C:\\Temp\\");
    HostSetArchiveImage(image_.data(), (uint32_t)image_.size());
    InstallGame();
    Installed("Data/save.dat", saved, -1);
    if (c.size != 0) {
      ASSERT_EQ(truncate(HostPath("Data/save.dat").c_str(), (off_t)c.size), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(HostPath("Data/save.dat").c_str(), &before), 0);
    c.arrange("C:\\Data\\save.dat");

    std::vector<std::string> status = RunThrough(1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "アップデートは完了しました");
    struct stat after;
    ASSERT_EQ(stat(HostPath("Data/save.dat").c_str(), &after), 0);
    EXPECT_EQ((uint64_t)after.st_size, c.size != 0 ? c.size : saved.size());
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (c.size == 0) {
      EXPECT_EQ(ReadHostFile("Data/save.dat"), saved);
    }
    unlink(HostPath("Data/save.dat").c_str());
  }
}

TEST_F(UpdateRun, OverwriteOnlyCreatesTheDataFolderButSkipsMissingFiles) {
  AddMember("a.dat", "member a");
  Prepare("OverwriteOnly=1\r\nUpdateFile00=a.dat\r\n", "DataFolder=new\r\n");
  InstallGame();
  RunThrough(1);
  EXPECT_FALSE(HostFileExists("Game/new/a.dat"));
  struct stat info;
  ASSERT_EQ(stat(HostPath("Game/new").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(UpdateRun, FailuresEndTheWizardWithTheirMessages) {
  struct Case {
    const char* name;
    std::string update;
    std::string setupExtra;
    std::vector<std::string> boxes;
  } cases[] = {
      {"existence check with its own text", "UpdateFile00=a.dat\r\nUpdateFile01=e,x.dll\r\n",
       "ExistErrorMessage=Wrong version\r\n",
       {"Wrong version", "アップデートが中断されました"}},
      {"existence check, built-in text", "UpdateFile00=e,x.dll\r\n", "",
       {"アップデートエラー：アップデート対象のバージョンが違います",
        "アップデートが中断されました"}},
      {"existence check on a bare folder", "UpdateFile00=e,folder\r\n", "",
       {"アップデートエラー：アップデート対象のバージョンが違います",
        "アップデートが中断されました"}},
      {"existence check of a path too long to read",
       "UpdateFile00=e," + std::string(300, 'p') + "\r\n", "",
       {"アップデートエラー：アップデート対象のバージョンが違います",
        "アップデートが中断されました"}},
      {"no lines", "UpdateFile01=a.dat\r\n", "",
       {"No 'UpdateFileXX' and 'CopyFileXX'", "アップデートが中断されました"}},
      {"member missing", "UpdateFile00=a.dat\r\nUpdateFile01=none.dat\r\n", "",
       {"Can't Find File in Resource !!", "ファイルの書き込みに失敗しました",
        "アップデートが中断されました"}},
      {"plain line onto a folder", "UpdateFile00=folder\r\n", "",
       {"ファイルの書き込みに失敗しました", "アップデートが中断されました"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddMember("a.dat", "member a");
    AddMember("folder", "member folder");
    Prepare(c.update, c.setupExtra);
    InstallGame();
    mkdir(HostPath("Game/folder").c_str(), 0755);
    RunThrough(0);
    EXPECT_EQ(BoxTexts(), c.boxes);
    for (int i = 0; i + 1 < HostMessageBoxCount(); i++)
      EXPECT_STREQ(HostMessageBox(i)->Caption, "Installed Game アップデータ ");
    // The existence checks come before anything is written; a missing
    // member comes after the entries before it were written.
    EXPECT_EQ(HostFileExists("Game/a.dat"), c.name == std::string("member missing"));
  }
}

TEST_F(UpdateRun, ShortfallPageLetsTheUserGoBackAndTryAgain) {
  AddMember("a.dat", "member a");
  Prepare("RequiredDiskSpace=1000000\r\nUpdateFile00=a.dat\r\n");
  InstallGame();
  HostSetFreeSpace('C', 400000);
  std::vector<std::string> seen;
  WizardUser() = [&](SysWindow dialog, int step) {
    seen.push_back(HostControlText(dialog, 1001));
    switch (step) {
      case 0:
      case 1:
        return HostClick(dialog, 1);
      case 2:
        EXPECT_FALSE(HostControlEnabled(dialog, 1));
        EXPECT_TRUE(HostControlEnabled(dialog, 4));
        EXPECT_TRUE(HostControlEnabled(dialog, 2));
        EXPECT_FALSE(HostFileExists("Game/a.dat"));
        return HostClick(dialog, 4);
      case 3:
        EXPECT_FALSE(HostControlEnabled(dialog, 4));
        EXPECT_TRUE(HostControlEnabled(dialog, 1));
        HostSetFreeSpace('C', 1000000);
        return HostClick(dialog, 1);
      case 4:
        return HostClick(dialog, 1);
      default:
        return 0;
    }
  };
  HostSetDialogDriver(CallWizardUser);
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[2],
            "ディスク容量が足りません。\rC: ドライブに 600000 バイトの空き容量が必要です");
  EXPECT_EQ(seen[3], "アップデートを実行します");
  EXPECT_EQ(seen[4], "アップデートは完了しました");
  EXPECT_EQ(ReadHostFile("Game/a.dat"), "member a");
}

TEST_F(UpdateRun, RequiredSpaceIsAnUnsignedCount) {
  AddMember("a.dat", "member a");
  Prepare("RequiredDiskSpace=-1\r\nUpdateFile00=a.dat\r\n");
  InstallGame();
  std::string shortfall;
  WizardUser() = [&](SysWindow dialog, int step) {
    // Little space left once the update description has been written.
    HostSetFreeSpace('C', 5);
    if (step == 2) {
      shortfall = HostControlText(dialog, 1001);
      return 0;
    }
    return HostClick(dialog, 1);
  };
  HostSetDialogDriver(CallWizardUser);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(shortfall,
            "ディスク容量が足りません。\rC: ドライブに 4294967290 バイトの空き容量が必要です");

  // Four GiB free satisfy it.
  TearDown();
  SetUp();
  AddMember("a.dat", "member a");
  Prepare("RequiredDiskSpace=-1\r\nUpdateFile00=a.dat\r\n");
  InstallGame();
  HostSetFreeSpace('C', 0x100000000ull);
  RunThrough(1);
}

TEST_F(UpdateRun, BusyRunIgnoresCancelAndShowsTheWaitCursor) {
  AddMember("a.dat", "member a");
  // The missing member's box appears while the run is busy.
  Prepare("UpdateFile00=none.dat\r\n");
  InstallGame();
  static SysWindow dialogSeen;
  static SysCursor cursorDuringRun;
  static int stillOpen;
  dialogSeen = nullptr;
  HostSetMessageBoxHook([](const HostMessageBoxRecord*) {
    if (dialogSeen == nullptr || HostDialogEnded(dialogSeen)) return;
    cursorDuringRun = HostCursorOverDialog(dialogSeen);
    HostSendCommand(dialogSeen, 2);
    stillOpen = !HostDialogEnded(dialogSeen);
  });
  SysCursor before = SysCursorWait;
  WizardUser() = [&](SysWindow dialog, int step) {
    dialogSeen = dialog;
    if (step == 0) before = HostCursorOverDialog(dialog);
    return HostClick(dialog, 1);
  };
  HostSetDialogDriver(CallWizardUser);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(before, SysCursorArrow);
  EXPECT_EQ(cursorDuringRun, SysCursorWait);
  EXPECT_TRUE(stillOpen);
}

TEST_F(UpdateRun, CopiesFilesAndFoldersFromTheDisc) {
  Prepare(
      "CopyFile00=1:movie\\op.mpg\r\n"
      "CopyFile01=1:voice\r\n"
      "CopyFile02=2,1:never.dat\r\n",
      "");
  InstallGame(1, "DiskCheckFile1=disc1.id\r\n");
  mkdir(HostPath("Disc/movie").c_str(), 0755);
  mkdir(HostPath("Disc/voice").c_str(), 0755);
  WriteHostFile("Disc/disc1.id", "1");
  WriteHostFile("Disc/movie/op.mpg", "opening");
  WriteHostFile("Disc/voice/v1.wav", "voice one");
  RunThrough(1);
  EXPECT_EQ(HostMessageBoxCount(), 0);
  EXPECT_EQ(ReadHostFile("Game/movie/op.mpg"), "opening");
  EXPECT_EQ(ReadHostFile("Game/voice/v1.wav"), "voice one");
  ASSERT_EQ(HostShellCopyCount(), 2);
  EXPECT_STREQ(HostShellCopy(0)->Source, "E:\\movie\\op.mpg");
  EXPECT_STREQ(HostShellCopy(0)->Destination, "C:\\Game\\movie\\op.mpg");
  EXPECT_EQ(HostShellCopy(0)->Flags, 0x0210);
  EXPECT_STREQ(HostShellCopy(1)->Source, "E:\\voice");
  EXPECT_STREQ(HostShellCopy(1)->Destination, "C:\\Game");
  EXPECT_EQ(HostShellCopy(1)->Flags, 0x0610);
}

TEST_F(UpdateRun, DiskZeroCopiesFromBesideTheUpdater) {
  Prepare("CopyFile00=extra.txt\r\n");
  InstallGame();
  WriteHostFile("Patch/extra.txt", "beside the patch");
  RunThrough(1);
  EXPECT_EQ(ReadHostFile("Game/extra.txt"), "beside the patch");
}

TEST_F(UpdateRun, MissingDiscPromptsUntilCancelled) {
  Prepare("CopyFile00=3:movie\\op.mpg\r\n");
  InstallGame(1, "DiskCheckFile3=disc3.id\r\n");
  HostQueueMessageBoxAnswer(SYS_IDOK);
  HostQueueMessageBoxAnswer(SYS_IDCANCEL);
  RunThrough(0);
  std::string prompt = "ＣＤ－ＲＯＭドライブに「Installed Game」ディスク 3 を入れて下さい";
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{prompt, prompt, "アップデートが中断されました"}));
  EXPECT_EQ(HostMessageBox(0)->Style, SYS_MB_OKCANCEL);
  EXPECT_NE(HostMessageBox(0)->Owner, nullptr);
}

TEST_F(UpdateRun, ShellCopyFailureAndAbort) {
  Prepare("CopyFile00=1:missing.dat\r\n");
  InstallGame(1, "DiskCheckFile1=disc1.id\r\n");
  WriteHostFile("Disc/disc1.id", "1");
  RunThrough(0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "SETUP.INI : \"missing.dat\" のコピーに失敗しました",
                            "アップデートが中断されました"}));
  EXPECT_EQ(HostMessageBox(0)->Style, SYS_MB_ICONERROR);
  // A source that cannot be found counts as a folder.
  ASSERT_EQ(HostShellCopyCount(), 1);
  EXPECT_EQ(HostShellCopy(0)->Flags, 0x0610);

  TearDown();
  SetUp();
  Prepare("CopyFile00=1:disc1.id\r\n");
  InstallGame(1, "DiskCheckFile1=disc1.id\r\n");
  WriteHostFile("Disc/disc1.id", "1");
  HostForceNextShellCopy(1, 1);  // the user stopped the copy
  RunThrough(0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"アップデートが中断されました"});
}

TEST_F(UpdateRun, LinesThatCannotBeWrittenWhereTheySayFailTheRun) {
  struct Case {
    const char* name;
    std::string line;
    std::string setupExtra;
    bool firstWritten;  // the line before it, "a.dat"
  } cases[] = {
      {"climbs out of the install folder", "u,..\\x.txt", "", true},
      {"climbs out of the data folder", "d,save\\..\\..\\x.txt", "", true},
      {"an overwrite line is not skipped", "o,..\\x.txt", "", true},
      {"device path", "\\\\.\\C:\\x.txt", "", true},
      {"server path", "\\\\server\\share\\x.txt", "", true},
      {"alternate data stream", "u,a.dat:hidden", "", true},
      {"device name", "data\\NUL.txt", "", true},
      {"name Windows would change", "u,a.dat.", "", true},
      {"DataFolder climbs out", "u,a.dat", "DataFolder=..\\out\r\n", false},
      {"DataFolder is a device path", "u,a.dat", "DataFolder=\\\\?\\C:\\out\r\n",
       false},
      {"path field too long to hold", "u," + std::string(300, 'p'), "", true},
      {"first field too long to hold", std::string(300, 'p'), "", true},
      {"joined path too long to hold", "u," + std::string(252, 'p'), "", true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddMember("a.dat", "member a");
    AddMember("x.txt", "member x");
    AddMember("NUL.txt", "member nul");
    AddMember(std::string(252, 'p'), "member p");
    Prepare("UpdateFile00=a.dat\r\nUpdateFile01=" + c.line + "\r\n", c.setupExtra);
    InstallGame();
    RunThrough(0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ファイルの書き込みに失敗しました",
                                                    "アップデートが中断されました"}));
    EXPECT_EQ(HostFileExists("Game/a.dat"), c.firstWritten);
    EXPECT_FALSE(HostFileExists("x.txt"));
    EXPECT_FALSE(HostFileExists("Data/x.txt"));
    EXPECT_FALSE(HostFileExists("out"));
  }
}

TEST_F(UpdateRun, DriveLettersAreDroppedAndDataLinesWithoutDataPathStayInTheGame) {
  AddMember("a.dat", "member a");
  AddMember("save.dat", "member save");
  Prepare("UpdateFile00=u,C:\\x\\a.dat\r\nUpdateFile01=d,save.dat\r\n");
  InstallGame();
  HostRegistrySetString("Software\\Company\\GameDir", "DataPath", "");
  mkdir(HostPath("Game/x").c_str(), 0755);
  RunThrough(1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(ReadHostFile("Game/x/a.dat"), "member a");
  EXPECT_EQ(ReadHostFile("Game/save.dat"), "member save");
}

// Links below the base folders are not followed: each case makes one where
// the run would write or read, and the run fails at that line with nothing
// written through it. (A base folder that is itself a link, the player's
// own arrangement, is written through: the end-to-end tests show it under
// Wine, whose drives hold real links.)
TEST_F(UpdateRun, LinksBelowTheBaseFoldersAreNotFollowed) {
  struct Case {
    const char* name;
    std::string line;
    std::string link;    // made a symbolic link ...
    std::string target;  // ... to this (both relative to the host root)
    bool isCopy;
    std::string setupExtra = "";
    std::string first = "a.dat";  // the line before it, written unless
    bool firstWritten = true;     // it fails the same way
  } cases[] = {
      {"a folder of the game", "UpdateFile01=u,data\\escaped.txt", "Game/data", "Outside",
       false},
      {"a data file", "UpdateFile01=d,save.dat", "Data/save.dat", "Outside/secret.txt", false},
      {"a data folder below DataPath", "UpdateFile01=d,saves\\save.dat", "Data/saves",
       "Outside", false},
      {"the folder a copy writes into", "CopyFile00=1:movie\\op.mpg", "Game/movie", "Outside",
       true},
      {"the folder a copy reads from", "CopyFile00=extra\\secret.txt", "Patch/extra", "Outside",
       true},
      // The paths climb back out of DataFolder, whose folder is still made
      // on the way.
      {"the data folder made on the way", "UpdateFile01=u,..\\..\\escaped.txt", "Game/sub",
       "Outside", false, "DataFolder=sub\\new\r\n", "..\\..\\a.dat", false},
      {"a link that leads nowhere", "UpdateFile01=u,data\\escaped.txt", "Game/data",
       "Outside/none", false},
      // A folder copied whole: links inside it, at either end.
      {"inside the folder a copy writes into", "CopyFile00=1:movie", "Game/movie/sub",
       "Outside", true},
      {"inside the folder a copy reads from", "CopyFile00=extra", "Patch/extra/s", "Outside",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddMember("a.dat", "member a");
    AddMember("escaped.txt", "member escaped");
    AddMember("save.dat", "member save");
    Prepare("UpdateFile00=" + c.first + "\r\n" + c.line + "\r\n", c.setupExtra);
    InstallGame(1, "DiskCheckFile1=disc1.id\r\n");
    for (const char* folder : {"Disc/movie/sub", "Outside", "Data", "Patch"})
      std::filesystem::create_directories(HostPath(folder));
    std::filesystem::create_directories(std::filesystem::path(HostPath(c.link)).parent_path());
    WriteHostFile("Disc/disc1.id", "1");
    WriteHostFile("Disc/movie/op.mpg", "opening");
    WriteHostFile("Disc/movie/sub/x.dll", "from the disc");
    WriteHostFile("Outside/secret.txt", "not for the game");
    ASSERT_EQ(symlink(HostPath(c.target).c_str(), HostPath(c.link).c_str()), 0);
    RunThrough(0);
    const std::string failure = c.isCopy
                                    ? BoxTexts().empty() ? "" : BoxTexts()[0]
                                    : "ファイルの書き込みに失敗しました";
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{failure, "アップデートが中断されました"}));
    if (c.isCopy) {
      EXPECT_NE(failure.find("のコピーに失敗しました"), std::string::npos) << failure;
    }
    EXPECT_EQ(HostShellCopyCount(), 0);
    EXPECT_EQ(HostFileExists("Game/a.dat"), c.firstWritten);
    EXPECT_FALSE(HostFileExists("Outside/escaped.txt"));
    EXPECT_FALSE(HostFileExists("Outside/new"));
    EXPECT_FALSE(HostFileExists("Outside/x.dll"));
    EXPECT_FALSE(HostFileExists("Game/extra"));
    EXPECT_FALSE(HostFileExists("Outside/none"));
    EXPECT_FALSE(HostFileExists("Outside/save.dat"));
    EXPECT_EQ(ReadHostFile("Outside/secret.txt"), "not for the game");
    EXPECT_FALSE(HostFileExists("Game/secret.txt"));
    struct stat info;
    EXPECT_EQ(lstat(HostPath(c.link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
  }
}

// A file copied into a folder of the game is written there only: a link
// of the same name at the top of the game is none of its business.
TEST_F(UpdateRun, FileCopyLooksOnlyAtItsOwnWay) {
  Prepare("CopyFile00=1:movie\\op.mpg\r\n");
  InstallGame(1, "DiskCheckFile1=disc1.id\r\n");
  for (const char* folder : {"Disc/movie", "Game/movie", "Outside"})
    std::filesystem::create_directories(HostPath(folder));
  WriteHostFile("Disc/disc1.id", "1");
  WriteHostFile("Disc/movie/op.mpg", "opening");
  ASSERT_EQ(symlink(HostPath("Outside").c_str(), HostPath("Game/op.mpg").c_str()), 0);
  RunThrough(1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(ReadHostFile("Game/movie/op.mpg"), "opening");
}

// An install folder that was a mount point or link when the installation
// was found is the player's own arrangement: written through, its folder
// asked only once (with the separator after it, Windows may name the
// folder's own entry).
TEST_F(UpdateRun, InstallFolderThatWasALinkAtStartUpIsWrittenThrough) {
  AddMember("a.dat", "member a");
  Prepare("UpdateFile00=a.dat\r\n");
  InstallGame();
  SystemFunctions.FileAttributesSet("C:\\Game", SYS_FILE_ATTRIBUTE_REPARSE_POINT);
  ASSERT_NE(SystemFunctions.FileAttributesGet("C:\\Game\\") & SYS_FILE_ATTRIBUTE_REPARSE_POINT,
            0u);
  RunThrough(1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(ReadHostFile("Game/a.dat"), "member a");
}

// The install folder was checked at start-up (its SETUP.INI); one that
// another program turns into a link while the wizard is open is not
// written through.
TEST_F(UpdateRun, InstallFolderMadeALinkDuringTheWizardIsNotWrittenThrough) {
  AddMember("a.dat", "member a");
  Prepare("UpdateFile00=a.dat\r\n");
  InstallGame();
  mkdir(HostPath("Outside").c_str(), 0755);
  WizardUser() = [&](SysWindow dialog, int step) {
    if (step == 0) {
      EXPECT_EQ(rename(HostPath("Game").c_str(), HostPath("Moved").c_str()), 0);
      EXPECT_EQ(symlink(HostPath("Outside").c_str(), HostPath("Game").c_str()), 0);
    }
    return HostClick(dialog, 1);
  };
  HostSetDialogDriver(CallWizardUser);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ファイルの書き込みに失敗しました",
                                                  "アップデートが中断されました"}));
  EXPECT_FALSE(HostFileExists("Outside/a.dat"));
}

TEST_F(UpdateRun, CopyLinesStayInsideTheirFolders) {
  // Besides lines that leave their folder: lines that name the folder
  // itself (the whole disc, the whole folder beside the updater) and a path
  // too long to hold, which cut to the size of a path would name another.
  const std::string lines[] = {"..\\secret.txt", "1:..\\secret.txt", "1:*",
                               "1:a\\..\\..\\x", "1:", "1:.", "movie\\..",
                               "1:" + std::string(300, 'p')};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    TearDown();
    SetUp();
    Prepare(std::string("CopyFile00=") + line + "\r\n");
    InstallGame(1, "DiskCheckFile1=disc1.id\r\n");
    WriteHostFile("Disc/disc1.id", "1");
    WriteHostFile("secret.txt", "not for the game");
    RunThrough(0);
    EXPECT_EQ(HostShellCopyCount(), 0);
    ASSERT_EQ(HostMessageBoxCount(), 2);
    EXPECT_EQ(HostMessageBox(1)->Text, std::string("アップデートが中断されました"));
    EXPECT_FALSE(HostFileExists("Game/secret.txt"));
  }
}

}  // namespace
