// diff and plan on two small versions of a game: a save file, folders,
// Japanese names (表 carries 0x5C as its second byte), a file the new
// version drops, and a file whose installed copy is newer than the patch's.
// diff must write the expected project byte for byte and the same one
// every time; the patch made from it is then planned against the old
// version, every line's decision checked, and the old version must come
// out of the dry run untouched. plan takes the project itself (packed as
// build packs it); the end-to-end case runs the built executable.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "run_patchmaker.h"

namespace {

namespace fs = std::filesystem;

// 2024-01-01T00:00:00Z (the old version's files) and a day.
const time_t kOld = 1704067200;
const time_t kDay = 86400;

std::string Convert(const char* to, const char* from, const std::string& text) {
  iconv_t converter = iconv_open(to, from);
  std::string out(text.size() * 3 + 4, 0);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size(), outLeft = out.size();
  char* target = &out[0];
  size_t done = iconv(converter, &in, &inLeft, &target, &outLeft);
  iconv_close(converter);
  EXPECT_NE(done, (size_t)-1) << text;
  out.resize(out.size() - outLeft);
  return out;
}

std::string Cp932(const std::string& utf8) { return Convert("CP932", "UTF-8", utf8); }

// Every file under a folder with its last-write time and bytes, and every
// folder (whose times tell only when it was made).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info;
    stat(entry.path().c_str(), &info);
    std::string state = "(folder)";
    if (S_ISREG(info.st_mode))
      state = std::to_string(info.st_mtim.tv_sec) + ":" + ReadFile(entry.path());
    files[fs::relative(entry.path(), folder).string()] = state;
  }
  return files;
}

// The installed game's SETUP.INI as its installer leaves it (code page 932).
std::string SetupIni(const std::string& choices = "InstallSelects=0\r\nShortcuts=0\r\n") {
  return Cp932("[SETUP]\r\nCompanyName=Company\r\nGameTitle=テストゲーム\r\n"
               "GameDir=TestGame\r\nGameExe=game.exe\r\nUninstExe=uninst.exe\r\n"
               "SetupBmp=setup.bmp\r\n" + choices +
               "GameClass=TestClass\r\nDiskCheckFile1=disc1.chk\r\n");
}

class DiffPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "diffplan-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    root_ = pattern;
    // The released version.
    Put("old/SETUP.INI", SetupIni(), kOld);
    Put("old/game.exe", "game v1", kOld);
    Put("old/readme.txt", "unchanged", kOld);
    Put("old/old.dat", "dropped by v2", kOld);
    Put("old/data/levels.dat", "levels v1", kOld);
    Put("old/data/表紙.bmp", "cover v1", kOld);
    Put("old/save/slot1.sav", "the player's progress", kOld);
    // Changed by the player (or a hotfix) after the release: newer than the
    // patch's copy below.
    Put("old/config.ini", "tuned by the player", kOld + 10 * kDay);
    // The new version.
    Put("new/SETUP.INI", SetupIni(), kOld);
    Put("new/game.exe", "game v2, longer", kOld + 30 * kDay);
    Put("new/readme.txt", "unchanged", kOld + 30 * kDay);
    Put("new/extra.txt", "new in v2", kOld + 30 * kDay);
    Put("new/data/levels.dat", "levels v2", kOld + 30 * kDay);
    Put("new/data/表紙.bmp", "cover v2", kOld + 30 * kDay);
    Put("new/save/slot1.sav", "a fresh save", kOld + 30 * kDay);
    Put("new/config.ini", "defaults of v2", kOld + kDay);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Put(const std::string& relative, const std::string& bytes, time_t time) {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    WriteFile(path, bytes);
    struct timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  Result Run(const std::vector<std::string>& arguments) {
    return RunPatchmaker(arguments, root_);
  }

  std::string At(const std::string& relative) const { return (root_ / relative).string(); }

  fs::path root_;
};

const char kExpectedIni[] =
    "[SETUP]\n"
    "CompanyName=Company\n"
    "GameTitle=テストゲーム\n"
    "GameClass=TestClass\n"
    "GameDir=TestGame\n"
    "\n"
    "[UPDATE]\n"
    "RequiredDiskSpace=67\n"
    "UpdateFile00=e,old.dat\n"
    "UpdateFile01=u,config.ini\n"
    "UpdateFile02=u,data\\levels.dat\n"
    "UpdateFile03=u,data\\表紙.bmp\n"
    "UpdateFile04=extra.txt\n"
    "UpdateFile05=u,game.exe\n"
    "UpdateFile06=d,save\\slot1.sav\n";

TEST_F(DiffPlan, DiffWritesTheProjectOnceAndForAll) {
  Result diff = Run({"diff", At("old"), At("new"), "-o", At("project"), "--data",
                     "save/*", "--check-removed"});
  ASSERT_EQ(diff.Status, 0) << diff.Err;
  EXPECT_EQ(ReadFile(root_ / "project/UPDATE.INI"), kExpectedIni);
  std::vector<std::string> warnings = Lines(diff.Err);
  ASSERT_EQ(warnings.size(), 2u) << diff.Err;
  EXPECT_EQ(warnings[0].rfind(At("new/config.ini") + ": warning: not later", 0), 0u);
  EXPECT_EQ(warnings[1], At("old/old.dat") + ": warning: only in OLD; a patch cannot delete it");

  // The changed and new files, nothing else, with NEW's times.
  std::map<std::string, std::string> project = Snapshot(root_ / "project");
  std::map<std::string, std::string> fromNew = Snapshot(root_ / "new");
  std::vector<std::string> names;
  for (const auto& file : project) {
    names.push_back(file.first);
    if (file.first != "UPDATE.INI" && fs::is_regular_file(root_ / "project" / file.first)) {
      EXPECT_EQ(file.second, fromNew[file.first]) << file.first;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"UPDATE.INI", "config.ini", "data",
                                             "data/levels.dat", "data/表紙.bmp",
                                             "extra.txt", "game.exe", "save",
                                             "save/slot1.sav"}));

  // UPDATE.INI's time is the newest of the files beside it, never the
  // run's, since it becomes a member's time.
  time_t newest = 0;
  for (const auto& file : project) {
    struct stat info;
    if (file.first != "UPDATE.INI" &&
        stat((root_ / "project" / file.first).c_str(), &info) == 0 && S_ISREG(info.st_mode))
      newest = std::max(newest, info.st_mtime);
  }
  struct stat ini;
  ASSERT_EQ(stat((root_ / "project/UPDATE.INI").c_str(), &ini), 0);
  EXPECT_GT(newest, kOld);
  EXPECT_EQ(ini.st_mtime, newest);

  // The project passes the checks build makes.
  Result check = Run({"check", At("project")});
  EXPECT_EQ(check.Status, 0) << check.Err;
  EXPECT_EQ(check.Err.find("error"), std::string::npos) << check.Err;

  // Same inputs, same project.
  Result again = Run({"diff", At("old"), At("new"), "-o", At("again"), "--data",
                      "save/*", "--check-removed"});
  ASSERT_EQ(again.Status, 0) << again.Err;
  EXPECT_EQ(Snapshot(root_ / "again"), project);
}

struct DiffCase {
  const char* Label;
  std::vector<std::string> Options;
  int Status;
  std::string Mention;  // in the output (stdout for 0, stderr otherwise)
};

void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.Label; }

class DiffCases : public DiffPlan, public ::testing::WithParamInterface<DiffCase> {};

TEST_P(DiffCases, AnswerAsTheyShould) {
  const DiffCase& c = GetParam();
  std::vector<std::string> arguments = {"diff", At("old"), At("new"), "-o", At("project")};
  arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
  Result result = Run(arguments);
  EXPECT_EQ(result.Status, c.Status) << result.Err;
  const std::string& said = c.Status == 2 ? result.Err
                            : c.Status == 0 ? ReadFile(root_ / "project/UPDATE.INI")
                                            : result.Err;
  EXPECT_NE(said.find(c.Mention), std::string::npos) << said;
  if (c.Status != 0) {
    EXPECT_FALSE(fs::exists(root_ / "project")) << "written after an error";
  } else {
    Result check = Run({"check", At("project")});
    EXPECT_EQ(check.Status, 0) << check.Err;
  }
}

// The [SETUP] values given as options go into UPDATE.INI as they are, so
// a value the updater would read as something else is refused up front.
const std::string kLongest(259, 'c');
const std::string kTooLong(300, 'c');
std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; i++) all += text;
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Options, DiffCases,
    ::testing::Values(
        DiffCase{"always", {"--always"}, 0, "UpdateFile04=game.exe\n"},
        DiffCase{"data glob without case", {"--data", "SAVE/*.SAV"}, 0,
                 "UpdateFile05=d,save\\slot1.sav\n"},
        DiffCase{"check named", {"--check", "readme.txt"}, 0, "UpdateFile00=e,readme.txt\n"},
        DiffCase{"setup options win", {"--title", "Other", "--updater-version", "1.1"}, 0,
                 "GameTitle=Other\nGameClass=TestClass\nGameDir=TestGame\n"
                 "UpdaterVersion=1.1\n"},
        DiffCase{"check names no old file", {"--check", "extra.txt"}, 1,
                 "--check names no file of OLD"},
        DiffCase{"no output", {"-o", ""}, 2, "no project folder"},
        DiffCase{"unknown option", {"--frobnicate"}, 2, "unknown option '--frobnicate'"},
        DiffCase{"bad time", {"--time", "yesterday"}, 2, "--time takes a UTC time"},
        DiffCase{"both checks", {"--check", "old.dat", "--check-removed"}, 2,
                 "exclude each other"},
        DiffCase{"value at the limit", {"--company", kLongest}, 0,
                 "CompanyName=" + kLongest + "\n"},
        DiffCase{"value over the limit", {"--company", kTooLong}, 2,
                 "--company is 300 bytes in code page 932; the updater reads at most 259"},
        // 130 characters of two bytes each in code page 932.
        DiffCase{"counted in code page 932", {"--title", Repeated("テ", 130)}, 2,
                 "--title is 260 bytes in code page 932"},
        DiffCase{"not in code page 932", {"--title", "A\xF0\x9F\x98\x80"}, 2,
                 "--title: '\xF0\x9F\x98\x80' at column 2: code page 932 has no such"},
        DiffCase{"line feed", {"--updater-version", "1.1\n[UPDATE]\nUpdateFile00=x"}, 2,
                 "--updater-version holds a line end"},
        DiffCase{"carriage return", {"--dir", "Game\rDir"}, 2, "--dir holds a line end"},
        DiffCase{"blank at the end", {"--class", "Class "}, 2,
                 "--class starts or ends with a blank"},
        DiffCase{"quoted", {"--title", "'Title'"}, 2, "--title is in quotes"}));

TEST_F(DiffPlan, DiffSaysWhatTheFormatCannotCarry) {
  struct Breakage {
    const char* Label;
    std::vector<std::pair<std::string, std::string>> NewFiles;  // any version's
    const char* Mention;
  } const kBreakages[] = {
      {"member name twice", {{"new/data/game.exe", "other bytes"}},
       "the member name 'game.exe' is also"},
      {"no code page 932", {{"new/\xF0\x9F\x98\x80.txt", "x"}}, "code page 932 cannot carry"},
      {"new folder", {{"new/movie/op.mpg", "x"}}, "its folder 'movie' is not in OLD"},
      {"device name", {{"new/data/NUL.txt", "x"}}, "Windows would not take this path"},
      {"trailing dot", {{"new/data/x.", "x"}}, "Windows would not take this path"},
      {"list comma", {{"new/a,b.txt", "x"}}, "which an update line cannot carry"},
      {"path too long",
       {{"old/" + std::string(120, 'f') + "/keep.txt", "k"},
        {"new/" + std::string(120, 'f') + "/keep.txt", "k"},
        {"new/" + std::string(120, 'f') + "/" + std::string(150, 'n'), "x"}},
       "the updater takes at most 259"},
  };
  for (const Breakage& breakage : kBreakages) {
    SCOPED_TRACE(breakage.Label);
    for (const auto& file : breakage.NewFiles) Put(file.first, file.second, kOld);
    Result result = Run({"diff", At("old"), At("new"), "-o", At("project")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find(breakage.Mention), std::string::npos) << result.Err;
    // One error for one fault (a path too long was also said to be one
    // Windows would not take).
    size_t errors = 0;
    for (size_t at = 0; (at = result.Err.find(": error: ", at)) != std::string::npos; at++)
      errors++;
    EXPECT_EQ(errors, 1u) << result.Err;
    EXPECT_FALSE(fs::exists(root_ / "project"));
    for (const auto& file : breakage.NewFiles) fs::remove(root_ / file.first);
  }
}

// New files at the top named like a kind letter or an install mode would
// be read as one on a line of their own: they get the "u" kind, with a
// warning. A project folder inside either version is refused, unwritten.
TEST_F(DiffPlan, DiffWritesLinesTheUpdaterReadsAsMeant) {
  Put("new/u", "a file named u", kOld);
  Put("new/5", "a file named 5", kOld);
  Result result = Run({"diff", At("old"), At("new"), "-o", At("project")});
  ASSERT_EQ(result.Status, 0) << result.Err;
  const std::string ini = ReadFile(root_ / "project/UPDATE.INI");
  EXPECT_NE(ini.find("=u,u\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("=u,5\n"), std::string::npos) << ini;
  EXPECT_NE(result.Err.find("'u' alone on a line would be read as a kind letter"),
            std::string::npos)
      << result.Err;
  EXPECT_NE(result.Err.find("'5' alone on a line would be read as an install mode"),
            std::string::npos)
      << result.Err;
  Result check = Run({"check", At("project")});
  EXPECT_EQ(check.Status, 0) << check.Err;

  // What diff leaves out, it says: an empty folder only NEW has, what is
  // neither file nor folder, a --data pattern that matches nothing.
  fs::remove_all(root_ / "project");
  fs::create_directories(root_ / "new/extras/deeper");
  ASSERT_EQ(mkfifo((root_ / "new/pipe").c_str(), 0644), 0);
  Result warned = Run({"diff", At("old"), At("new"), "-o", At("project"), "--data", "nomatch/*"});
  EXPECT_EQ(warned.Status, 0) << warned.Err;
  for (const std::string& words :
       {std::string("new/extras: warning: an empty folder only NEW has"),
        std::string("new/pipe: warning: neither a file nor a folder"),
        std::string("--data 'nomatch/*' matches no file")}) {
    EXPECT_NE(warned.Err.find(words), std::string::npos) << words << "\n" << warned.Err;
  }
  EXPECT_EQ(warned.Err.find("extras/deeper"), std::string::npos) << warned.Err;
  fs::remove(root_ / "new/pipe");

  for (const char* inside : {"new/project", "old/sub/project"}) {
    SCOPED_TRACE(inside);
    Result refused = Run({"diff", At("old"), At("new"), "-o", At(inside)});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find("lies inside"), std::string::npos) << refused.Err;
    EXPECT_FALSE(fs::exists(root_ / inside));
  }
}

// The updater makes no folders, so a new file needs its folder in OLD; a
// folder that holds nothing is there all the same.
TEST_F(DiffPlan, DiffTakesEmptyFoldersOfOldAsThere) {
  struct {
    const char* OldFolder;  // under old/, empty
    const char* NewFile;    // under new/
    const char* Line;
  } const kCases[] = {
      {"movie", "movie/op.mpg", "=movie\\op.mpg\n"},
      {"Movie/Intro", "movie/intro/op.mpg", "=movie\\intro\\op.mpg\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.NewFile);
    fs::create_directories(root_ / "old" / c.OldFolder);
    Put(std::string("new/") + c.NewFile, "opening", kOld);
    Result result = Run({"diff", At("old"), At("new"), "-o", At("project")});
    EXPECT_EQ(result.Status, 0) << result.Err;
    std::string ini = ReadFile(root_ / "project/UPDATE.INI");
    EXPECT_NE(ini.find(c.Line), std::string::npos) << ini;
    fs::remove_all(root_ / "project");
    fs::remove_all(root_ / "old" / *fs::path(c.OldFolder).begin());
    fs::remove_all(root_ / "new" / *fs::path(c.NewFile).begin());
  }
}

// A link is no file of a Windows installation: diff names it as it stands
// in the tree and never reads what it points to.
TEST_F(DiffPlan, DiffRefusesSymbolicLinks) {
  Put("outside/secret.txt", "not the game's", kOld);
  struct {
    const char* Link;
    const char* Target;
  } const kCases[] = {
      {"new/link.exe", "game.exe"},
      {"new/n3", "../outside/secret.txt"},
      {"new/data/folder", ".."},
      {"new/dangling.dat", "nothing-here"},
      {"old/data/old-link.dat", "levels.dat"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Link);
    fs::create_symlink(c.Target, root_ / c.Link);
    Result result = Run({"diff", At("old"), At("new"), "-o", At("project")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find(At(c.Link) + ": error: a symbolic link"), std::string::npos)
        << result.Err;
    EXPECT_EQ(result.Err.find("secret"), std::string::npos) << result.Err;
    EXPECT_EQ(result.Err.find("letter case"), std::string::npos) << result.Err;
    EXPECT_FALSE(fs::exists(root_ / "project"));
    fs::remove(root_ / c.Link);
  }
}

TEST_F(DiffPlan, DiffRefusesMoreThanSixteenLinesAndListsThem) {
  for (int i = 0; i < 16; i++) Put("new/add" + std::to_string(i) + ".dat", "x", kOld);
  Result result = Run({"diff", At("old"), At("new"), "-o", At("project")});
  EXPECT_EQ(result.Status, 1);
  EXPECT_NE(result.Err.find("22 update lines are needed; the updater reads at most 16"),
            std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("  add15.dat\n"), std::string::npos);
  EXPECT_NE(result.Err.find("group files into fewer ones"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "project"));
}

struct Decision {
  const char* Key;
  const char* Action;
  const char* Reason;  // the start of the reason
};

// Runs plan with --json and returns "key action reason" per line.
std::vector<std::string> Decisions(const std::string& json) {
  std::vector<std::string> decisions;
  for (const std::string& line : Lines(json)) {
    size_t key = line.find("{\"key\": \"");
    if (key == std::string::npos) continue;
    auto field = [&](const char* name) {
      std::string marker = std::string("\"") + name + "\": \"";
      size_t at = line.find(marker);
      if (at == std::string::npos) return std::string();
      at += marker.size();
      return line.substr(at, line.find('"', at) - at);
    };
    decisions.push_back(field("key") + " " + field("action") + " " + field("reason"));
  }
  return decisions;
}

void ExpectDecisions(const std::vector<std::string>& seen,
                     const std::vector<Decision>& expected) {
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    std::string start = std::string(expected[i].Key) + " " + expected[i].Action + " " +
                        expected[i].Reason;
    EXPECT_EQ(seen[i].rfind(start, 0), 0u) << seen[i] << "\nexpected: " << start;
  }
}

TEST_F(DiffPlan, PlanTellsEveryDecisionAndLeavesTheGameAlone) {
  ASSERT_EQ(Run({"diff", At("old"), At("new"), "-o", At("project"), "--data", "save/*",
                 "--check-removed"}).Status, 0);
  std::string patch = At("project");
  std::map<std::string, std::string> before = Snapshot(root_ / "old");

  Result plan = Run({"plan", patch, "--game", At("old"), "--data", At("old"), "--json"});
  EXPECT_EQ(plan.Status, 0) << plan.Out << plan.Err;
  ExpectDecisions(Decisions(plan.Out),
                  {{"UpdateFile00", "check", "passes"},
                   {"UpdateFile01", "keep", "the installed file is newer (installed "
                                            "2024-01-11T00:00:00Z, patch 2024-01-02T00:00:00Z)"},
                   {"UpdateFile02", "write", "replaces an older file"},
                   {"UpdateFile03", "write", "replaces an older file"},
                   {"UpdateFile04", "write", "new file"},
                   {"UpdateFile05", "write", "replaces an older file"},
                   {"UpdateFile06", "keep", "existing data file"}});
  EXPECT_NE(plan.Out.find("\"finishes\": true"), std::string::npos);
  EXPECT_NE(plan.Out.find("\"files_written\": 5"), std::string::npos) << plan.Out;
  EXPECT_NE(plan.Out.find("\"target\": \"" + At("old/data/表紙.bmp") + "\""), std::string::npos);
  EXPECT_NE(plan.Out.find("\"status\": \"アップデートは完了しました\""), std::string::npos);
  EXPECT_EQ(Snapshot(root_ / "old"), before) << "the dry run changed the game";

  // The text form says the same.
  Result text = Run({"plan", patch, "--game", At("old"), "--data", At("old")});
  EXPECT_EQ(text.Status, 0);
  EXPECT_NE(text.Out.find("UpdateFile04 extra.txt\n  write: new file\n    " +
                          At("old/extra.txt") + " (9 bytes)\n"),
            std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("result: the update finishes"), std::string::npos);

  // On the new version the check fails: nothing would be written.
  Result onNew = Run({"plan", patch, "--game", At("new"), "--data", At("new"), "--json"});
  EXPECT_EQ(onNew.Status, 1);
  std::vector<std::string> decisions = Decisions(onNew.Out);
  ASSERT_EQ(decisions.size(), 7u);
  EXPECT_EQ(decisions[0].rfind("UpdateFile00 fail FAILS", 0), 0u) << decisions[0];
  for (size_t i = 1; i < decisions.size(); i++)
    EXPECT_NE(decisions[i].find(" not-reached "), std::string::npos) << decisions[i];
  EXPECT_NE(onNew.Out.find("\"text\": \"アップデートエラー：アップデート対象のバージョンが違います\""),
            std::string::npos) << onNew.Out;
  EXPECT_NE(onNew.Out.find("\"files_written\": 0"), std::string::npos);
}

TEST_F(DiffPlan, PlanTableOfLineDecisions) {
  Put("patch/UPDATE.INI",
      "[SETUP]\nCompanyName=Company\nGameTitle=テストゲーム\nGameClass=C\nGameDir=TestGame\n"
      "[UPDATE]\nUpdateFile00=o,readme.txt\nUpdateFile01=o,absent.txt\n"
      "UpdateFile02=2,extra.txt\nUpdateFile03=1,u,game.exe\nUpdateFile04=config.ini\n"
      "UpdateFile05=d,new.sav\nUpdateFile06=u,data\nCopyFile00=1:movie\nCopyFile01=2,1:movie\n",
      kOld);
  Put("patch/readme.txt", "readme v2", kOld + kDay);
  Put("patch/absent.txt", "x", kOld + kDay);
  Put("patch/extra.txt", "x", kOld + kDay);
  Put("patch/game.exe", "older game", kOld - kDay);
  Put("patch/config.ini", "older config", kOld - kDay);
  Put("patch/new.sav", "empty save", kOld + kDay);
  Put("patch/data", "a file named like a folder", kOld + kDay);
  Put("disc/disc1.chk", "", kOld);
  Put("disc/movie/op.mpg", "opening", kOld);
  std::string patch = At("patch");
  std::map<std::string, std::string> before = Snapshot(root_ / "old");

  Result plan = Run({"plan", patch, "--game", At("old"), "--inst-mode", "1", "--disc",
                     "1=" + At("disc"), "--json"});
  EXPECT_EQ(plan.Status, 1) << plan.Out << plan.Err;
  ExpectDecisions(Decisions(plan.Out),
                  {{"UpdateFile00", "write", "replaces an older file"},
                   {"UpdateFile01", "keep", "nothing to overwrite"},
                   {"UpdateFile02", "skip", "for install mode 2; the installed game has mode 1"},
                   {"UpdateFile03", "keep", "the installed file is newer"},
                   {"UpdateFile04", "write", "replaces a NEWER file"},
                   {"UpdateFile05", "write", "new file"},
                   {"UpdateFile06", "fail", "a folder stands at the destination"},
                   {"CopyFile00", "not-reached", "the run ended before this line"},
                   {"CopyFile01", "skip", "not for install mode 1"}});
  EXPECT_EQ(Snapshot(root_ / "old"), before);

  EXPECT_NE(plan.Out.find("\"target\": \"" + At("old/new.sav") + "\""), std::string::npos)
      << "without a data folder a data line writes into the install folder";
  EXPECT_NE(plan.Out.find("\"text\": \"ファイルの書き込みに失敗しました\""), std::string::npos);

  // With a data folder the data line writes there.
  Put("data/keep.txt", "", kOld);
  Result withData = Run({"plan", patch, "--game", At("old"), "--data", At("data"),
                         "--inst-mode", "1", "--disc", "1=" + At("disc"), "--json"});
  EXPECT_EQ(withData.Status, 1);
  std::vector<std::string> decisions = Decisions(withData.Out);
  ASSERT_EQ(decisions.size(), 9u) << withData.Out;
  EXPECT_EQ(decisions[5].rfind("UpdateFile05 write new file", 0), 0u) << decisions[5];
  EXPECT_NE(withData.Out.find("\"target\": \"" + At("data/new.sav") + "\""), std::string::npos);
  EXPECT_EQ(Snapshot(root_ / "data").size(), 1u);
}

TEST_F(DiffPlan, PlanCopiesFromTheGivenDiscOrReportsThePrompt) {
  Put("patch/UPDATE.INI",
      "[SETUP]\nCompanyName=Company\nGameTitle=テストゲーム\nGameClass=C\nGameDir=TestGame\n"
      "[UPDATE]\nCopyFile00=1:movie\n",
      kOld);
  Put("disc/disc1.chk", "", kOld);
  Put("disc/movie/op.mpg", "opening", kOld);
  std::string patch = At("patch");
  std::map<std::string, std::string> before = Snapshot(root_ / "old");

  Result copied = Run({"plan", patch, "--game", At("old"), "--disc", "1=" + At("disc"), "--json"});
  EXPECT_EQ(copied.Status, 0) << copied.Out << copied.Err;
  ExpectDecisions(Decisions(copied.Out),
                  {{"CopyFile00", "copy", ("from disc 1: " + At("disc/movie")).c_str()}});
  EXPECT_NE(copied.Out.find("\"files_written\": 1"), std::string::npos) << copied.Out;

  Result prompted = Run({"plan", patch, "--game", At("old")});
  EXPECT_EQ(prompted.Status, 1);
  EXPECT_NE(prompted.Out.find("CopyFile00   1:movie\n  fail: no CD-ROM drive holds disc 1"),
            std::string::npos) << prompted.Out;
  EXPECT_NE(prompted.Out.find("ＣＤ－ＲＯＭドライブに「テストゲーム」ディスク 1 を入れて下さい -> Cancel"),
            std::string::npos) << prompted.Out;
  EXPECT_EQ(Snapshot(root_ / "old"), before);

  // A copy after a good one whose source the disc lacks.
  Put("second/UPDATE.INI",
      "[SETUP]\nCompanyName=Company\nGameTitle=テストゲーム\nGameClass=C\nGameDir=TestGame\n"
      "[UPDATE]\nCopyFile00=1:movie\nCopyFile01=1:absent.mpg\nCopyFile02=1:movie\n",
      kOld);
  Result lacking = Run({"plan", At("second"), "--game", At("old"), "--disc",
                        "1=" + At("disc"), "--json"});
  EXPECT_EQ(lacking.Status, 1);
  ExpectDecisions(Decisions(lacking.Out),
                  {{"CopyFile00", "copy", "from disc 1"},
                   {"CopyFile01", "fail", "the copy from disc 1 fails"},
                   {"CopyFile02", "not-reached", "the run ended before this line"}});
  EXPECT_NE(lacking.Out.find("SETUP.INI : \\\"absent.mpg\\\" のコピーに失敗しました"),
            std::string::npos) << lacking.Out;
  EXPECT_EQ(Snapshot(root_ / "old"), before);
}

TEST_F(DiffPlan, PlanReportsTheInstalledSettingsAsTheUpdaterChecksThem) {
  ASSERT_EQ(Run({"diff", At("old"), At("new"), "-o", At("project")}).Status, 0);
  std::string patch = At("project");
  struct {
    const char* Label;
    std::string SetupIni;  // empty: none
    const char* Message;
  } const kCases[] = {
      {"no SETUP.INI", "", "インストール先に \\\"SETUP.INI\\\" ファイルが見つかりません"},
      {"too many choices", SetupIni("InstallSelects=5\r\nShortcuts=0\r\n"), "SETUP.INI : InstallSelect オーバー"},
      {"broken shortcut", SetupIni("InstallSelects=0\r\nShortcuts=1\r\nShortcut0=one\r\n"),
       "SETUP.INI : Shortcut0 エラー"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Label);
    fs::remove(root_ / "old/SETUP.INI");
    if (!c.SetupIni.empty()) Put("old/SETUP.INI", c.SetupIni, kOld);
    Result plan = Run({"plan", patch, "--game", At("old"), "--json"});
    EXPECT_EQ(plan.Status, 1);
    EXPECT_NE(plan.Out.find(std::string("\"text\": \"") + c.Message + "\""), std::string::npos)
        << plan.Out;
    EXPECT_NE(plan.Out.find("\"failure\": \"the updater ends before its wizard"),
              std::string::npos) << plan.Out;
  }

  // A SETUP.INI without a key the updater needs ends it without a box: the
  // dry run names the key. The notice of UpdateMessage, shown on every
  // run, is no reason and is not given as one.
  std::string ini = ReadFile(root_ / "project/UPDATE.INI");
  ini.insert(ini.find("[UPDATE]"), "UpdateMessage=Version 1.01\\nPlease read this.\n");
  WriteFile(root_ / "project/UPDATE.INI", ini);
  std::string incomplete = SetupIni();
  incomplete.erase(incomplete.find("GameExe="), strlen("GameExe=game.exe\r\n"));
  Put("old/SETUP.INI", incomplete, kOld);
  Result plan = Run({"plan", patch, "--game", At("old")});
  EXPECT_EQ(plan.Status, 1);
  EXPECT_NE(plan.Out.find("result: the update does not finish: the updater ends before its "
                          "wizard, without a word: the installed SETUP.INI has no GameExe"),
            std::string::npos)
      << plan.Out;
  EXPECT_EQ(plan.Out.find("; \"Version 1.01"), std::string::npos) << plan.Out;
}

TEST_F(DiffPlan, PlanStopsOnTheShortfallPageAsTheWizardDoes) {
  Put("patch/UPDATE.INI",
      "[SETUP]\nCompanyName=Company\nGameTitle=テストゲーム\nGameClass=C\nGameDir=TestGame\n"
      "[UPDATE]\nRequiredDiskSpace=1000000\nUpdateFile00=extra.txt\n",
      kOld);
  Put("patch/extra.txt", "x", kOld);
  std::string patch = At("patch");
  Result shortfall = Run({"plan", patch, "--game", At("old"), "--free", "400000"});
  EXPECT_EQ(shortfall.Status, 1);
  EXPECT_NE(shortfall.Out.find("UpdateFile00 extra.txt\n  not-reached:"), std::string::npos)
      << shortfall.Out;
  EXPECT_NE(shortfall.Out.find("result: the update does not finish: the wizard stops on the "
                               "page: \"ディスク容量が足りません。\nC: ドライブに 600000 バイト"
                               "の空き容量が必要です\""),
            std::string::npos) << shortfall.Out;
  Result enough = Run({"plan", patch, "--game", At("old"), "--free", "1000000"});
  EXPECT_EQ(enough.Status, 0) << enough.Out;
  EXPECT_NE(enough.Out.find("summary: 1 file written, 1 bytes; RequiredDiskSpace 1000000; "
                            "1000000 bytes free\n"),
            std::string::npos) << enough.Out;
}

TEST_F(DiffPlan, PlanUsage) {
  struct {
    std::vector<std::string> Arguments;
    const char* Mention;
  } const kCases[] = {
      {{"plan", "x.jq2"}, "no install folder"},
      {{"plan", "--game", "."}, "plan takes one patch"},
      {{"plan", "x.jq2", "--game", "/nonexistent-folder"}, "is not a folder"},
      {{"plan", "x.jq2", "--game", ".", "--inst-mode", "x"}, "--inst-mode takes a number"},
      {{"plan", "x.jq2", "--game", ".", "--disc", "0=."}, "--disc takes N=DIR"},
      {{"plan", "x.jq2", "--game", ".", "--free", "-1"}, "--free takes a number"},
  };
  for (const auto& c : kCases) {
    Result result = Run(c.Arguments);
    EXPECT_EQ(result.Status, 2);
    EXPECT_NE(result.Err.find(c.Mention), std::string::npos) << result.Err;
  }
  Result notProject = Run({"plan", At("new"), "--game", At("old")});
  EXPECT_EQ(notProject.Status, 1);
  EXPECT_NE(notProject.Err.find("the project has errors"), std::string::npos) << notProject.Err;
  Result notArchive = Run({"plan", At("old/game.exe"), "--game", At("old")});
  EXPECT_EQ(notArchive.Status, 1);
  EXPECT_NE(notArchive.Err.find("not a readable archive"), std::string::npos) << notArchive.Err;
}

}  // namespace
