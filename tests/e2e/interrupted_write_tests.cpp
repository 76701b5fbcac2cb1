// An updater ended the way the task manager ends a program (TerminateProcess,
// no chance to clean up) while it writes a large member: early in the write,
// half way, with the file complete but not yet renamed, and right after the
// rename. Afterwards the destination holds exactly the
// old file or exactly the new one, and nothing else is in the installation,
// the temporary file the member was written to included. Once for a stored
// member and once for a compressed one, whose pieces are decoded as they are
// written.
#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>
#include <regex>

#include "tests/e2e/harness/scenario.h"

namespace {

const std::string kCaption = Scenario::DefaultCaption();
const uint64_t kOldTime = FileTimeUtc(2020, 5, 6, 7, 8, 9);
const uint64_t kNewTime = FileTimeUtc(2024, 6, 7, 8, 9, 10);
// Tens of mebibytes: even a stored member, written at gigabytes a second,
// then takes long enough that the driver's stops fall inside the write.
const uint32_t kMemberSize = 40u * 1024 * 1024;

struct MemberKind {
  const char* name;
  bool compressed;
};

class InterruptedWrite : public testing::TestWithParam<MemberKind> {};

// Where the driver stopped the updater: the temporary file's size at its
// last look, and whether the file had already been renamed away.
struct Sighting {
  bool matched = false;
  bool gone = false;
  uint64_t bytes = 0;
};

Sighting ParseSighting(const std::string& line) {
  static const std::regex report("paused(, file gone after| at) ([0-9]+) bytes");
  std::smatch match;
  Sighting sighting;
  if (!std::regex_match(line, match, report)) return sighting;
  sighting.matched = true;
  sighting.gone = match[1] != " at";
  sighting.bytes = std::stoull(match[2]);
  return sighting;
}

TEST_P(InterruptedWrite, LeavesTheOldFileOrTheNewOneAndNothingElse) {
  const MemberKind& kind = GetParam();
  Scenario s(std::string("interrupted_write_") + kind.name);
  const std::string oldBytes = RandomBytes(3 * 1024 * 1024 + 17, 1);
  const std::string newBytes =
      kind.compressed ? TextLikeBytes(kMemberSize, 2) : RandomBytes(kMemberSize, 2);
  s.InstallGame(s.SetupIni());
  s.AddShiftJisMember("UPDATE.INI", s.UpdateIni("[UPDATE]\r\nUpdateFile00=data.pak\r\n"));
  // The fast level: the same decoder and stream format, in a fraction of
  // the optimal parse's time.
  s.AddMember("data.pak", newBytes, kNewTime, kind.compressed, true, CompressFast);
  ASSERT_TRUE(s.BuildUpdater());

  // One run stopped at `bytes` and killed, with every check of what it
  // left; gives where the driver stopped it. A run in which the driver
  // never saw the temporary file (the whole member written within one of
  // its slices) is a miss and checked no further.
  const std::string temporary = s.WindowsPath("game") + "\\~UPD*";
  auto killAt = [&](uint64_t bytes) {
    // The installation as before the update; the temporary UPDATE.INI that
    // the killed updater of the round before left goes too.
    std::filesystem::remove_all(s.Path("game"));
    std::filesystem::remove_all(s.Path(s.TempFolder()));
    std::filesystem::create_directories(s.Path(s.TempFolder()));
    s.WriteShiftJis("game/SETUP.INI", s.SetupIni());
    s.WriteFile("game/data.pak", oldBytes, kOldTime);

    // The Next that starts the update is not waited for: the wizard's
    // thread writes the member and answers nothing meanwhile.
    DriverRun run = s.Run({"start", "wait-dialog " + kCaption, "click 1",
                           "expect-status アップデートを実行します", "click-nowait 1",
                           "timeout 15", "pause-at-file " + temporary + " " + std::to_string(bytes),
                           "kill", "print-files " + s.WindowsPath("game")});
    Sighting seen;
    if (run.lines.size() >= 3 && run.lines[2] == "error pause-at-file: timed out; no file matches") {
      printf("  %s, %llu bytes asked for: the file was not seen\n", kind.name,
             (unsigned long long)bytes);
      return seen;
    }
    EXPECT_EQ(run.lines.size(), 5u) << run.Text();
    if (run.lines.size() != 5u) return seen;
    EXPECT_EQ(run.lines[0], "dialog " + kCaption);
    EXPECT_EQ(run.lines[1], "status アップデートを実行します");
    seen = ParseSighting(run.lines[2]);
    EXPECT_TRUE(seen.matched) << run.Text();
    printf("  %s, %llu bytes asked for: %s\n", kind.name, (unsigned long long)bytes,
           run.lines[2].c_str());
    EXPECT_EQ(run.lines[3], "killed");
    // What a program sees right after the updater's end: the system has
    // removed the temporary file along with the process.
    EXPECT_EQ(run.lines[4], "files SETUP.INI data.pak") << run.Text();
    EXPECT_EQ(s.ListFiles("game"), (Lines{"SETUP.INI", "data.pak"})) << run.Text();
    // In the temporary folder, the updater's copy of its update description
    // stays behind (it had no chance to delete it), and nothing else.
    for (const std::string& name : MaskRandomNames(s.ListFiles(s.TempFolder())))
      EXPECT_EQ(name, "UPD{random}.INI");

    const std::string now = s.ReadFile("game/data.pak");
    const bool isOld = now == oldBytes, isNew = now == newBytes;
    EXPECT_TRUE(isOld || isNew) << "the destination is neither file: " << now.size()
                                << " bytes; " << run.Text();
    // The updater did not run again between the driver's last look and
    // the kill: a temporary file still there means the rename had not
    // happened, one gone means it had.
    if (seen.gone) {
      EXPECT_TRUE(isNew) << run.Text();
      EXPECT_EQ(seen.bytes, kMemberSize) << run.Text();
      EXPECT_EQ(s.FileTimeOf("game/data.pak"), kNewTime);
    } else {
      EXPECT_TRUE(isOld) << run.Text();
      EXPECT_GE(seen.bytes, bytes) << run.Text();
      EXPECT_EQ(s.FileTimeOf("game/data.pak"), kOldTime);
    }
    return seen;
  };

  // The updater goes on until a stop takes hold, and a stored member is
  // written at gigabytes a second: on a busy machine a stop may come later
  // than asked for, or the whole member may be written between two looks.
  // A round that does not stop the updater where the case means to (in the
  // midst of the write, before the rename, right after it) proves nothing
  // about that moment and is run again, a few times at most.
  const struct {
    const char* what;
    uint64_t bytes;  // the size to stop at
    bool (*hit)(const Sighting&);
  } moments[] = {
      {"early", 1024 * 1024,
       [](const Sighting& seen) { return seen.matched && !seen.gone && seen.bytes < kMemberSize; }},
      {"half way", kMemberSize / 2, [](const Sighting& seen) { return seen.matched; }},
      // The whole member written: the updater is stopped while it flushes
      // the file, sets its times or takes the removal mark off, before the
      // rename (or, should the rename fall into the same slice, after it).
      {"complete", kMemberSize, [](const Sighting& seen) { return seen.matched; }},
      // A size the file never has: the updater runs until the file is
      // renamed away and is stopped right after the rename.
      {"renamed", kMemberSize + 1,
       [](const Sighting& seen) { return seen.matched && seen.gone; }},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.what);
    bool hit = false;
    for (int round = 0; round < 4 && !hit && !HasFailure(); round++)
      hit = moment.hit(killAt(moment.bytes));
    EXPECT_TRUE(hit) << "no round stopped the updater " << moment.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kill, InterruptedWrite,
    testing::Values(MemberKind{"stored", false}, MemberKind{"compressed", true}),
    [](const testing::TestParamInfo<MemberKind>& param) { return param.param.name; });

}  // namespace
