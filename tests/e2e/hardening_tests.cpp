// The updater runs with administrator rights: what it must not trust, under
// Wine. A library planted beside it under a system name, update lines that
// lead out of the installation or cannot be held, links planted inside the
// installation, and a completion page closed by its close box or Esc.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/harness/scenario.h"
#include "tests/e2e/harness/wine_environment.h"

namespace {

const std::string kCaption = Scenario::DefaultCaption();
const uint64_t kMemberTime = FileTimeUtc(2024, 2, 3, 4, 5, 6);

// The user's way to the completion page of an update without agreement.
const Lines kToCompletion = {"start",
                             "wait-dialog " + kCaption,
                             "click 1",
                             "expect-status アップデートを実行します",
                             "click 1",
                             "expect-status アップデートは完了しました"};
const Lines kCompletionLines = {"dialog " + kCaption, "status アップデートを実行します",
                                "status アップデートは完了しました"};

// The same way to a write that fails: its box, then the interruption's.
const Lines kToWriteFailure = {"start", "wait-dialog " + kCaption, "click 1",
                               "expect-status アップデートを実行します", "click 1",
                               "wait-box " + kCaption, "answer ok", "wait-box " + kCaption,
                               "answer ok", "wait-exit"};
Lines WriteFailureLines() {
  return {"dialog " + kCaption, "status アップデートを実行します",
          BoxLine(kCaption, "ファイルの書き込みに失敗しました", "OK", true, "dialog"),
          BoxLine(kCaption, "アップデートが中断されました"), "exit 0"};
}

Lines With(Lines lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

void PrepareUpdate(Scenario& s, const std::string& update) {
  s.InstallGame(s.SetupIni());
  s.AddShiftJisMember("UPDATE.INI", s.UpdateIni("[UPDATE]\r\n" + update));
  s.AddMember("readme.txt", "the new readme", kMemberTime);
  s.AddMember("escaped.txt", "must not leave the game", kMemberTime);
  s.AddMember("save.dat", "a fresh save", kMemberTime);
}

TEST(Hardening, LibraryPlantedBesideTheUpdaterIsNotLoaded) {
  Scenario s("planted_library");
  PrepareUpdate(s, "UpdateFile00=readme.txt\r\n");
  ASSERT_TRUE(s.BuildUpdater());
  std::string planted = wine::PlantedShellLibrary();
  ASSERT_FALSE(planted.empty()) << "the Windows build has no planted shell32.dll";
  std::filesystem::copy_file(planted, s.Path("shell32.dll"));

  // Wine is told to prefer a shell32.dll that is not its own built-in one
  // for every program named updater.exe (as WINEDLLOVERRIDES=shell32=n,b
  // would, which a process started from another Wine process does not
  // see), as Windows takes the first one its search finds: only a search
  // that leaves out the program's folder finds the system's. The setting
  // is taken away again at the end, for the cases after this one.
  const std::string overrides = "HKCU\\Software\\Wine\\AppDefaults\\updater.exe";
  DriverRun run = s.Run(With({"reg-sz " + overrides + "\\DllOverrides shell32 native,builtin"},
                             With(kToCompletion, {"click 1", "wait-exit",
                                                  "reg-delete " + overrides})));
  EXPECT_EQ(run.lines, With(kCompletionLines, {"exit 1"})) << run.Text();
  if (run.status != 0) s.Run({"reg-delete " + overrides});
  EXPECT_FALSE(s.Exists("planted-library-loaded.txt"));
  EXPECT_EQ(s.ReadFile("game/readme.txt"), "the new readme");
}

TEST(Hardening, LinesLeadingOutOfTheInstallationFailTheRun) {
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"climbs out", "UpdateFile01=u,..\\..\\escaped.txt\r\n"},
      {"device path", "UpdateFile01=\\\\.\\D:\\escaped.txt\r\n"},
      {"path too long to hold", "UpdateFile01=u," + std::string(300, 'p') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s("outside_paths");
    PrepareUpdate(s, "UpdateFile00=readme.txt\r\n" + c.line);
    ASSERT_TRUE(s.BuildUpdaterUnchecked());
    DriverRun run = s.Run(kToWriteFailure);
    EXPECT_EQ(run.lines, WriteFailureLines()) << run.Text();
    // The line before it was written; nothing arrived outside the game,
    // neither in the case's folder nor at the root of drive D:.
    EXPECT_EQ(s.ReadFile("game/readme.txt"), "the new readme");
    EXPECT_EQ(s.ListFiles("game"), (Lines{"SETUP.INI", "readme.txt"}));
    EXPECT_FALSE(s.Exists("escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(wine::DriveD() + "/escaped.txt"));
  }
}

// Another program of the player turns a folder of the game into a link to
// somewhere else (here a folder beside the game; on a real machine the
// system folder). The run, with administrator rights, must not write
// through it. (Wine shows a link of its drives as a reparse point only
// when it leads to a folder, as here; links to files, which Windows shows
// as well, are left to the unit tests.)
TEST(Hardening, LinksInsideTheInstallationAreNotFollowed) {
  struct Case {
    const char* name;
    std::string line;
    std::string link;  // below the case folder, made a link to "outside"
  } cases[] = {
      {"a folder of the game", "UpdateFile01=u,data\\escaped.txt\r\n", "game/data"},
      {"a folder of a folder of the game", "UpdateFile01=u,data\\sub\\escaped.txt\r\n",
       "game/data/sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s("links_inside");
    PrepareUpdate(s, "UpdateFile00=readme.txt\r\n" + c.line);
    ASSERT_TRUE(s.BuildUpdaterUnchecked());
    s.WriteFile("outside/secret.txt", "not for the player");
    std::filesystem::create_directories(std::filesystem::path(s.Path(c.link)).parent_path());
    std::filesystem::create_directory_symlink(s.Path("outside"), s.Path(c.link));
    DriverRun run = s.Run(kToWriteFailure);
    EXPECT_EQ(run.lines, WriteFailureLines()) << run.Text();
    EXPECT_EQ(s.ReadFile("game/readme.txt"), "the new readme");
    EXPECT_EQ(s.ListFiles("outside"), Lines{"secret.txt"});
    EXPECT_EQ(s.ReadFile("outside/secret.txt"), "not for the player");
    EXPECT_TRUE(std::filesystem::is_symlink(s.Path(c.link))) << "the link was replaced";
  }
}

// A folder copied whole from the disc by the shell, which would go through
// a link inside the game's copy of it: the line fails before the copy.
TEST(Hardening, FolderCopyIntoALinkedSubfolderIsRefused) {
  Scenario s("folder_copy_link");
  s.InstallGame(s.SetupIni("DiskCheckFile1=DISK1.CHK\r\n"));
  s.AddShiftJisMember("UPDATE.INI", s.UpdateIni("[UPDATE]\r\nCopyFile00=1:voice\r\n"));
  ASSERT_TRUE(s.BuildUpdater());
  s.WriteCdromFile("DISK1.CHK", "disc 1");
  s.WriteCdromFile("voice/chara/002.wav", "a voice");
  s.WriteFile("outside/keep.txt", "outside the game");
  std::filesystem::create_directories(s.Path("game/voice"));
  std::filesystem::create_directory_symlink(s.Path("outside"), s.Path("game/voice/chara"));
  DriverRun run = s.Run(kToWriteFailure);
  EXPECT_EQ(run.lines,
            (Lines{"dialog " + kCaption, "status アップデートを実行します",
                   BoxLine(kCaption, "SETUP.INI : \"voice\" のコピーに失敗しました", "OK", true,
                           "dialog"),
                   BoxLine(kCaption, "アップデートが中断されました"), "exit 0"}))
      << run.Text();
  EXPECT_EQ(s.ListFiles("outside"), Lines{"keep.txt"});
}

// An install folder that is itself a link (a game moved to another disk and
// linked back) is the player's own arrangement: the update goes through.
TEST(Hardening, AnInstallFolderThatIsALinkIsUpdated) {
  Scenario s("linked_install_folder");
  PrepareUpdate(s, "UpdateFile00=readme.txt\r\n");
  ASSERT_TRUE(s.BuildUpdater());
  std::filesystem::create_directories(s.Path("moved"));
  std::filesystem::rename(s.Path("game"), s.Path("moved/game"));
  std::filesystem::create_directory_symlink(s.Path("moved/game"), s.Path("game"));
  DriverRun run = s.Run(With(kToCompletion, {"click 1", "wait-exit"}));
  EXPECT_EQ(run.lines, With(kCompletionLines, {"exit 1"})) << run.Text();
  EXPECT_EQ(s.ReadFile("moved/game/readme.txt"), "the new readme");
}

TEST(Hardening, DataLinesWithoutADataFolderStayInTheInstallFolder) {
  Scenario s("data_without_data_path");
  // InstallGame sets no DataPath: the "d" line's base is the install folder,
  // not the root of the drive; the drive letter of the line is dropped.
  PrepareUpdate(s, "UpdateFile00=d,save.dat\r\nUpdateFile01=u,D:\\readme.txt\r\n");
  ASSERT_TRUE(s.BuildUpdater());
  DriverRun run = s.Run(With(kToCompletion, {"click 1", "wait-exit"}));
  EXPECT_EQ(run.lines, With(kCompletionLines, {"exit 1"})) << run.Text();
  EXPECT_EQ(s.ReadFile("game/save.dat"), "a fresh save");
  EXPECT_EQ(s.ReadFile("game/readme.txt"), "the new readme");
  EXPECT_FALSE(std::filesystem::exists(wine::DriveD() + "/save.dat"));
}

TEST(Hardening, UpdateDescriptionCannotBeChangedByAnotherProgram) {
  Scenario s("held_update_description");
  PrepareUpdate(s, "UpdateFile00=readme.txt\r\n");
  ASSERT_TRUE(s.BuildUpdater());
  // The driver is a second program of the same user. It may read the
  // temporary UPDATE.INI, but neither open it for writing, nor rename it,
  // nor delete it: on the start page, and again after the second Next,
  // which is when the [UPDATE] lists have been read.
  const std::string probe = "probe-files " + s.WindowsPath(s.TempFolder());
  const std::string held = "probe read=yes write=no rename=no delete=no";
  DriverRun run = s.Run({"start", "wait-dialog " + kCaption, probe, "click 1",
                         "expect-status アップデートを実行します", "click 1",
                         "expect-status アップデートは完了しました", probe, "click 1",
                         "wait-exit"});
  EXPECT_EQ(run.lines, (Lines{"dialog " + kCaption, held, "status アップデートを実行します",
                              "status アップデートは完了しました", held, "exit 1"}))
      << run.Text();
  EXPECT_EQ(s.ReadFile("game/readme.txt"), "the new readme");
  EXPECT_TRUE(s.ListFiles(s.TempFolder()).empty());
}

TEST(Hardening, ClosingTheCompletionPageFinishesTheUpdate) {
  for (const char* close : {"close-dialog", "key-escape"}) {
    SCOPED_TRACE(close);
    Scenario s("close_completion");
    PrepareUpdate(s, "UpdateFile00=readme.txt\r\n");
    ASSERT_TRUE(s.BuildUpdater());
    DriverRun run = s.Run(With(kToCompletion, {close, "wait-exit"}));
    // No interruption box: the exit follows at once, with 1.
    EXPECT_EQ(run.lines, With(kCompletionLines, {"exit 1"})) << run.Text();
    EXPECT_EQ(s.ReadFile("game/readme.txt"), "the new readme");
  }
}

}  // namespace
