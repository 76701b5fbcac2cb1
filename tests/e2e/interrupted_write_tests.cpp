// An updater ended the way the task manager ends a program (TerminateProcess,
// no chance to clean up) while it writes a large member: early in the write,
// half way, and at its very end. Afterwards the destination holds exactly the
// old file or exactly the new one, and nothing else is in the installation,
// the temporary file the member was written to included. Once for a stored
// member and once for a compressed one, whose pieces are decoded as they are
// written.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <random>
#include <regex>

#include "tests/e2e/harness/scenario.h"

namespace {

const std::string kCaption = Scenario::DefaultCaption();
const uint64_t kOldTime = FileTimeUtc(2020, 5, 6, 7, 8, 9);
const uint64_t kNewTime = FileTimeUtc(2024, 6, 7, 8, 9, 10);
// Large enough that the write takes a while under Wine, so that the driver
// finds the temporary file at each of the sizes it waits for.
const uint32_t kMemberSize = 40u * 1024 * 1024;

// Bytes without a pattern: what a publisher's packer stores as they are.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i + 4 <= size; i += 4) {
    uint32_t word = random();
    memcpy(&bytes[i], &word, 4);
  }
  return bytes;
}

// Lines of words made of random syllables: compresses to a fraction, yet
// every piece of the stream holds fresh matches and literals.
std::string TextLikeBytes(size_t size, uint32_t seed) {
  static const char* const kSyllables[] = {"ka", "ki", "ku", "ke", "ko", "sa", "shi", "su",
                                           "ta", "chi", "tsu", "na", "ni", "ha", "ma", "mi",
                                           "ya", "yu", "ra", "ri", "ro", "wa", "n", "to"};
  std::mt19937 random(seed);
  std::string text;
  text.reserve(size + 64);
  while (text.size() < size) {
    int words = 4 + (int)(random() % 9);
    for (int w = 0; w < words; w++) {
      int syllables = 1 + (int)(random() % 4);
      for (int k = 0; k < syllables; k++) text += kSyllables[random() % 24];
      text += w + 1 < words ? ' ' : '.';
    }
    text += " " + std::to_string(random() % 100000) + "\r\n";
  }
  text.resize(size);
  return text;
}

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
  // left; gives where the driver stopped it.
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
                           "timeout 60", "pause-at-file " + temporary + " " + std::to_string(bytes),
                           "kill", "print-files " + s.WindowsPath("game")});
    Sighting seen;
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

  {
    SCOPED_TRACE("early");
    // The updater goes on until the stop takes hold; a stored member is
    // written at gigabytes a second, and on a busy machine the first stop
    // may come only once the file is complete. Such a round says nothing
    // about a kill in the midst of the write, so it is run again.
    Sighting seen;
    for (int round = 0; round < 4 && !HasFailure(); round++) {
      seen = killAt(1024 * 1024);
      if (!seen.gone && seen.bytes < kMemberSize) break;
    }
    EXPECT_LT(seen.bytes, kMemberSize) << "no stop before the member was complete";
  }
  {
    SCOPED_TRACE("half way");
    killAt(kMemberSize / 2);
  }
  {
    // The whole member written: the updater is stopped while it flushes
    // the file, sets its times or takes the removal mark off, before the
    // rename (or, should the rename fall into the same slice, after it).
    SCOPED_TRACE("complete");
    killAt(kMemberSize);
  }
  {
    // A size the file never has: the updater runs until the file is
    // renamed away and is stopped right after the rename.
    SCOPED_TRACE("renamed");
    EXPECT_TRUE(killAt(kMemberSize + 1).gone);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kill, InterruptedWrite,
    testing::Values(MemberKind{"stored", false}, MemberKind{"compressed", true}),
    [](const testing::TestParamInfo<MemberKind>& param) { return param.param.name; });

}  // namespace
