// From two versions of a game to the player's installation: patchmaker
// diff makes the project, patchmaker build the updater, patchmaker plan says
// what it will do to the old version, and the real updater under Wine then
// does exactly that: every file plan writes has the patch's bytes and time
// afterwards, every file it keeps is as it was (a kept data file only gets
// the time of its write-back), and nothing else changes.
#include <gtest/gtest.h>

#include <map>

#include "tests/e2e/harness/run_process.h"
#include "tests/e2e/harness/scenario.h"

namespace {

ProcessResult Patchmaker(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {E2E_PATCHMAKER};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, {}, 120);
}

struct Decision {
  std::string Key, Action, Target;
};

// The lines of plan's JSON: key, action and target of each.
std::vector<Decision> Decisions(const std::string& json) {
  std::vector<Decision> decisions;
  size_t at = 0;
  while ((at = json.find("{\"key\": \"", at)) != std::string::npos) {
    size_t end = json.find('\n', at);
    std::string line = json.substr(at, end - at);
    auto field = [&](const char* name) {
      std::string marker = std::string("\"") + name + "\": \"";
      size_t start = line.find(marker);
      if (start == std::string::npos) return std::string();
      start += marker.size();
      return line.substr(start, line.find('"', start) - start);
    };
    decisions.push_back({field("key"), field("action"), field("target")});
    at = end;
  }
  return decisions;
}

TEST(DiffPlan, TheUpdaterDoesWhatPlanSaid) {
  Scenario s("diff_plan");
  const uint64_t released = FileTimeUtc(2024, 1, 1, 0, 0, 0);
  const uint64_t tuned = FileTimeUtc(2024, 1, 11, 0, 0, 0);
  const uint64_t patched = FileTimeUtc(2024, 2, 1, 12, 0, 0);

  // The released version, as the player has it.
  s.InstallGame(s.SetupIni());
  s.WriteFile("game/game.exe", "game v1", released);
  s.WriteFile("game/readme.txt", "unchanged", released);
  s.WriteFile("game/old.dat", "dropped by v2", released);
  s.WriteFile("game/data/levels.dat", "levels v1", released);
  s.WriteFile("game/data/表紙.bmp", "cover v1", released);
  s.WriteFile("game/save/slot1.sav", "the player's progress", released);
  s.WriteFile("game/config.ini", "tuned by the player", tuned);
  // The new version.
  s.WriteShiftJis("new/SETUP.INI", s.SetupIni());
  s.WriteFile("new/game.exe", "game v2, longer", patched);
  s.WriteFile("new/readme.txt", "unchanged", patched);
  s.WriteFile("new/extra.txt", "new in v2", patched);
  s.WriteFile("new/data/levels.dat", "levels v2", patched);
  s.WriteFile("new/data/表紙.bmp", "cover v2", patched);
  s.WriteFile("new/save/slot1.sav", "a fresh save", patched);
  s.WriteFile("new/config.ini", "defaults of v2", FileTimeUtc(2024, 1, 2, 0, 0, 0));

  ProcessResult diff = Patchmaker({"diff", s.Path("game"), s.Path("new"), "-o",
                                   s.Path("project"), "--data", "save/*", "--check-removed",
                                   "--updater-version", "1.05"});
  ASSERT_EQ(diff.status, 0) << diff.err;
  ASSERT_TRUE(s.BuildUpdaterFromProject("project"));

  ProcessResult plan = Patchmaker({"plan", s.Updater(), "--game", s.Path("game"),
                                   "--json"});
  ASSERT_EQ(plan.status, 0) << plan.out << plan.err;
  std::vector<Decision> decisions = Decisions(plan.out);
  std::vector<std::string> actions;
  for (const Decision& decision : decisions) actions.push_back(decision.Key + " " + decision.Action);
  EXPECT_EQ(actions, (Lines{"UpdateFile00 check", "UpdateFile01 keep", "UpdateFile02 write",
                            "UpdateFile03 write", "UpdateFile04 write", "UpdateFile05 write",
                            "UpdateFile06 keep"}))
      << plan.out;

  std::map<std::string, std::string> before;
  std::map<std::string, uint64_t> beforeTimes;
  for (const std::string& file : s.ListFiles("game")) {
    before[file] = s.ReadFile("game/" + file);
    beforeTimes[file] = s.FileTimeOf("game/" + file);
  }
  const uint64_t started = FileTimeNow();
  const std::string caption = Scenario::DefaultCaption();
  DriverRun run = s.Run({"start", "wait-dialog " + caption, "click 1",
                         "expect-status アップデートを実行します", "click 1",
                         "expect-status アップデートは完了しました", "click 1", "wait-exit"});
  EXPECT_EQ(run.lines.back(), "exit 1") << run.Text();

  // Each decision, checked on the files the updater left.
  const std::string game = s.Path("game") + "/";
  std::map<std::string, bool> named;
  for (const Decision& decision : decisions) {
    ASSERT_EQ(decision.Target.rfind(game, 0), 0u) << decision.Target;
    std::string file = decision.Target.substr(game.size());
    named[file] = true;
    SCOPED_TRACE(decision.Key + " " + file);
    if (decision.Action == "write") {
      EXPECT_EQ(s.ReadFile("game/" + file), s.ReadFile("project/" + file));
      EXPECT_EQ(s.FileTimeOf("game/" + file), s.FileTimeOf("project/" + file));
    } else if (decision.Key == "UpdateFile06") {  // the kept save
      EXPECT_EQ(s.ReadFile("game/" + file), before[file]);
      EXPECT_GE(s.FileTimeOf("game/" + file), started);
    } else {
      EXPECT_EQ(s.ReadFile("game/" + file), before[file]);
      EXPECT_EQ(s.FileTimeOf("game/" + file), beforeTimes[file]);
    }
  }
  for (const std::string& file : s.ListFiles("game")) {
    if (named.count(file) || file.back() == '/') continue;
    SCOPED_TRACE(file);
    EXPECT_EQ(before.count(file), 1u) << "a file plan did not name was made";
    EXPECT_EQ(s.ReadFile("game/" + file), before[file]);
    EXPECT_EQ(s.FileTimeOf("game/" + file), beforeTimes[file]);
  }
}

}  // namespace
