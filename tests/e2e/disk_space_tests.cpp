// The free-space check of the real updater under Wine, and a drive that
// fills while it writes, on a drive that is really small: a tmpfs mounted
// in the scenario folder and given the drive letter F:. Mounting needs
// root; elsewhere the cases are skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "tests/e2e/harness/scenario.h"
#include "tests/e2e/harness/small_drive.h"

namespace {

const std::string kCaption = Scenario::DefaultCaption();

// A scenario whose game is installed in F:\game on the small drive.
class DiskSpace : public testing::Test {
 protected:
  // false when the drive cannot be had; the test is then skipped.
  bool Prepare(const std::string& name, const std::string& updateSection,
               uint64_t driveBytes = 1024 * 1024) {
    scenario_.reset(new Scenario(name));
    Scenario& s = *scenario_;
    mkdir(s.Path("small").c_str(), 0755);  // the mount point
    drive_.reset(new SmallDrive(s.Path("small"), "f", driveBytes));
    if (!drive_->Error().empty()) return false;
    s.WriteShiftJis("small/game/SETUP.INI", s.SetupIni());
    s.SetRegistryText("InstPath", "F:\\game");
    s.SetRegistryNumber("InstMode", 0);
    s.AddShiftJisMember("UPDATE.INI", s.UpdateIni("[UPDATE]\r\n" + updateSection));
    return true;
  }

  std::unique_ptr<Scenario> scenario_;
  std::unique_ptr<SmallDrive> drive_;
};

TEST_F(DiskSpace, ShortfallKeepsTheWizardOpenUntilThereIsRoom) {
  const uint32_t required = 700000;
  if (!Prepare("disk_space_required",
               "RequiredDiskSpace=" + std::to_string(required) + "\r\nUpdateFile00=patch.dat\r\n"))
    GTEST_SKIP() << drive_->Error();
  Scenario& s = *scenario_;
  const uint64_t memberTime = FileTimeUtc(2023, 3, 4, 5, 6, 7);
  s.WriteFile("small/filler.bin", std::string(600 * 1024, 'x'));
  s.AddMember("patch.dat", "fits once the filler is gone", memberTime);
  ASSERT_TRUE(s.BuildUpdater());

  uint64_t freeBytes = drive_->FreeBytes();
  ASSERT_GT(freeBytes, 0u);
  ASSERT_LT(freeBytes, required) << "the filler leaves too much room";
  const std::string shortfall = "ディスク容量が足りません。\rF: ドライブに " +
                                std::to_string(required - freeBytes) +
                                " バイトの空き容量が必要です";

  DriverRun run = s.Run(
      {"start", "wait-dialog " + kCaption, "click 1", "expect-status アップデートを実行します",
       "click 1", "expect-status " + QuotedText(shortfall), "print-state", "print-files F:\\game",
       // The user makes room, goes back and tries again.
       "delete-file F:\\filler.bin", "click 4", "expect-status アップデートを実行します",
       "print-state", "click 1", "expect-status アップデートは完了しました", "click 1",
       "wait-exit"});
  EXPECT_EQ(run.lines, (Lines{"dialog " + kCaption, "status アップデートを実行します",
                              "status " + EscapeLine(shortfall),
                              "state 1=off 2=on 4=on 1000=none 1002=none 1003=none label=次へ",
                              "files SETUP.INI", "status アップデートを実行します",
                              "state 1=on 2=on 4=off 1000=none 1002=none 1003=none label=次へ",
                              "status アップデートは完了しました", "exit 1"}))
      << run.Text();
  EXPECT_EQ(s.ReadFile("small/game/patch.dat"), "fits once the filler is gone");
  EXPECT_EQ(s.FileTimeOf("small/game/patch.dat"), memberTime);
  EXPECT_TRUE(s.ListFiles(s.TempFolder()).empty());
}

// An install folder linked to a folder of the small drive (a game moved to
// another disk) is measured where it lies, not at the root of the drive its
// path names, which has room to spare.
TEST_F(DiskSpace, LinkedInstallFolderIsMeasuredWhereItLies) {
  const uint32_t required = 2 * 1024 * 1024;  // more than the small drive holds
  if (!Prepare("disk_space_linked",
               "RequiredDiskSpace=" + std::to_string(required) + "\r\nUpdateFile00=patch.dat\r\n"))
    GTEST_SKIP() << drive_->Error();
  Scenario& s = *scenario_;
  s.AddMember("patch.dat", "patch", FileTimeUtc(2023, 3, 4, 5, 6, 7));
  ASSERT_TRUE(s.BuildUpdater());
  std::filesystem::create_directory_symlink(s.Path("small/game"), s.Path("linked"));
  const std::string installFolder = s.WindowsPath("linked");
  s.SetRegistryText("InstPath", installFolder);
  const std::string shortfall = "ディスク容量が足りません。\r" + installFolder.substr(0, 2) +
                                " ドライブに " + std::to_string(required - drive_->FreeBytes()) +
                                " バイトの空き容量が必要です";
  DriverRun run = s.Run({"start", "wait-dialog " + kCaption, "click 1",
                         "expect-status アップデートを実行します", "click 1",
                         "expect-status " + QuotedText(shortfall), "click 2",
                         "wait-box " + kCaption, "answer ok", "wait-exit"});
  EXPECT_EQ(run.lines, (Lines{"dialog " + kCaption, "status アップデートを実行します",
                              "status " + EscapeLine(shortfall),
                              BoxLine(kCaption, "アップデートが中断されました"), "exit 0"}))
      << run.Text();
  EXPECT_EQ(s.ListFiles("small/game"), (Lines{"SETUP.INI"}));
}

// Without RequiredDiskSpace the member's own check refuses one that is
// larger than the free room; the entries before it stay written.
TEST_F(DiskSpace, MemberLargerThanTheFreeRoomIsNotWritten) {
  if (!Prepare("disk_space_member", "UpdateFile00=small.dat\r\nUpdateFile01=large.dat\r\n"))
    GTEST_SKIP() << drive_->Error();
  Scenario& s = *scenario_;
  const uint32_t largeSize = 2 * 1024 * 1024;
  s.AddMember("small.dat", "a small member");
  s.AddMember("large.dat", std::string(largeSize, 'L'));
  ASSERT_TRUE(s.BuildUpdater());

  DriverRun run = s.Run({"start", "wait-dialog " + kCaption, "click 1",
                         "expect-status アップデートを実行します", "click 1",
                         "wait-box " + kCaption, "answer ok", "wait-box " + kCaption, "answer ok",
                         "wait-box " + kCaption, "answer ok", "wait-exit"});
  // The room as the updater saw it: after small.dat was written.
  uint64_t freeBytes = drive_->FreeBytes();
  ASSERT_GT(freeBytes, 0u);
  EXPECT_EQ(
      run.lines,
      (Lines{"dialog " + kCaption, "status アップデートを実行します",
             BoxLine(kCaption,
                     "ディスク容量が足りません。F: ドライブに " +
                         std::to_string(largeSize - freeBytes) + " バイトの空き容量が必要です",
                     "OK", true, "dialog"),
             BoxLine(kCaption, "ファイルの書き込みに失敗しました", "OK", true, "dialog"),
             BoxLine(kCaption, "アップデートが中断されました"), "exit 0"}))
      << run.Text();
  EXPECT_EQ(s.ListFiles("small/game"), (Lines{"SETUP.INI", "small.dat"}));
  EXPECT_TRUE(s.ListFiles(s.TempFolder()).empty());
}

// Another program fills the drive while a member is written, after the
// member's own space check has passed: the write fails as any failed write
// does, the installed file stays whole with its time, and the temporary
// file is gone with the room it took. The member is compressed: decoded
// piece by piece, it is written slowly enough that the driver stops the
// updater early in the write.
TEST_F(DiskSpace, DriveFilledDuringTheWriteKeepsTheOldFile) {
  const uint32_t memberSize = 24 * 1024 * 1024;
  if (!Prepare("disk_space_filled", "UpdateFile00=patch.dat\r\n", memberSize + 2 * 1024 * 1024))
    GTEST_SKIP() << drive_->Error();
  Scenario& s = *scenario_;
  const std::string oldBytes = RandomBytes(256 * 1024, 3);
  const uint64_t oldTime = FileTimeUtc(2021, 2, 3, 4, 5, 6);
  s.WriteFile("small/game/patch.dat", oldBytes, oldTime);
  s.AddMember("patch.dat", TextLikeBytes(memberSize, 4), FileTimeUtc(2024, 1, 1, 0, 0, 0), true,
              true, CompressFast);
  ASSERT_TRUE(s.BuildUpdater());
  ASSERT_GE(drive_->FreeBytes(), memberSize) << "the member's own check would refuse it";

  // The updater is held still once its temporary file has a mebibyte, the
  // drive is filled, and the updater goes on.
  DriverRun run = s.Run({"start", "wait-dialog " + kCaption, "click 1",
                         "expect-status アップデートを実行します", "click-nowait 1", "timeout 30",
                         "pause-at-file F:\\game\\~UPD* 1048576", "fill-drive F:\\filler.bin",
                         "resume", "wait-box " + kCaption, "answer ok", "wait-box " + kCaption,
                         "answer ok", "wait-exit", "print-files F:\\game"});
  ASSERT_EQ(run.lines.size(), 8u) << run.Text();
  std::smatch paused;
  ASSERT_TRUE(std::regex_match(run.lines[2], paused, std::regex("paused at ([0-9]+) bytes")))
      << run.Text();
  EXPECT_LT(std::stoull(paused[1]), memberSize) << "the write was complete before the fill";
  run.lines[2] = "paused";
  EXPECT_EQ(run.lines,
            (Lines{"dialog " + kCaption, "status アップデートを実行します", "paused", "filled",
                   BoxLine(kCaption, "ファイルの書き込みに失敗しました", "OK", true, "dialog"),
                   BoxLine(kCaption, "アップデートが中断されました"), "exit 0",
                   "files SETUP.INI patch.dat"}))
      << run.Text();
  EXPECT_TRUE(s.ReadFile("small/game/patch.dat") == oldBytes) << "the installed file changed";
  EXPECT_EQ(s.FileTimeOf("small/game/patch.dat"), oldTime);
  EXPECT_EQ(s.ListFiles("small"),
            (Lines{"filler.bin", "game/", "game/SETUP.INI", "game/patch.dat"}));
  EXPECT_TRUE(s.ListFiles(s.TempFolder()).empty());
}

}  // namespace
