// How long applying a large patch takes under Wine, against copying the
// same bytes into the same folder. Not a test: it prints figures, and checks
// only that the update it timed did finish and wrote the right bytes.
//
// The patch holds 16 members of 12.5 MiB each (200 MiB), cut from the
// system's shared libraries (real executable code, which compresses to
// about a third), stored compressed and scrambled as patchmaker packs them,
// each written by a plain update line. The updater is driven through its
// wizard by the end-to-end driver. The time of the writing is read from the
// files themselves: each member's file gets its last status change when the
// updater puts it in place, so the span from the first member's to the
// last's is the time of writing 15 of the 16 members, taken times 16/15.
// (The whole run also holds Wine's start, the wizard and the driver's
// polling; it is printed as well.) The copy is timed twice: by Wine's own
// `cmd /c copy`, read from the copies' times in the same way (so Wine's
// start, which varies from 0.05 to 0.3 s between runs, does not count),
// the median of three copies; and natively with a sync.
//
// Run by bench/apply-under-wine, which builds what it needs.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/patchmaker/patch_executable.h"
#include "tools/patchmaker/pe_image.h"
#include "tests/e2e/harness/run_process.h"
#include "tests/e2e/harness/scenario.h"
#include "tests/e2e/harness/shift_jis.h"
#include "tests/e2e/harness/wine_environment.h"

namespace {

namespace fs = std::filesystem;

const int MemberCount = 16;
const size_t MemberSize = 12800u * 1024u;  // 12.5 MiB

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since)
      .count();
}

// 200 MiB of the system's shared libraries, in a fixed order.
std::string LibraryBytes(size_t size) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator("/usr/lib/x86_64-linux-gnu")) {
    if (entry.is_regular_file() && entry.path().string().find(".so") != std::string::npos)
      paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::string all;
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), {});
    if (all.size() >= size) break;
  }
  all.resize(size, 'x');
  return all;
}

std::string MemberName(int i) {
  char name[32];
  snprintf(name, sizeof name, "part%02d.bin", i);
  return name;
}

// The last status change of a file, in seconds.
double ChangeTime(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return 0;
  return (double)status.st_ctim.tv_sec + (double)status.st_ctim.tv_nsec / 1e9;
}

// The time of writing the MemberCount files in `folder` of the scenario:
// the span of their last status changes (each is the end of one file's
// writing), which covers all of them but the first, times 16/15.
double WritingSpan(Scenario& s, const std::string& folder) {
  double first = 0, last = 0;
  for (int i = 0; i < MemberCount; i++) {
    const double t = ChangeTime(s.Path(folder + "/" + MemberName(i)));
    if (i == 0 || t < first) first = t;
    if (i == 0 || t > last) last = t;
  }
  return (last - first) * MemberCount / (MemberCount - 1);
}

// The architecture of the Windows build under test ("i686" or "x86_64"):
// each runs in the Wine environment of its own end-to-end build, since only
// the i686 tests' prefix has the 32-bit system.
std::string ArchUnderTest() {
  std::ifstream stubFile(wine::UpdaterWithoutArchive(), std::ios::binary);
  std::vector<uint8_t> stub((std::istreambuf_iterator<char>(stubFile)), {});
  std::string error;
  uint16_t machine = ExecutableMachine(stub, &error);
  return machine == 0 ? std::string() : PeMachineName(machine);
}

struct Applied {
  double Run = -1;      // the whole driver run
  double Writing = -1;  // the members' writing, from the files' times
};

// Prepares a scenario whose patch writes the MemberCount members of
// `content` and runs the updater of the build under test through its wizard.
Applied ApplyOnce(const std::string& name, const std::string& content) {
  Applied result;
  Scenario s(name);
  s.InstallGame(s.SetupIni());
  std::string lines = "[UPDATE]\r\n";
  for (int i = 0; i < MemberCount; i++) {
    char line[64];
    snprintf(line, sizeof line, "UpdateFile%02d=%s\r\n", i, MemberName(i).c_str());
    lines += line;
    s.AddMember(MemberName(i), content.substr(i * MemberSize, MemberSize),
                FileTimeUtc(2024, 1, 1, 0, 0, 0));
  }
  s.AddShiftJisMember("UPDATE.INI", s.UpdateIni(lines));
  if (!s.BuildUpdater()) return result;
  const std::string caption = Scenario::DefaultCaption();
  sync();
  auto start = std::chrono::steady_clock::now();
  DriverRun run = s.Run({"start", "wait-dialog " + caption, "click 1",
                         "expect-status アップデートを実行します", "click 1",
                         "expect-status アップデートは完了しました", "click 1", "wait-exit"},
                        600);
  result.Run = Seconds(start);
  EXPECT_EQ(run.lines.back(), "exit 1") << run.Text();
  for (int i = 0; i < MemberCount; i++) {
    if (s.ReadFile("game/" + MemberName(i)) != content.substr(i * MemberSize, MemberSize)) {
      ADD_FAILURE() << MemberName(i) << " was not written whole";
      return result;
    }
  }
  result.Writing = WritingSpan(s, "game");
  return result;
}

double WineCommand(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  ProcessResult r = wine::RunWindowsProgram("cmd", {"/c", command}, 600);
  double seconds = Seconds(start);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
  return seconds;
}

TEST(ApplyBench, SixteenMembersOf200MiB) {
  const std::string content = LibraryBytes(MemberCount * MemberSize);

  // The copy: the member files in a source folder beside the game folder.
  Scenario copy("apply_bench_copy");
  copy.InstallGame(copy.SetupIni());
  for (int i = 0; i < MemberCount; i++)
    copy.WriteFile("source/" + MemberName(i), content.substr(i * MemberSize, MemberSize));
  sync();
  const std::string from = copy.WindowsPath("source") + "\\*.bin";
  const std::string to = copy.WindowsPath("game");
  std::vector<double> wineCopies;
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < MemberCount; i++) fs::remove(copy.Path("game/" + MemberName(i)));
    sync();
    WineCommand("copy /y " + from + " " + to);
    wineCopies.push_back(WritingSpan(copy, "game"));
  }
  std::sort(wineCopies.begin(), wineCopies.end());
  const double wineCopy = wineCopies[1];
  sync();
  for (int i = 0; i < MemberCount; i++) fs::remove(copy.Path("game/" + MemberName(i)));
  sync();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < MemberCount; i++)
    fs::copy_file(copy.Path("source/" + MemberName(i)), copy.Path("game/" + MemberName(i)),
                  fs::copy_options::overwrite_existing);
  sync();
  double nativeCopy = Seconds(start);

  const std::string arch = ArchUnderTest();
  printf("\n%-8s %10s %12s %12s %14s\n", "program", "run (s)", "writing (s)", "/ Wine copy",
         "/ native copy");
  Applied a = ApplyOnce("apply_bench_" + arch, content);
  printf("%-8s %10.2f %12.2f %12.2f %14.2f\n", arch.c_str(), a.Run, a.Writing,
         a.Writing / wineCopy, a.Writing / nativeCopy);
  printf("copy of the same 200 MiB into the same folder: Wine cmd copy %.2f s "
         "(median of %.2f, %.2f, %.2f; from the files' times), native copy + sync %.2f s\n",
         wineCopy, wineCopies[0], wineCopies[1], wineCopies[2], nativeCopy);
}

// The largest resident set (VmHWM, KiB) of the processes whose command
// line names `program`, polled until `done`: for a Wine process that is the
// program with Wine's own libraries around it.
void WatchPeak(const std::string& program, const std::atomic<bool>& done,
               std::atomic<long>& peakKiB) {
  while (!done) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream command(entry.path() / "cmdline", std::ios::binary);
      std::string line((std::istreambuf_iterator<char>(command)), {});
      if (line.find(program) == std::string::npos) continue;
      std::ifstream status(entry.path() / "status");
      std::string field;
      while (status >> field) {
        if (field != "VmHWM:") continue;
        long kib = 0;
        status >> kib;
        if (kib > peakKiB) peakKiB = kib;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// One member of 1 GiB through the shipped 32-bit program, which could
// never hold it in memory whole: a 4 KiB block of pseudo-random bytes
// repeated, so that the patch itself stays small (about 12 MB, packed with
// --fast). The member must arrive whole; the figures are the time and the
// largest resident set of the Wine process running the updater.
TEST(ApplyBench, OneGiBMemberOnThe32BitProgram) {
  if (ArchUnderTest() != "i686") {
    GTEST_SKIP() << "the build under test is not the i686 one (run build/e2e-i686's apply_bench)";
  }
  const std::string stub = wine::UpdaterWithoutArchive();
  const size_t kBlock = 4096, kBlocks = 262144;  // 1 GiB
  std::string block(kBlock, '\0');
  uint32_t seed = 12345;
  for (char& c : block) {
    seed = seed * 1103515245u + 12345u;
    c = (char)(seed >> 24);
  }
  Scenario s("apply_bench_1gib");
  s.InstallGame(s.SetupIni());
  s.WriteFile("source/UPDATE.INI",
              ShiftJisFromUtf8(s.UpdateIni("[UPDATE]\r\nRequiredDiskSpace=1100000000\r\n"
                                           "UpdateFile00=huge.bin\r\n")));
  {
    std::ofstream out(s.Path("source/huge.bin"), std::ios::binary);
    for (size_t i = 0; i < kBlocks; i++) out.write(block.data(), (std::streamsize)kBlock);
    ASSERT_TRUE(out.good());
  }
  auto packStart = std::chrono::steady_clock::now();
  ProcessResult packed = RunProcess({E2E_PATCHMAKER, "pack", "--fast", "-q", s.Path("patch.jq2"),
                                     s.Path("source/UPDATE.INI"), s.Path("source/huge.bin")},
                                    {}, 600);
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  double packSeconds = Seconds(packStart);
  ProcessResult built = RunProcess({E2E_PATCHMAKER, "build", s.Path("patch.jq2"), "-o",
                                    s.Path("updater32.exe"), "--stub", stub, "-q"},
                                   {}, 600);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  s.UseUpdater(s.Path("updater32.exe"));

  std::atomic<bool> done(false);
  std::atomic<long> peakKiB(0);
  std::thread watcher(WatchPeak, std::string("updater32.exe"), std::cref(done),
                      std::ref(peakKiB));
  const std::string caption = Scenario::DefaultCaption();
  auto start = std::chrono::steady_clock::now();
  DriverRun run = s.Run({"start", "wait-dialog " + caption, "click 1",
                         "expect-status アップデートを実行します", "click 1",
                         "expect-status アップデートは完了しました", "click 1", "wait-exit"},
                        900);
  double runSeconds = Seconds(start);
  done = true;
  watcher.join();
  EXPECT_EQ(run.lines.back(), "exit 1") << run.Text();

  // The member, block by block.
  std::ifstream in(s.Path("game/huge.bin"), std::ios::binary);
  std::string got(kBlock, '\0');
  size_t blocks = 0;
  while (in.read(&got[0], (std::streamsize)kBlock) && got == block) blocks++;
  EXPECT_EQ(blocks, kBlocks) << "huge.bin differs or ends in block " << blocks;
  EXPECT_FALSE(in.read(&got[0], 1)) << "huge.bin is longer than 1 GiB";
  printf("\n1 GiB member, i686 updater: patch %.1f MB (packed in %.1f s), run %.2f s, "
         "largest resident set of the Wine process %.1f MiB\n",
         (double)fs::file_size(s.Path("patch.jq2")) / 1e6, packSeconds, runSeconds,
         (double)peakKiB / 1024.0);
  fs::remove(s.Path("source/huge.bin"));
  fs::remove(s.Path("game/huge.bin"));
}

}  // namespace
