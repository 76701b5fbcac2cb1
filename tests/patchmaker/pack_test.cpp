// patchmaker pack as its users run it: member names as the updater reads
// them, the inputs it refuses before writing anything, and what a pack
// stopped by a signal leaves behind.
#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "run_patchmaker.h"

namespace {

namespace fs = std::filesystem;

class Pack : public ::testing::Test {
 protected:
  void SetUp() override { root_ = MakeScratchFolder("patchmaker-pack"); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Result Run(const std::vector<std::string>& arguments) {
    return RunPatchmaker(arguments, root_);
  }
  // The folder's entries other than the runner's own output files.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      std::string name = entry.path().filename().string();
      if (name != "stdout" && name != "stderr") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root_;
};

// File names come from the file system in UTF-8; the updater compares and
// shows member names in code page 932, so that is what the archive holds.
// (Packed as UTF-8, "表紙.bmp" was a member no line of a Shift-JIS
// UPDATE.INI could name.)
TEST_F(Pack, MemberNamesAreStoredInCodePage932) {
  WriteFile(root_ / "表紙.bmp", "cover");
  const std::string archive = (root_ / "a.jq2").string();
  ASSERT_EQ(Run({"pack", "-q", archive, (root_ / "表紙.bmp").string()}).Status, 0);
  // The directory is stored plainly here, so the name's bytes can be seen.
  ASSERT_EQ(Run({"pack", "-q", "--directory-flags", "0", archive,
                 (root_ / "表紙.bmp").string()})
                .Status,
            0);
  const std::string bytes = ReadFile(archive);
  EXPECT_NE(bytes.find(std::string("\x95\x5C\x8E\x86.bmp\0", 9)), std::string::npos);
  EXPECT_EQ(bytes.find("\xE8\xA1\xA8"), std::string::npos);  // no UTF-8 left
  Result list = Run({"list", archive});
  EXPECT_EQ(list.Status, 0);
  EXPECT_NE(list.Out.find(" 表紙.bmp\n"), std::string::npos) << list.Out;
}

// Each is refused with one error line before anything is written: the
// input stays as it was and no archive appears.
TEST_F(Pack, RefusesBeforeWriting) {
  struct Case {
    const char* label;
    std::string input;      // created with the bytes "input"
    bool outputIsTheInput;  // OUT names the input itself
    const char* mention;
  } cases[] = {
      {"a name in no code page", "bad\xFF.dat", false,
       "its name is neither UTF-8 nor code page 932"},
      {"a character code page 932 lacks", "\xF0\x9F\x98\x80.txt", false,
       "code page 932 has no such character"},
      {"the archive's own path", "self.dat", true, "is also the archive to be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path input = root_ / c.input;
    WriteFile(input, "input");
    const std::string archive = c.outputIsTheInput ? input.string() : (root_ / "a.jq2").string();
    Result result = Run({"pack", "-q", archive, input.string()});
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.Status, 1);
    std::vector<std::string> lines = Lines(result.Err);
    ASSERT_EQ(lines.size(), 1u) << result.Err;
    EXPECT_NE(lines[0].find(c.mention), std::string::npos) << lines[0];
    EXPECT_EQ(ReadFile(input), "input");
    EXPECT_EQ(Entries(), std::vector<std::string>{c.input});
    fs::remove(input);
  }
}

// Members are compressed on several threads but reach the archive in their
// order, so the number of threads changes no byte; a member that cannot be
// read stops the pack as it does on one thread, with the others still
// being compressed, and leaves nothing behind.
TEST_F(Pack, SameArchiveForAnyNumberOfJobs) {
  std::vector<std::string> files;
  uint32_t seed = 5;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 10; i++) {
    std::string bytes;
    const size_t size = i == 0 ? 0 : (size_t)(next() >> 12) % (60000u << (i % 3));
    while (bytes.size() < size) {
      if (i % 4 == 1) {
        bytes.push_back((char)(next() >> 24));  // random: stored
      } else {
        bytes += "line " + std::to_string(next() >> 26) + "\n";
      }
    }
    const fs::path path = root_ / ("m" + std::to_string(i) + ".dat");
    WriteFile(path, bytes);
    files.push_back(path.string());
  }
  const std::string archive = (root_ / "a.jq2").string();
  for (const char* level : {"--no-scramble", "--fast", "-0"}) {
    SCOPED_TRACE(level);
    std::string first;
    for (const char* jobs : {"-j1", "-j3", "--jobs=8", "-j0"}) {
      SCOPED_TRACE(jobs);
      std::vector<std::string> arguments = {"pack", "-q", level, jobs, archive};
      arguments.insert(arguments.end(), files.begin(), files.end());
      Result result = Run(arguments);
      ASSERT_EQ(result.Status, 0) << result.Err;
      if (first.empty()) {
        first = ReadFile(archive);
        EXPECT_EQ(Run({"test", archive}).Status, 0);
      } else {
        EXPECT_TRUE(ReadFile(archive) == first) << "the archive differs";
      }
    }
  }
  fs::remove(archive);

  const std::vector<std::string> before = Entries();
  std::vector<std::string> arguments = {"pack", "-q", "-j", "3", archive};
  arguments.insert(arguments.end(), files.begin(), files.end());
  arguments.insert(arguments.begin() + 10, (root_ / "gone.dat").string());
  Result result = Run(arguments);
  EXPECT_EQ(result.Status, 1);
  std::vector<std::string> lines = Lines(result.Err);
  ASSERT_EQ(lines.size(), 1u) << result.Err;
  EXPECT_NE(lines[0].find("gone.dat: " + std::string(strerror(ENOENT))), std::string::npos)
      << lines[0];
  EXPECT_EQ(Entries(), before);
}

// A member that the optimal level parses in blocks is compressed on all the
// threads, between the members before and after it: the same archive.
TEST_F(Pack, LargeMemberSharedAmongThreadsGivesTheSameArchive) {
  std::string large;
  uint32_t seed = 9;
  while (large.size() < (4u << 20) + 300000) {
    seed = seed * 1103515245u + 12345u;
    if (large.size() % 4096 < 1024) {
      large += "record " + std::to_string(seed >> 24) + ";";
    } else {
      large.push_back((char)(seed >> 24));
    }
  }
  WriteFile(root_ / "small1.txt", "first small member, first small member");
  WriteFile(root_ / "large.dat", large);
  WriteFile(root_ / "small2.txt", "last small member, last small member");
  const std::vector<std::string> inputs = {(root_ / "small1.txt").string(),
                                           (root_ / "large.dat").string(),
                                           (root_ / "small2.txt").string()};
  std::vector<std::string> one = {"pack", "-q", "-j1", (root_ / "one.jq2").string()};
  one.insert(one.end(), inputs.begin(), inputs.end());
  Result result = Run(one);
  ASSERT_EQ(result.Status, 0) << result.Err;
  const std::string first = ReadFile(root_ / "one.jq2");
  EXPECT_LT(first.size(), large.size());  // the large member is compressed

  // Two threads, on a terminal: the same archive, and the bar moves
  // through the large member, block by block, not only from member to
  // member.
  const std::string shown = (root_ / "shown.txt").string();
  std::string command = "script -qec \"'" + std::string(PATCHMAKER_PROGRAM) + "' pack -j2 '" +
                        (root_ / "two.jq2").string() + "'";
  for (const std::string& input : inputs) command += " '" + input + "'";
  command += "\" /dev/null > '" + shown + "'";
  ASSERT_EQ(system(command.c_str()), 0);
  EXPECT_TRUE(ReadFile(root_ / "two.jq2") == first) << "the archive differs";
  const std::string bar = ReadFile(shown);
  std::smatch part;
  std::regex partWay("\\] +([1-9][0-9]?)%.* 1/3 members");
  EXPECT_TRUE(std::regex_search(bar, part, partWay)) << bar;

  Result extracted = Run({"extract", (root_ / "two.jq2").string(), "-C", (root_ / "x").string()});
  ASSERT_EQ(extracted.Status, 0) << extracted.Err;
  EXPECT_TRUE(ReadFile(root_ / "x" / "large.dat") == large);
}

// A pack stopped by a signal part-way removes the file it was writing
// and ends as the signal ends a program; the archive that was there stays.
TEST_F(Pack, StoppedBySignalLeavesNothingBehind) {
  // Text that takes the optimal level a few seconds.
  std::string text;
  uint32_t seed = 7;
  while (text.size() < (24u << 20)) {
    seed = seed * 1103515245u + 12345u;
    text += "word" + std::to_string(seed >> 20) + (seed & 0x100 ? " " : "\n");
  }
  WriteFile(root_ / "text.txt", text);
  WriteFile(root_ / "a.jq2", "the archive that was there");
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    std::string program = PATCHMAKER_PROGRAM;
    std::vector<std::string> all = {program, "pack", "-q", (root_ / "a.jq2").string(),
                                    (root_ / "text.txt").string()};
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    // The signals' default actions, whatever this test program was started
    // with: a program started to ignore a signal keeps ignoring it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child;
    const int spawned = posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    // Stopped once its file beside the archive exists and has grown.
    bool writing = false;
    for (int i = 0; i < 400 && !writing; i++) {
      usleep(25000);
      for (const auto& entry : fs::directory_iterator(root_)) {
        if (entry.path().filename().string().rfind("a.jq2.tmp-", 0) == 0) writing = true;
      }
    }
    EXPECT_TRUE(writing) << "the pack ended or never began its file";
    usleep(100000);  // well into the compression
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal);
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.jq2", "text.txt"}));
    EXPECT_EQ(ReadFile(root_ / "a.jq2"), "the archive that was there");
  }
}

}  // namespace
