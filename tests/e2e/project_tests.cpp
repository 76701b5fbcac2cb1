// A patch project as a publisher on Linux writes it: UPDATE.INI in UTF-8
// (with a byte-order mark and LF line ends), Japanese file names in
// subfolders, a licence, every kind of line; `patchmaker build PROJECT`
// makes the updater, and the real updater installs the files under Wine
// with their names and bytes.
#include <gtest/gtest.h>

#include "tests/e2e/harness/scenario.h"

namespace {

TEST(Project, JapaneseNamesInUtf8InstallWithTheirNamesAndBytes) {
  Scenario s("project_japanese");
  const std::string caption = Scenario::DefaultCaption();
  const uint64_t installed = FileTimeUtc(2020, 1, 2, 3, 4, 5);
  const uint64_t memberTime = FileTimeUtc(2024, 6, 1, 12, 0, 0);

  s.InstallGame(s.SetupIni());
  s.SetRegistryText("DataPath", s.WindowsPath("save"));
  s.WriteFile("game/game.exe", "the game");
  s.WriteFile("game/画像/表紙.bmp", "the old cover", installed);
  s.WriteFile("game/説明書.txt", "the old manual", installed);
  s.WriteFile("game/ソフト/keep.txt", "a file the patch leaves alone", installed);
  s.WriteFile("save/セーブ.dat", "the player's saved progress", installed);

  // 表 (0x95 0x5C) and ソ (0x83 0x5C) end in the byte of a backslash; the
  // cover's bytes hold that byte and a zero too.
  const std::string cover = std::string("BM\x5C\x00\x95\x5C new cover", 16);
  const std::string licence = "使用許諾契約書\n第1条 本ソフトウェアの著作権は作者に帰属します。\n";
  std::string ini = "\xEF\xBB\xBF[SETUP]\n"
                    "CompanyName=" + std::string(Scenario::CompanyName) + "\n"
                    "GameTitle=" + std::string(Scenario::GameTitle) + "\n"
                    "GameClass=" + std::string(Scenario::GameClass) + "\n"
                    "GameDir=project_japanese\n"
                    "UpdaterVersion=1.05\n"
                    "AgreementText=使用許諾.txt\n"
                    "[UPDATE]\n"
                    "UpdateFile00=e,game.exe\n"
                    "UpdateFile01=u,画像\\表紙.bmp\n"
                    "UpdateFile02=d,セーブ.dat\n"
                    "UpdateFile03=d,新規セーブ.dat\n"
                    "UpdateFile04=o,説明書.txt\n"
                    "UpdateFile05=o,無い.dll\n"
                    "UpdateFile06=ソフト\\ソ.txt\n";
  s.WriteFile("project/UPDATE.INI", ini, memberTime);
  s.WriteFile("project/使用許諾.txt", licence, memberTime);
  s.WriteFile("project/画像/表紙.bmp", cover, memberTime);
  s.WriteFile("project/セーブ.dat", "the patch's save", memberTime);
  s.WriteFile("project/新規セーブ.dat", "a new save slot", memberTime);
  s.WriteFile("project/説明書.txt", "the new manual", memberTime);
  s.WriteFile("project/無い.dll", "only over an existing file", memberTime);
  s.WriteFile("project/ソフト/ソ.txt", "always written", memberTime);
  ASSERT_TRUE(s.BuildUpdaterFromProject("project"));

  DriverRun run = s.Run({"start", "wait-dialog " + caption, "print-text 1000", "click 1002",
                         "click 1", "expect-status アップデートを実行します", "click 1",
                         "expect-status アップデートは完了しました", "click 1", "wait-exit"});
  EXPECT_EQ(run.lines,
            (Lines{"dialog " + caption,
                   "text 1000 " + EscapeLine("使用許諾契約書\r\n第1条 本ソフトウェアの著作権は"
                                             "作者に帰属します。\r\n"),
                   "status アップデートを実行します", "status アップデートは完了しました",
                   "exit 1"}))
      << run.Text();

  EXPECT_EQ(s.ReadFile("game/画像/表紙.bmp"), cover);
  EXPECT_EQ(s.FileTimeOf("game/画像/表紙.bmp"), memberTime);
  EXPECT_EQ(s.ReadFile("game/説明書.txt"), "the new manual");
  EXPECT_EQ(s.ReadFile("game/ソフト/ソ.txt"), "always written");
  EXPECT_EQ(s.ReadFile("save/セーブ.dat"), "the player's saved progress");
  EXPECT_EQ(s.ReadFile("save/新規セーブ.dat"), "a new save slot");
  EXPECT_EQ(s.FileTimeOf("save/新規セーブ.dat"), memberTime);
  EXPECT_EQ(s.ListFiles("game"),
            (Lines{"SETUP.INI", "game.exe", "ソフト/", "ソフト/keep.txt", "ソフト/ソ.txt",
                   "画像/", "画像/表紙.bmp", "説明書.txt"}));
  EXPECT_TRUE(s.ListFiles(s.TempFolder()).empty());
}

}  // namespace
