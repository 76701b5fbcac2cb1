// patchmaker as its users run it: a folder of files with known time stamps
// packed, listed, tested and extracted again; damaged and truncated
// archives; names it must not write; and its help and usage errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/descramble.h"
#include "run_patchmaker.h"

namespace {

namespace fs = std::filesystem;
typedef std::vector<uint8_t> Bytes;

uint32_t GetLE32(const std::string& bytes, size_t at) {
  return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8 |
         (uint32_t)(uint8_t)bytes[at + 2] << 16 | (uint32_t)(uint8_t)bytes[at + 3] << 24;
}

std::string PutLE16(uint32_t value) { return {(char)value, (char)(value >> 8)}; }
std::string PutLE32(uint32_t value) { return PutLE16(value & 0xFFFF) + PutLE16(value >> 16); }

// 2024-05-01T12:34:56Z plus 123456700 ns: a time a FILETIME holds exactly.
const time_t kSeconds = 1714566896;
const long kNanoseconds = 123456700;

class Patchmaker : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "patchmaker-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "in");
    std::string random;
    uint32_t seed = 12345;
    for (int i = 0; i < 5000; i++) {
      seed = seed * 1103515245u + 12345u;
      random.push_back((char)(seed >> 24));
    }
    std::string repeated;
    for (int i = 0; i < 100000; i++) repeated.push_back("repeated text "[i % 14]);
    AddInput("UPDATE.INI", "[SETUP]\r\nCompanyName=Company\r\n", 0);
    AddInput("data.bin", random, 3600);
    AddInput("empty.txt", "", -86400);
    AddInput("rep.dat", repeated, 1);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void AddInput(const std::string& name, const std::string& bytes, long offset) {
    fs::path path = root_ / "in" / name;
    WriteFile(path, bytes);
    struct timespec times[2];
    times[0].tv_sec = kSeconds + offset;
    times[0].tv_nsec = kNanoseconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    inputs_.push_back(name);
    contents_.push_back(bytes);
  }

  std::vector<std::string> InputPaths() const {
    std::vector<std::string> paths;
    for (const std::string& name : inputs_) paths.push_back((root_ / "in" / name).string());
    return paths;
  }

  Result Run(const std::vector<std::string>& arguments) {
    return RunPatchmaker(arguments, root_);
  }

  // A failure as patchmaker must report it: exit status 1 (2 for a usage
  // error), one line on stderr naming the program.
  void ExpectCleanError(const Result& result, int status, const std::string& mention) {
    EXPECT_TRUE(result.Exited) << "ended by a signal";
    EXPECT_EQ(result.Status, status);
    std::vector<std::string> lines = Lines(result.Err);
    ASSERT_EQ(lines.size(), 1u) << result.Err;
    EXPECT_EQ(lines[0].rfind("patchmaker: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(mention), std::string::npos) << lines[0];
  }

  std::string Pack(const std::vector<std::string>& options) {
    std::string archive = (root_ / "out.jq2").string();
    std::vector<std::string> arguments = {"pack"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(archive);
    for (const std::string& path : InputPaths()) arguments.push_back(path);
    Result result = Run(arguments);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    return archive;
  }

  // An archive the library writes from names and contents, as a foreign
  // builder might write one.
  std::string WriteMembers(const std::string& file,
                           const std::vector<std::pair<std::string, std::string>>& named,
                           uint32_t directoryFlags = 3) {
    std::vector<ArchiveWriterMember> members(named.size());
    for (size_t i = 0; i < named.size(); i++) {
      members[i].Name = named[i].first;
      members[i].Bytes.assign(named[i].second.begin(), named[i].second.end());
    }
    Bytes image;
    std::string error;
    EXPECT_TRUE(WriteArchive(members, directoryFlags, &image, &error)) << error;
    std::string archive = (root_ / file).string();
    WriteFile(archive, std::string(image.begin(), image.end()));
    return archive;
  }

  // Damages the compressed member rep.dat of an archive packed with its
  // directory stored plainly (so that its place can be read by hand): its
  // stored bytes become zeros once descrambled, a stream that reaches back
  // before the start of its output.
  void DamageRepDat(const std::string& archive) {
    std::string bytes = ReadFile(archive);
    uint32_t offset = 16;
    uint32_t directory = GetLE32(bytes, 8);
    bool found = false;
    for (uint32_t i = 0; i < GetLE32(bytes, 12); i++) {
      size_t record = directory + i * 280;
      uint32_t storedSize = GetLE32(bytes, record + 276);
      if (bytes.compare(record, 8, std::string("rep.dat\0", 8)) == 0) {
        Bytes zeros(storedSize, 0);
        Descramble(zeros.data(), storedSize);
        bytes.replace(offset, storedSize, std::string(zeros.begin(), zeros.end()));
        found = true;
      }
      offset += (storedSize + 15) & ~15u;
    }
    ASSERT_TRUE(found);
    WriteFile(archive, bytes);
  }

  // The names in a folder, sorted.
  std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  std::vector<std::string> inputs_;
  std::vector<std::string> contents_;
};

struct PackMode {
  const char* Label;
  std::vector<std::string> Options;
  const char* Compressed;
  const char* Scrambled;
};

void PrintTo(const PackMode& mode, std::ostream* out) { *out << mode.Label; }

class PackModes : public Patchmaker, public ::testing::WithParamInterface<PackMode> {};

TEST_P(PackModes, PackListTestExtractRoundTrip) {
  const PackMode& mode = GetParam();
  std::string archive = Pack(mode.Options);

  Result list = Run({"list", archive});
  ASSERT_EQ(list.Status, 0) << list.Err;
  std::vector<std::string> rows = Lines(list.Out);
  ASSERT_EQ(rows.size(), inputs_.size() + 2) << list.Out;
  EXPECT_NE(rows[0].find("Name"), std::string::npos);
  uint64_t unpackedTotal = 0, storedTotal = 0;
  const char* stamps[] = {"2024-05-01T12:34:56Z", "2024-05-01T13:34:56Z",
                          "2024-04-30T12:34:56Z", "2024-05-01T12:34:57Z"};
  for (size_t i = 0; i < inputs_.size(); i++) {
    SCOPED_TRACE(inputs_[i]);
    std::istringstream row(rows[i + 1]);
    std::string size, stored, compressed, scrambled, stamp, name;
    row >> size >> stored >> compressed >> scrambled >> stamp >> name;
    EXPECT_EQ(name, inputs_[i]);
    EXPECT_EQ(size, std::to_string(contents_[i].size()));
    // Only the repetitive member shrinks; the others are stored, since
    // compression would make them larger.
    EXPECT_EQ(compressed, inputs_[i] == "rep.dat" ? mode.Compressed : "no");
    EXPECT_EQ(scrambled, mode.Scrambled);
    EXPECT_EQ(stamp, stamps[i]);
    if (compressed == "no") {
      EXPECT_EQ(stored, size);
    } else {
      EXPECT_LT(std::stoul(stored), contents_[i].size() / 10);
    }
    unpackedTotal += std::stoul(size);
    storedTotal += std::stoul(stored);
  }
  EXPECT_EQ(rows.back(), "4 members, " + std::to_string(unpackedTotal) + " bytes, " +
                             std::to_string(storedTotal) + " stored");

  Result test = Run({"test", archive});
  EXPECT_EQ(test.Status, 0) << test.Err;
  EXPECT_EQ(test.Err, "");
  EXPECT_NE(test.Out.find("ok   data.bin"), std::string::npos) << test.Out;

  fs::path target = root_ / "extracted" / "deeper";
  Result extract = Run({"extract", archive, "-C", target.string()});
  ASSERT_EQ(extract.Status, 0) << extract.Err;
  EXPECT_EQ(extract.Err, "");
  EXPECT_EQ(Listing(target), std::vector<std::string>({"UPDATE.INI", "data.bin", "empty.txt",
                                                       "rep.dat"}));
  const mode_t mask = umask(0);
  umask(mask);
  for (size_t i = 0; i < inputs_.size(); i++) {
    SCOPED_TRACE(inputs_[i]);
    fs::path file = target / inputs_[i];
    // Times first: reading the file may move its last-access time.
    struct stat original, written;
    ASSERT_EQ(stat((root_ / "in" / inputs_[i]).c_str(), &original), 0);
    ASSERT_EQ(stat(file.c_str(), &written), 0);
    EXPECT_EQ(ReadFile(file), contents_[i]);
    EXPECT_EQ(written.st_mtim.tv_sec, original.st_mtim.tv_sec);
    EXPECT_EQ(written.st_mtim.tv_nsec, kNanoseconds);
    EXPECT_EQ(written.st_atim.tv_sec, original.st_mtim.tv_sec);
    EXPECT_EQ(written.st_atim.tv_nsec, kNanoseconds);
    EXPECT_EQ(written.st_mode & 0777, 0666 & ~mask);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PackModes,
    ::testing::Values(PackMode{"Default", {}, "yes", "yes"},
                      PackMode{"Fast", {"--fast"}, "yes", "yes"},
                      PackMode{"Store", {"--store"}, "no", "yes"},
                      PackMode{"StoreShort", {"-0", "--no-scramble"}, "no", "no"},
                      PackMode{"NoScramble", {"--no-scramble"}, "yes", "no"},
                      PackMode{"Directory0", {"--directory-flags", "0"}, "yes", "yes"},
                      PackMode{"Directory1", {"--directory-flags=1"}, "yes", "yes"},
                      PackMode{"Directory2", {"--directory-flags", "2", "-0"}, "no", "yes"}),
    [](const ::testing::TestParamInfo<PackMode>& row) {
      return std::string(row.param.Label);
    });

TEST_F(Patchmaker, DirectoryFlagsReachTheHeader) {
  for (const char* flags : {"0", "1", "2", "3"}) {
    std::string archive = Pack({"--directory-flags", flags});
    std::string bytes = ReadFile(archive);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("JQ2\0", 4));
    EXPECT_EQ(GetLE32(bytes, 4), (uint32_t)(flags[0] - '0'));
    EXPECT_EQ(GetLE32(bytes, 12), 4u);
  }
}

TEST_F(Patchmaker, ExtractsNamedMembersWithoutRegardToCase) {
  std::string archive = Pack({});
  fs::path target = root_ / "picked";
  Result result = Run({"extract", archive, "update.ini", "-C", target.string(), "REP.DAT"});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(ReadFile(target / "UPDATE.INI"), contents_[0]);
  EXPECT_EQ(ReadFile(target / "rep.dat"), contents_[3]);
  EXPECT_FALSE(fs::exists(target / "data.bin"));

  // A name that matches nothing is found out before anything is written:
  // not the members that were found, not even the folder.
  fs::path fresh = root_ / "fresh" / "deeper";
  Result missing = Run({"extract", archive, "rep.dat", "nothing.here", "-C", fresh.string()});
  ExpectCleanError(missing, 1, "nothing.here: no such member");
  EXPECT_FALSE(fs::exists(root_ / "fresh"));
}

TEST_F(Patchmaker, TestNamesTheDamagedMember) {
  // rep.dat is the compressed member: the others do not shrink and are
  // stored.
  std::string archive = Pack({"--directory-flags", "0"});
  DamageRepDat(archive);

  Result test = Run({"test", archive});
  EXPECT_TRUE(test.Exited);
  EXPECT_EQ(test.Status, 1);
  EXPECT_NE(test.Out.find("BAD  rep.dat"), std::string::npos) << test.Out;
  EXPECT_NE(test.Out.find("ok   UPDATE.INI"), std::string::npos) << test.Out;
  EXPECT_NE(test.Out.find("ok   data.bin"), std::string::npos) << test.Out;
  std::vector<std::string> errors = Lines(test.Err);
  ASSERT_EQ(errors.size(), 2u) << test.Err;
  EXPECT_EQ(errors[0], "patchmaker: rep.dat: its stored bytes do not decode");
  EXPECT_EQ(errors[1], "patchmaker: 1 of 4 members damaged");

  fs::path target = root_ / "partial";
  Result extract = Run({"extract", archive, "-C", target.string()});
  ExpectCleanError(extract, 1, "rep.dat");
  EXPECT_EQ(ReadFile(target / "data.bin"), contents_[1]) << "the sound members";
  EXPECT_FALSE(fs::exists(target / "rep.dat"));
}

// A file of a member's name is replaced only by the whole member: when the
// member does not decode, or the disk takes no more (here the file size
// limit, which fails the write as a full disk would), the file that was
// there stays as it was and no temporary file is left beside it.
TEST_F(Patchmaker, FailedExtractKeepsTheFileThatWasThere) {
  const std::string plain = Pack({"--directory-flags", "0"});
  const std::string damaged = (root_ / "damaged.jq2").string();
  fs::copy_file(plain, damaged);
  DamageRepDat(damaged);
  struct Case {
    const char* Label;
    std::string Archive;
    rlim_t FileSizeLimit;
    const char* Mention;
  } cases[] = {
      {"damaged member", damaged, RLIM_INFINITY, "rep.dat: stored bytes do not decode"},
      {"disk full", plain, 50000, "rep.dat: cannot write: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    const fs::path target = root_ / "kept";
    fs::remove_all(target);
    WriteFile(target / "rep.dat", "the user's own rep.dat");
    // The limit reaches patchmaker through the spawn; ignored, SIGXFSZ
    // turns the write beyond it into an error.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limit = saved;
    limit.rlim_cur = std::min(c.FileSizeLimit, saved.rlim_max);
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Result result = Run({"extract", c.Archive, "-C", target.string()});
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    ExpectCleanError(result, 1, c.Mention);
    EXPECT_EQ(ReadFile(target / "rep.dat"), "the user's own rep.dat");
    EXPECT_EQ(ReadFile(target / "data.bin"), contents_[1]) << "the sound members";
    EXPECT_EQ(Listing(target), std::vector<std::string>({"UPDATE.INI", "data.bin", "empty.txt",
                                                         "rep.dat"}));
  }
}

// A symbolic link of a member's name is replaced by the member's file; the
// file it points to, outside the folder, is never written or made.
TEST_F(Patchmaker, ExtractReplacesLinksNotWhatTheyPointTo) {
  std::string archive = Pack({});
  const fs::path target = root_ / "sl";
  fs::create_directories(target);
  WriteFile(root_ / "target.txt", "outside");
  fs::create_symlink("../target.txt", target / "data.bin");
  fs::create_symlink("../made-outside", target / "rep.dat");  // points nowhere
  Result result = Run({"extract", archive, "data.bin", "rep.dat", "-C", target.string()});
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(ReadFile(root_ / "target.txt"), "outside");
  EXPECT_FALSE(fs::exists(root_ / "made-outside"));
  for (const char* name : {"data.bin", "rep.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target / name)));
  }
  EXPECT_EQ(ReadFile(target / "data.bin"), contents_[1]);
  EXPECT_EQ(ReadFile(target / "rep.dat"), contents_[3]);
  EXPECT_EQ(Listing(target), std::vector<std::string>({"data.bin", "rep.dat"}));
}

// Member names are code page 932. They are found when typed in UTF-8 as
// well as by their own bytes, written to disk in UTF-8, and shown by test
// as list shows them. 表紙.bmp: the second byte of 表 is 0x5C, a
// backslash, which is part of its character and no folder separator.
TEST_F(Patchmaker, ShiftJisNamesAreTypedAndWrittenInUtf8) {
  std::string archive =
      WriteMembers("sj.jq2", {{"UPDATE.INI", "[SETUP]\r\n"}, {"\x95\x5C\x8E\x86.bmp", "BM"}});
  const char* typed[] = {"表紙.bmp", "表紙.BMP", "\x95\x5C\x8E\x86.bmp", "\x95\x5C\x8E\x86.BMP"};
  for (size_t i = 0; i < sizeof typed / sizeof typed[0]; i++) {
    SCOPED_TRACE(i);
    const fs::path target = root_ / ("named" + std::to_string(i));
    Result result = Run({"extract", archive, typed[i], "-C", target.string()});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(Listing(target), std::vector<std::string>{"表紙.bmp"});
    EXPECT_EQ(ReadFile(target / "表紙.bmp"), "BM");
  }
  const fs::path all = root_ / "all";
  ASSERT_EQ(Run({"extract", archive, "-C", all.string()}).Status, 0);
  EXPECT_EQ(Listing(all), std::vector<std::string>({"UPDATE.INI", "表紙.bmp"}));

  Result test = Run({"test", archive});
  EXPECT_EQ(test.Status, 0) << test.Err;
  EXPECT_EQ(test.Out, "ok   UPDATE.INI\nok   表紙.bmp\n2 members ok\n");
}

struct Malformed {
  const char* Label;
  size_t KeepBytes;  // of a real archive; npos: the bytes below instead
  std::string Bytes;
};

void PrintTo(const Malformed& row, std::ostream* out) { *out << row.Label; }

class MalformedArchives : public Patchmaker,
                          public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedArchives, GiveOneErrorLine) {
  std::string archive = Pack({});
  std::string bytes = ReadFile(archive);
  const Malformed& c = GetParam();
  bytes = c.KeepBytes == std::string::npos ? c.Bytes : bytes.substr(0, c.KeepBytes);
  WriteFile(archive, bytes);
  for (const char* command : {"list", "test", "extract"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> arguments = {command, archive};
    if (std::string(command) == "extract") {
      arguments.push_back("-C");
      arguments.push_back((root_ / "never").string());
    }
    ExpectCleanError(Run(arguments), 1, "not a readable archive");
  }
  EXPECT_FALSE(fs::exists(root_ / "never"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedArchives,
    ::testing::Values(Malformed{"Empty", 0, ""}, Malformed{"TenBytes", 10, ""},
                      Malformed{"HeaderOnly", 16, ""}, Malformed{"Half", 2000, ""},
                      Malformed{"Garbage", std::string::npos,
                                std::string(1000, '\xA5')},
                      Malformed{"HugeEntryCount", std::string::npos,
                                std::string("JQ2\0\0\0\0\0\x10\0\0\0\xFF\xFF\xFF\x0F", 16)}),
    [](const ::testing::TestParamInfo<Malformed>& row) {
      return std::string(row.param.Label);
    });

TEST_F(Patchmaker, TruncatedByOneByteIsUnreadable) {
  std::string archive = Pack({});
  std::string bytes = ReadFile(archive);
  WriteFile(archive, bytes.substr(0, bytes.size() - 1));
  ExpectCleanError(Run({"list", archive}), 1, "not a readable archive");
}

TEST_F(Patchmaker, MissingFilesAreReportedByName) {
  std::string nowhere = (root_ / "no-such.jq2").string();
  ExpectCleanError(Run({"list", nowhere}), 1, "no-such.jq2: cannot read");
  ExpectCleanError(Run({"test", root_.string()}), 1, root_.string());
  ExpectCleanError(Run({"pack", (root_ / "x.jq2").string(), nowhere}), 1, "no-such.jq2");
  ExpectCleanError(Run({"pack", (root_ / "x.jq2").string(), (root_ / "in").string()}), 1,
                   "not a regular file");
  EXPECT_FALSE(fs::exists(root_ / "x.jq2"));
}

TEST_F(Patchmaker, RefusesNamesThatAreNotPlainFileNames) {
  // Patchmaker itself never packs such names. A backslash of its own is
  // a folder separator to the updater (the writer refuses it too, so it is
  // put into the plainly stored directory by hand); bytes that form no
  // character of code page 932 have no name in UTF-8 to be written under.
  std::string archive = WriteMembers("names.jq2", {{"..", "xy"},
                                                   {".", "xy"},
                                                   {"sub_file.txt", "xy"},
                                                   {"\x85\x40.txt", "xy"},
                                                   {"fine.txt", "xy"}},
                                     0);
  std::string bytes = ReadFile(archive);
  size_t separator = bytes.find("sub_file.txt");
  ASSERT_NE(separator, std::string::npos);
  bytes[separator + 3] = '\\';
  WriteFile(archive, bytes);

  fs::path target = root_ / "box" / "inner";
  Result result = Run({"extract", archive, "-C", target.string()});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(Lines(result.Err),
            std::vector<std::string>(
                {"patchmaker: member '..': refused, not a plain file name",
                 "patchmaker: member '.': refused, not a plain file name",
                 "patchmaker: member 'sub\\file.txt': refused, not a plain file name",
                 "patchmaker: member '\\x85@.txt': refused, not a name in code page 932"}));
  EXPECT_EQ(Listing(target), std::vector<std::string>{"fine.txt"});
  EXPECT_EQ(ReadFile(target / "fine.txt"), "xy");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "box"), {}), 1);
  ExpectCleanError(Run({"extract", archive, "..", "-C", target.string()}), 1, "refused");
}

// Names the updater takes for one name (ASCII case folded, the second byte
// of a double-byte character as it is): only the first member of such a
// name is written, whether all members or named ones are extracted.
TEST_F(Patchmaker, OnlyTheFirstMemberOfANameIsExtracted) {
  // ア and ヂ in code page 932: 0x83 0x41 and 0x83 0x61.
  std::string archive = WriteMembers("twice.jq2", {{"Same.txt", "0"},
                                                   {"SAME.TXT", "1"},
                                                   {"\x83\x41.txt", "2"},
                                                   {"\x83\x61.txt", "3"},
                                                   {"other.txt", "4"}});

  fs::path all = root_ / "all";
  Result result = Run({"extract", archive, "-C", all.string()});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(Lines(result.Err),
            std::vector<std::string>{"patchmaker: warning: SAME.TXT: skipped, an earlier member has the same name"});
  EXPECT_EQ(ReadFile(all / "Same.txt"), "0");
  EXPECT_EQ(ReadFile(all / "ア.txt"), "2");  // the two double-byte
  EXPECT_EQ(ReadFile(all / "ヂ.txt"), "3");  // names differ
  EXPECT_EQ(ReadFile(all / "other.txt"), "4");

  fs::path picked = root_ / "picked";
  result = Run({"extract", archive, "same.TXT", "OTHER.txt", "-C", picked.string()});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(ReadFile(picked / "Same.txt"), "0");
  EXPECT_EQ(ReadFile(picked / "other.txt"), "4");
  EXPECT_EQ(std::distance(fs::directory_iterator(picked), {}), 2);
}

TEST_F(Patchmaker, PackRefusesTwoFilesOfOneName) {
  fs::create_directory(root_ / "other");
  WriteFile(root_ / "other" / "update.ini", "again");
  Result result = Run({"pack", (root_ / "x.jq2").string(), (root_ / "in" / "UPDATE.INI").string(),
                       (root_ / "other" / "update.ini").string()});
  ExpectCleanError(result, 1, "already packed");
  EXPECT_FALSE(fs::exists(root_ / "x.jq2"));
}

// A pack that fails part-way (a file that is not there, a folder) leaves
// the archive that was at the path as it was, and nothing beside it; one
// that succeeds replaces it with the usual permissions.
TEST_F(Patchmaker, FailedPackKeepsTheArchiveThatWasThere) {
  const fs::path archive = root_ / "kept.jq2";
  const std::string update = (root_ / "in" / "UPDATE.INI").string();
  ASSERT_EQ(Run({"pack", archive.string(), update}).Status, 0);
  const std::string before = ReadFile(archive);
  fs::create_directory(root_ / "folder");
  for (const fs::path& broken : {root_ / "missing.dat", root_ / "folder"}) {
    SCOPED_TRACE(broken.string());
    Result result = Run({"pack", archive.string(), update, broken.string()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(ReadFile(archive), before);
  }
  WriteFile(root_ / "more.txt", "more");
  ASSERT_EQ(Run({"pack", archive.string(), update, (root_ / "more.txt").string()}).Status, 0);
  EXPECT_NE(ReadFile(archive), before);
  EXPECT_EQ(fs::status(archive).permissions() & fs::perms::others_read, fs::perms::others_read);
  // Nothing of the packs' own files is left beside the archive.
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_NE(entry.path().filename().string().rfind("kept.jq2.", 0), 0u) << entry.path();
  }
}

TEST_F(Patchmaker, HelpVersionAndUsageErrors) {
  Result help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  for (const char* command : {"pack", "build", "list", "extract", "test"}) {
    EXPECT_NE(help.Out.find(std::string("  ") + command + " "), std::string::npos) << command;
    Result own = Run({command, "--help"});
    EXPECT_EQ(own.Status, 0);
    EXPECT_EQ(own.Out.rfind(std::string("usage: patchmaker ") + command, 0), 0u) << own.Out;
  }
  Result version = Run({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("patchmaker ", 0), 0u);

  Result bare = Run({});
  EXPECT_EQ(bare.Status, 2);
  EXPECT_NE(bare.Err.find("usage: patchmaker"), std::string::npos);
  ExpectCleanError(Run({"frobnicate"}), 2, "unknown command 'frobnicate'");
  ExpectCleanError(Run({"pack", "--directory-flags", "4", "a", "b"}), 2, "--directory-flags");
  ExpectCleanError(Run({"pack", "--quick", "a", "b"}), 2, "unknown option '--quick'");
  ExpectCleanError(Run({"pack", "only-out.jq2"}), 2, "no files to pack");
  ExpectCleanError(Run({"list"}), 2, "list takes one archive");
  ExpectCleanError(Run({"extract", "a.jq2", "-C"}), 2, "-C needs a folder");

  // Output that cannot be written is a failure, not a success cut short.
  const std::string full = std::string(PATCHMAKER_PROGRAM) + " --help >/dev/full";
  const int status = system(full.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// ---- patchmaker build

// Runs a program (windres, osslsigncode, openssl) with its output in one
// string; the status is -1 when it could not be started.
Result RunTool(const std::vector<std::string>& arguments, const fs::path& folder) {
  std::string command;
  for (const std::string& argument : arguments) {
    std::string quoted = "'";
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += quoted + "' ";
  }
  std::string outPath = (folder / "tool-output").string();
  command += ">'" + outPath + "' 2>&1";
  Result result;
  int status = system(command.c_str());
  result.Exited = WIFEXITED(status);
  result.Status = result.Exited ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(outPath);
  return result;
}

struct StubArch {
  const char* Arch;
  const char* Stub;
  const char* Windres;
};

void PrintTo(const StubArch& row, std::ostream* out) { *out << row.Arch; }

const StubArch kI686 = {"i686", PATCHMAKER_STUB_I686, "i686-w64-mingw32-windres"};
const StubArch kX86_64 = {"x86_64", PATCHMAKER_STUB_X86_64, "x86_64-w64-mingw32-windres"};

// Skips a test that needs a stub when the Windows build has not been made,
// unless PATCHMAKER_REQUIRE_STUBS is set (scripts/test-all sets it, having
// built both stubs first), where a missing stub is a failure.
#define REQUIRE_STUB(stub)                                                         \
  do {                                                                             \
    if (!fs::exists(stub)) {                                                       \
      if (getenv("PATCHMAKER_REQUIRE_STUBS") != nullptr) FAIL() << "no stub " << stub; \
      GTEST_SKIP() << "no updater stub at " << stub                               \
                   << " (build the win32 and win64 presets first)";                \
    }                                                                              \
  } while (0)

class Build : public Patchmaker {
 protected:
  // A description the checks of `build` accept: the required keys, room
  // for what the lines write, and a line for each other input.
  void SetUp() override {
    Patchmaker::SetUp();
    std::string ini =
        "[SETUP]\r\nCompanyName=Company\r\nGameTitle=Game\r\nGameClass=GameWindow\r\n"
        "GameDir=Game\r\n[UPDATE]\r\nRequiredDiskSpace=1000000\r\n"
        "UpdateFile00=u,data.bin\r\nUpdateFile01=empty.txt\r\nUpdateFile02=rep.dat\r\n";
    fs::path path = root_ / "in" / "UPDATE.INI";
    WriteFile(path, ini);
    struct timespec times[2];
    times[0].tv_sec = kSeconds;
    times[0].tv_nsec = kNanoseconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    contents_[0] = ini;
  }

  // A project folder of one file, which one "u" line writes.
  fs::path OneFileProject(const std::string& folder, const std::string& name,
                          const std::string& bytes) {
    fs::path project = root_ / folder;
    fs::create_directories(project);
    WriteFile(project / "UPDATE.INI",
              "[SETUP]\r\nCompanyName=C\r\nGameTitle=G\r\nGameClass=W\r\nGameDir=D\r\n"
              "[UPDATE]\r\nRequiredDiskSpace=1000000\r\nUpdateFile00=u," + name + "\r\n");
    WriteFile(project / name, bytes);
    return project;
  }

  // A failed build: status 1, one line on stderr, and the output folder
  // exactly as it was (no OUT.exe and no temporary file).
  void ExpectFailedBuild(const std::vector<std::string>& arguments, const std::string& mention) {
    fs::create_directories(root_ / "out");
    std::vector<std::string> before = Listing(root_ / "out");
    Result result = Run(arguments);
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.Status, 1);
    std::vector<std::string> lines = Lines(result.Err);
    ASSERT_EQ(lines.size(), 1u) << result.Err;
    EXPECT_NE(lines[0].find(mention), std::string::npos) << lines[0];
    EXPECT_EQ(Listing(root_ / "out"), before);
  }

  // A build the checks refuse: status 1, a message that names the fault
  // among those of the description, nothing written.
  void ExpectRefusedBuild(const std::vector<std::string>& arguments, const std::string& mention) {
    fs::create_directories(root_ / "out");
    std::vector<std::string> before = Listing(root_ / "out");
    Result result = Run(arguments);
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find(mention), std::string::npos) << result.Err;
    EXPECT_EQ(Listing(root_ / "out"), before);
  }

  std::string Out(const std::string& name) {
    fs::create_directories(root_ / "out");
    return (root_ / "out" / name).string();
  }
};

// The version record as the resource compiler prints it: from its first
// line to the END at the start of a line.
std::string VersionBlock(const std::string& rc) {
  size_t start = rc.find("1 VERSIONINFO\n");
  if (start == std::string::npos) return std::string();
  size_t end = rc.find("\nEND\n", start);
  return end == std::string::npos ? rc.substr(start) : rc.substr(start, end + 5 - start);
}

class BuildForArch : public Build, public ::testing::WithParamInterface<StubArch> {};

TEST_P(BuildForArch, CarriesTheArchiveAndKeepsEveryResource) {
  const StubArch& arch = GetParam();
  REQUIRE_STUB(arch.Stub);
  std::string archive = Pack({});
  std::string exe = Out("patch.exe");
  Result built = Run({"build", archive, "-o", exe, "--arch", arch.Arch, "--stub", arch.Stub});
  ASSERT_EQ(built.Status, 0) << built.Err;
  EXPECT_EQ(built.Err, "");
  EXPECT_NE(built.Out.find(std::string(arch.Arch) + " updater, 4 members"), std::string::npos)
      << built.Out;

  // Byte-identical when made again, also by the default lookup of --arch
  // from the stub alone.
  std::string again = Out("again.exe");
  ASSERT_EQ(Run({"build", archive, "-o", again, "--stub", arch.Stub, "-q"}).Status, 0);
  EXPECT_EQ(RunTool({"cmp", exe, again}, root_).Status, 0) << "two builds differ";

  // The resource compiler of the architecture reads the program back: the
  // archive as UPDATE/102, the version record naming the patch as [SETUP]
  // does, and every other resource of the stub unchanged.
  Result patched = RunTool({arch.Windres, "-i", exe, "-O", "rc"}, root_);
  ASSERT_EQ(patched.Status, 0) << patched.Out;
  Result original = RunTool({arch.Windres, "-i", arch.Stub, "-O", "rc"}, root_);
  ASSERT_EQ(original.Status, 0) << original.Out;
  EXPECT_NE(patched.Out.find("Type: \"UPDATE\"\n\n   Name: 102."), std::string::npos);
  EXPECT_NE(patched.Out.find("102 \"UPDATE\""), std::string::npos);
  for (const char* kept : {"100 DIALOGEX", "101 DIALOGEX", "1 VERSIONINFO", "1 24"}) {
    EXPECT_NE(patched.Out.find(kept), std::string::npos) << kept;
  }
  EXPECT_EQ(VersionBlock(patched.Out),
            "1 VERSIONINFO\n FILEFLAGSMASK 0x3f\n FILEOS 0x40004\n FILETYPE 0x1\nBEGIN\n"
            "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"041103A4\"\n    BEGIN\n"
            "      VALUE \"CompanyName\", \"Company\"\n"
            "      VALUE \"FileDescription\", \"Game patch program\"\n"
            "      VALUE \"InternalName\", \"updater\"\n"
            "      VALUE \"OriginalFilename\", \"updater.exe\"\n"
            "      VALUE \"ProductName\", \"Game\"\n"
            "    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n"
            "    VALUE \"Translation\", 0x411, 932\n  END\nEND\n");
  std::vector<std::string> patchedLines = Lines(patched.Out);
  std::string versionBlock = VersionBlock(original.Out);
  size_t at = 0;
  for (const std::string& line : Lines(original.Out)) {
    if (versionBlock.find(line + "\n") != std::string::npos) continue;
    while (at < patchedLines.size() && patchedLines[at] != line) at++;
    ASSERT_LT(at, patchedLines.size()) << "the stub's resource line is gone: " << line;
    at++;
  }

  // list, test and extract take the executable like the archive.
  Result fromArchive = Run({"list", archive});
  Result fromExe = Run({"list", exe});
  EXPECT_EQ(fromExe.Status, 0) << fromExe.Err;
  EXPECT_EQ(fromExe.Out, fromArchive.Out);
  EXPECT_EQ(Run({"test", exe}).Status, 0);
  ASSERT_EQ(Run({"extract", exe, "-C", (root_ / "back").string()}).Status, 0);
  for (size_t i = 0; i < inputs_.size(); i++) {
    EXPECT_EQ(ReadFile(root_ / "back" / inputs_[i]), contents_[i]) << inputs_[i];
  }

  // The finished patch is itself a source: the same archive goes into the
  // other architecture's stub.
  const StubArch& other = std::string(arch.Arch) == "i686" ? kX86_64 : kI686;
  if (fs::exists(other.Stub)) {
    std::string moved = Out("other.exe");
    ASSERT_EQ(Run({"build", exe, "-o", moved, "--stub", other.Stub, "-q"}).Status, 0);
    EXPECT_EQ(Run({"list", moved}).Out, fromArchive.Out);
  }
}

INSTANTIATE_TEST_SUITE_P(Stubs, BuildForArch, ::testing::Values(kI686, kX86_64),
                         [](const ::testing::TestParamInfo<StubArch>& row) {
                           return std::string(row.param.Arch);
                         });

// An icon file of square 32-bit bitmaps of the given sizes, each image
// filled with its own byte so that the program's icons can be told apart.
std::string IconFile(const std::vector<uint8_t>& sizes) {
  std::string header = std::string("\0\0\1\0", 4) + PutLE16((uint16_t)sizes.size());
  std::string entries, images;
  size_t offset = 6 + 16 * sizes.size();
  for (uint8_t size : sizes) {
    std::string image = PutLE32(40) + PutLE32(size) + PutLE32(2u * size) + PutLE16(1) +
                        PutLE16(32) + std::string(24, '\0') +
                        std::string(size * size * 4 + size * 4, (char)size);
    entries += std::string{(char)size, (char)size, 0, 0} + PutLE16(1) + PutLE16(32) +
               PutLE32((uint32_t)image.size()) + PutLE32((uint32_t)(offset + images.size()));
    images += image;
  }
  return header + entries + images;
}

TEST_F(Build, VersionRecordAndIconNameThePatch) {
  REQUIRE_STUB(kI686.Stub);
  std::string archive = Pack({});
  WriteFile(root_ / "game.ico", IconFile({16, 32}));
  std::string exe = Out("named.exe");
  Result built = Run({"build", archive, "-o", exe, "-q", "--product-name", "Demo Quest",
                      "--company=Demo Soft", "--product-version", "Ver2.10b",
                      "--icon", (root_ / "game.ico").string()});
  ASSERT_EQ(built.Status, 0) << built.Err;
  Result rc = RunTool({kI686.Windres, "-i", exe, "-O", "rc"}, root_);
  ASSERT_EQ(rc.Status, 0) << rc.Out;
  std::string version = VersionBlock(rc.Out);
  for (const char* line :
       {" FILEVERSION 2, 10, 0, 0\n", " PRODUCTVERSION 2, 10, 0, 0\n",
        "VALUE \"CompanyName\", \"Demo Soft\"\n", "VALUE \"FileVersion\", \"Ver2.10b\"\n",
        "VALUE \"ProductName\", \"Demo Quest\"\n", "VALUE \"ProductVersion\", \"Ver2.10b\"\n",
        "VALUE \"FileDescription\", \"Game patch program\"\n"}) {
    EXPECT_NE(version.find(line), std::string::npos) << line << " is not in\n" << version;
  }
  // One icon per image and a group that lists both.
  for (const char* line : {"1 3 /* RT_ICON */", "2 3 /* RT_ICON */", "1 14 /* RT_GROUP_ICON */"}) {
    EXPECT_NE(rc.Out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(Run({"list", exe}).Out, Run({"list", archive}).Out);

  // An empty version, given as such, leaves the version texts out.
  ASSERT_EQ(Run({"build", archive, "-o", exe, "-q", "--product-version="}).Status, 0);
  rc = RunTool({kI686.Windres, "-i", exe, "-O", "rc"}, root_);
  EXPECT_EQ(VersionBlock(rc.Out).find("VALUE \"FileVersion\""), std::string::npos)
      << VersionBlock(rc.Out);
  EXPECT_NE(VersionBlock(rc.Out).find("VALUE \"ProductName\""), std::string::npos)
      << VersionBlock(rc.Out);

  // Japanese texts reach the record as UTF-16.
  ASSERT_EQ(Run({"build", archive, "-o", exe, "-q", "--product-name", "表紙"}).Status, 0);
  rc = RunTool({kI686.Windres, "-i", exe, "-O", "rc"}, root_);
  EXPECT_NE(VersionBlock(rc.Out).find("VALUE \"ProductName\", L\"\\x8868\\x7d19\""),
            std::string::npos)
      << VersionBlock(rc.Out);

  std::string ico = IconFile({16});
  struct Broken {
    const char* Label;
    std::string Bytes;
    const char* Mention;
  } broken[] = {
      {"a bitmap file", "BM" + std::string(60, '\0'), "not an icon file"},
      {"no image", std::string("\0\0\1\0\0\0", 6), "holds no image"},
      {"cut in the directory", ico.substr(0, 12), "ends inside its directory"},
      {"image beyond the end", ico.substr(0, ico.size() - 1), "image 1 lies outside the file"},
      {"image of no known form", ico.substr(0, 22) + std::string(ico.size() - 22, 'x'),
       "image 1 is neither a bitmap nor a PNG image"},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.Label);
    WriteFile(root_ / "broken.ico", b.Bytes);
    ExpectFailedBuild({"build", archive, "-o", Out("patch.exe"), "--icon",
                       (root_ / "broken.ico").string()},
                      b.Mention);
  }
  ExpectFailedBuild({"build", archive, "-o", Out("patch.exe"), "--icon",
                     (root_ / "missing.ico").string()},
                    "cannot read the icon");
}

// Long work draws a bar on a terminal (here the pseudo-terminal of
// script(1)), and nothing when stderr is no terminal or with -q.
TEST_F(Build, ProgressShowsOnATerminalOnly) {
  REQUIRE_STUB(kI686.Stub);
  std::string exe = Out("progress.exe");
  std::vector<std::string> inputs = InputPaths();
  struct Case {
    const char* Label;
    std::vector<std::string> Arguments;
    const char* Bar;  // what the finished bar shows
  } cases[] = {
      {"pack", {"pack", (root_ / "p.jq2").string()},
       "packing [##############################] 100%"},
      {"build", {"build", (root_ / "in").string(), "-o", exe},
       "packing [##############################] 100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    std::vector<std::string> arguments = c.Arguments;
    if (std::string(c.Label) == "pack") {
      arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    }
    std::string command = std::string("'") + PATCHMAKER_PROGRAM + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    Result shown = RunTool({"script", "-qec", command, "/dev/null"}, root_);
    EXPECT_EQ(shown.Status, 0) << shown.Out;
    EXPECT_NE(shown.Out.find(c.Bar), std::string::npos) << shown.Out;
    EXPECT_NE(shown.Out.find("4/4 members"), std::string::npos) << shown.Out;

    Result quiet = RunTool({"script", "-qec", command + " -q", "/dev/null"}, root_);
    EXPECT_EQ(quiet.Status, 0) << quiet.Out;
    EXPECT_EQ(quiet.Out.find("packing"), std::string::npos) << quiet.Out;
    Result piped = Run(arguments);
    EXPECT_EQ(piped.Status, 0);
    EXPECT_EQ(piped.Err, "");
  }
}

TEST_F(Build, ReleaseTimeAndSourceDateEpochStampTheMembers) {
  REQUIRE_STUB(kI686.Stub);
  std::string archive = Pack({});
  struct Case {
    const char* Label;
    std::vector<std::string> Options;
    const char* Epoch;  // SOURCE_DATE_EPOCH, or null
    std::vector<std::string> Stamps;
  } cases[] = {
      {"release time", {"--time", "2025-01-02T03:04:05Z"}, nullptr,
       {"2025-01-02T03:04:05Z", "2025-01-02T03:04:05Z", "2025-01-02T03:04:05Z",
        "2025-01-02T03:04:05Z"}},
      {"zone offset", {"--time=2025-01-02 12:04:05+09:00"}, nullptr,
       {"2025-01-02T03:04:05Z", "2025-01-02T03:04:05Z", "2025-01-02T03:04:05Z",
        "2025-01-02T03:04:05Z"}},
      {"release time wins over the epoch", {"--time", "2025-01-02"}, "1000000000",
       {"2025-01-02T00:00:00Z", "2025-01-02T00:00:00Z", "2025-01-02T00:00:00Z",
        "2025-01-02T00:00:00Z"}},
      // 2024-05-01T12:34:56Z: later members are clamped, earlier ones kept.
      {"epoch clamps", {}, "1714566896",
       {"2024-05-01T12:34:56Z", "2024-05-01T12:34:56Z", "2024-04-30T12:34:56Z",
        "2024-05-01T12:34:56Z"}},
      {"no time", {}, nullptr,
       {"2024-05-01T12:34:56Z", "2024-05-01T13:34:56Z", "2024-04-30T12:34:56Z",
        "2024-05-01T12:34:57Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    std::vector<std::string> arguments = {"build", archive, "-o", Out("t.exe"), "-q"};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    if (c.Epoch) setenv("SOURCE_DATE_EPOCH", c.Epoch, 1);
    Result built = Run(arguments);
    unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(built.Status, 0) << built.Err;
    EXPECT_EQ(built.Out, "");
    std::vector<std::string> rows = Lines(Run({"list", Out("t.exe")}).Out);
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 0; i < 4; i++) {
      std::istringstream row(rows[i + 1]);
      std::string size, stored, compressed, scrambled, stamp;
      row >> size >> stored >> compressed >> scrambled >> stamp;
      EXPECT_EQ(stamp, c.Stamps[i]) << inputs_[i];
    }
    EXPECT_EQ(Run({"test", Out("t.exe")}).Status, 0);
  }
}

TEST_F(Build, ListShowsShiftJisNamesInTheTerminalsEncoding) {
  REQUIRE_STUB(kI686.Stub);
  // 表紙.bmp in code page 932: the second byte of 表 is 0x5C, a backslash.
  std::string name = "\x95\x5C\x8E\x86.bmp";
  WriteFile(root_ / "in" / name, "BM picture");
  fs::create_directories(root_ / "sj");
  WriteFile(root_ / "sj" / "UPDATE.INI",
            "[SETUP]\r\nCompanyName=C\r\nGameTitle=G\r\nGameClass=W\r\nGameDir=D\r\n"
            "[UPDATE]\r\nRequiredDiskSpace=100000\r\nUpdateFile00=" + name + "\r\n");
  std::string archive = (root_ / "sj.jq2").string();
  ASSERT_EQ(Run({"pack", archive, (root_ / "sj" / "UPDATE.INI").string(),
                 (root_ / "in" / name).string()})
                .Status,
            0);
  ASSERT_EQ(Run({"build", archive, "-o", Out("sj.exe"), "-q"}).Status, 0);
  Result list = Run({"list", Out("sj.exe")});
  EXPECT_NE(list.Out.find(" \xE8\xA1\xA8\xE7\xB4\x99.bmp\n"), std::string::npos) << list.Out;
  ASSERT_EQ(Run({"extract", Out("sj.exe"), "-C", (root_ / "x").string()}).Status, 0);
  EXPECT_EQ(ReadFile(root_ / "x" / "表紙.bmp"), "BM picture");
}

TEST_F(Build, SignedBuildVerifies) {
  REQUIRE_STUB(kI686.Stub);
  std::string key = (root_ / "key.pem").string();
  std::string cert = (root_ / "cert.pem").string();
  Result made = RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                         key, "-out", cert, "-days", "2", "-subj", "/CN=Patch Test Publisher"},
                        root_);
  ASSERT_EQ(made.Status, 0) << made.Out;
  std::string archive = Pack({});
  std::string exe = Out("signed.exe");
  std::vector<std::string> sign = {"build", archive, "-o", exe, "--sign", "--key", key,
                                   "--cert", cert, "--ca", cert, "--time", "2025-01-01"};
  Result built = Run(sign);
  ASSERT_EQ(built.Status, 0) << built.Err;
  EXPECT_NE(built.Out.find(", signed"), std::string::npos);
  Result verified = RunTool({"osslsigncode", "verify", "-in", exe, "-CAfile", cert}, root_);
  EXPECT_EQ(verified.Status, 0) << verified.Out;
  EXPECT_NE(verified.Out.find("Subject: /CN=Patch Test Publisher"), std::string::npos);
  // With a release time the signing time is fixed too: signed builds are
  // reproducible.
  sign[3] = Out("signed-again.exe");
  ASSERT_EQ(Run(sign).Status, 0);
  EXPECT_EQ(RunTool({"cmp", exe, Out("signed-again.exe")}, root_).Status, 0);
  // The archive is still found in the signed program.
  EXPECT_EQ(Run({"test", exe}).Status, 0);
  // A signature that does not verify (no trust in the certificate) fails
  // the build and leaves nothing.
  fs::remove(exe);
  fs::remove(Out("signed-again.exe"));
  ExpectFailedBuild({"build", archive, "-o", Out("untrusted.exe"), "--sign", "--key", key,
                     "--cert", cert},
                    "the signature does not verify");

  // A signing that fails says why in the signing tool's own words, not
  // only that it failed; a wrong pass phrase fails at once, even where the
  // tool could ask for another on a terminal.
  std::string other = (root_ / "other.pem").string();
  std::string locked = (root_ / "locked.pem").string();
  ASSERT_EQ(RunTool({"openssl", "genpkey", "-algorithm", "RSA", "-out", other}, root_).Status, 0);
  ASSERT_EQ(RunTool({"openssl", "pkey", "-in", key, "-aes256", "-passout", "pass:right", "-out",
                     locked},
                    root_)
                .Status,
            0);
  const struct {
    std::vector<std::string> Options;
    const char* Mention;
  } failures[] = {
      {{"--key", other, "--cert", cert}, "consistency of a private key"},
      {{"--key", locked, "--cert", cert, "--pass", "wrong"}, "Wrong password"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.Mention);
    std::vector<std::string> arguments = {"build", archive, "-o", Out("failed.exe"), "--sign"};
    arguments.insert(arguments.end(), failure.Options.begin(), failure.Options.end());
    ExpectFailedBuild(arguments, failure.Mention);
  }
}

// Damaged stubs and sources: one line, status 1, nothing written.
TEST_F(Build, BrokenStubsAndSourcesFailCleanly) {
  REQUIRE_STUB(kI686.Stub);
  REQUIRE_STUB(kX86_64.Stub);
  std::string archive = Pack({});
  std::string stub = ReadFile(kI686.Stub);
  uint32_t pe = GetLE32(stub, 0x3C);
  struct Damage {
    const char* Label;
    size_t At;  // std::string::npos: keep only `Length` bytes
    std::string Bytes;
    size_t Length;
    const char* Mention;
  } damages[] = {
      {"truncated inside the headers", std::string::npos, "", 0x200, "outside the file"},
      {"truncated after the headers", std::string::npos, "", 0x600, "data lies outside the file"},
      {"no PE signature", pe, "XX", 0, "no PE header"},
      {"PE header offset beyond the file", 0x3C, "\xF0\xFF\xFF\x0F", 0, "no PE header"},
      {"unknown optional header", pe + 24, "\x07\x01", 0, "neither PE32 nor PE32+"},
      {"file alignment not a power of two", pe + 24 + 36, "\x01\x03", 0, "alignment"},
      {"no sections", pe + 6, std::string("\0\0", 2), 0, "number of sections"},
      {"resource directory outside every section", pe + 24 + 96 + 16,
       std::string("\0\0\0\x70", 4), 0, "outside every section"},
      {"ten bytes", std::string::npos, "", 10, "no MZ header"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.Label);
    std::string bytes = d.At == std::string::npos ? stub.substr(0, d.Length)
                                                  : stub.substr(0, d.At) + d.Bytes +
                                                        stub.substr(d.At + d.Bytes.size());
    WriteFile(root_ / "broken.exe", bytes);
    ExpectFailedBuild({"build", archive, "-o", Out("patch.exe"), "--stub",
                       (root_ / "broken.exe").string()},
                      d.Mention);
  }
  ExpectFailedBuild({"build", archive, "-o", Out("patch.exe"), "--arch", "x86_64", "--stub",
                     kI686.Stub},
                    "the stub is for i686, not x86_64");
  ExpectFailedBuild({"build", archive, "-o", Out("patch.exe"), "--stub",
                     (root_ / "in" / "data.bin").string()},
                    "no MZ header");

  // Sources: a file that is neither archive nor patch, a program without
  // an archive, an archive without UPDATE.INI, a damaged member.
  ExpectFailedBuild({"build", (root_ / "in" / "data.bin").string(), "-o", Out("patch.exe")},
                    "not a readable archive");
  ExpectFailedBuild({"build", kI686.Stub, "-o", Out("patch.exe")},
                    "a Windows program without an archive (no resource UPDATE/102)");
  ExpectCleanError(Run({"list", kX86_64.Stub}), 1, "without an archive");
  std::string bare = (root_ / "bare.jq2").string();
  ASSERT_EQ(Run({"pack", bare, (root_ / "in" / "rep.dat").string()}).Status, 0);
  ExpectFailedBuild({"build", bare, "-o", Out("patch.exe")},
                    "bare.jq2: error: no member UPDATE.INI");
  // The last member, rep.dat, is the compressed one; its stream cut
  // short by a directory moved over its end no longer decodes.
  std::string plain = (root_ / "plain.jq2").string();
  ASSERT_EQ(Run({"pack", "--directory-flags", "0", plain, InputPaths()[0], InputPaths()[3]}).Status, 0);
  std::string bytes = ReadFile(plain);
  uint32_t directory = GetLE32(bytes, 8);
  uint32_t repStored = GetLE32(bytes, directory + 280 + 276);
  std::string zeros(repStored, '\0');
  Descramble((uint8_t*)&zeros[0], repStored);
  bytes.replace(directory - ((repStored + 15) & ~15u), repStored, zeros);
  std::string damaged = (root_ / "damaged.jq2").string();
  WriteFile(damaged, bytes);
  ExpectRefusedBuild({"build", damaged, "-o", Out("patch.exe")},
                     "damaged.jq2: error: member 'rep.dat': its stored bytes do not decode");
}

// A project, or an archive restamped by --time, is packed into a scratch
// file beside the output and copied from there into the executable. That
// file must be gone however the build ends: after a stub that fails once
// the archive is made (unreadable, or refused while the executable is
// written), an output folder that does not exist, and success.
TEST_F(Build, ScratchArchiveLeavesNothingBehind) {
  REQUIRE_STUB(kI686.Stub);
  std::string archive = Pack({});
  std::string project = (root_ / "in").string();
  std::string stub = ReadFile(kI686.Stub);
  std::string cut = (root_ / "cut.exe").string();
  std::string appended = (root_ / "appended.exe").string();
  WriteFile(cut, stub.substr(0, 0x600));
  WriteFile(appended, stub + std::string(1024, '\x11'));
  std::string exe = Out("p.exe");
  struct Case {
    const char* Label;
    std::vector<std::string> Arguments;
    const char* Mention;
  } cases[] = {
      {"project, unreadable stub", {"build", project, "-o", exe, "--stub", cut},
       "data lies outside the file"},
      {"project, stub refused while writing", {"build", project, "-o", exe, "--stub", appended},
       "data follows the last section"},
      {"restamped archive, stub refused while writing",
       {"build", archive, "-o", exe, "--time", "2025-01-01", "--stub", appended},
       "data follows the last section"},
      {"project, no output folder",
       {"build", project, "-o", (root_ / "out" / "missing" / "p.exe").string()},
       "cannot create a file beside it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    ExpectFailedBuild(c.Arguments, c.Mention);
  }
  for (const std::string& source : {project, archive}) {
    SCOPED_TRACE(source);
    Result built = Run({"build", source, "-o", exe, "-q", "--time", "2025-01-01"});
    ASSERT_EQ(built.Status, 0) << built.Err;
    EXPECT_EQ(Listing(root_ / "out"), std::vector<std::string>{"p.exe"});
    EXPECT_EQ(Run({"test", exe}).Status, 0);
    fs::remove(exe);
  }
}

// An output that is one of the build's own inputs is refused before
// anything is written: the input would be read and then replaced.
TEST_F(Build, RefusesToReplaceItsOwnInput) {
  REQUIRE_STUB(kI686.Stub);
  const std::string archive = Pack({});
  const fs::path project = root_ / "in";
  for (const fs::path& input :
       {project / "UPDATE.INI", project / "data.bin", fs::path(archive)}) {
    SCOPED_TRACE(input.string());
    const std::string source = input == fs::path(archive) ? archive : project.string();
    const std::string before = ReadFile(input);
    Result result = Run({"build", source, "-o", input.string(), "-q"});
    EXPECT_EQ(result.Status, 1);
    std::vector<std::string> lines = Lines(result.Err);
    ASSERT_EQ(lines.size(), 1u) << result.Err;
    EXPECT_NE(lines[0].find("which the executable would replace"), std::string::npos)
        << lines[0];
    EXPECT_TRUE(ReadFile(input) == before);
  }
}

TEST_F(Build, WarningsAsErrorsAndUsage) {
  REQUIRE_STUB(kI686.Stub);
  // Two members of one name: the second can never be read.
  std::vector<ArchiveWriterMember> members(2);
  members[0].Name = "UPDATE.INI";
  members[1].Name = "update.ini";
  std::string ini = contents_[0] + "UpdateFile03=update.ini\r\n";
  members[0].Bytes.assign(ini.begin(), ini.end());
  members[1].Bytes = {'[', ']'};
  for (ArchiveWriterMember& member : members) member.FileTime = 133000000000000000ull;
  for (size_t i = 1; i < 4; i++) {
    ArchiveWriterMember input;
    input.Name = inputs_[i];
    input.Bytes.assign(contents_[i].begin(), contents_[i].end());
    input.FileTime = 133000000000000000ull;
    members.push_back(input);
  }
  Bytes image;
  std::string error;
  ASSERT_TRUE(WriteArchive(members, 3, &image, &error)) << error;
  std::string archive = (root_ / "twice.jq2").string();
  WriteFile(archive, std::string(image.begin(), image.end()));
  Result warned = Run({"build", archive, "-o", Out("w.exe"), "-q"});
  EXPECT_EQ(warned.Status, 0);
  EXPECT_NE(warned.Err.find(archive + ": warning: member 'update.ini' can never be read: an "
                                     "earlier member has the same name\n"),
            std::string::npos)
      << warned.Err;
  fs::remove(Out("w.exe"));
  ExpectRefusedBuild({"build", archive, "-o", Out("w.exe"), "--warnings-as-errors"},
                     "error: member 'update.ini' can never be read");

  std::string packed = Pack({});
  struct Usage {
    std::vector<std::string> Arguments;
    const char* Mention;
  } usages[] = {
      {{"build", packed}, "no output named"},
      {{"build", "-o", "x.exe"}, "no SOURCE named"},
      {{"build", packed, packed, "-o", "x.exe"}, "build takes one SOURCE"},
      {{"build", packed, "-o", "x.exe", "--arch", "arm64"}, "--arch takes i686 or x86_64"},
      {{"build", packed, "-o", "x.exe", "--company", "\xff"}, "--company is not UTF-8 text"},
      {{"build", packed, "-o", "x.exe", "--icon"}, "--icon needs a value"},
      {{"build", packed, "-o", "x.exe", "--time", "yesterday"}, "--time takes an ISO 8601"},
      {{"build", packed, "-o", "x.exe", "--time", "2025-02-29"}, "--time takes an ISO 8601"},
      {{"build", packed, "-o", "x.exe", "--sign", "--key", "k"}, "--sign needs --key and --cert"},
      {{"build", packed, "-o", "x.exe", "--key", "k"}, "need --sign"},
      {{"build", packed, "-o"}, "-o needs a value"},
      {{"build", packed, "-o", "x.exe", "--fastest"}, "unknown option '--fastest'"},
      {{"build", packed, "-o", "x.exe", "-j", "many"}, "-j takes a number from 0 to 256"},
      {{"build", packed, "-o", "x.exe", "--jobs=257"}, "-j takes a number from 0 to 256"},
      {{"build", packed, "-o", "x.exe", "-j"}, "-j needs a value"},
  };
  for (const Usage& u : usages) {
    SCOPED_TRACE(u.Mention);
    ExpectCleanError(Run(u.Arguments), 2, u.Mention);
  }
  const std::pair<const char*, const char*> epochs[] = {
      {"soon", "SOURCE_DATE_EPOCH is not a number of seconds"},
      {"99999999999999", "SOURCE_DATE_EPOCH lies beyond what a Windows file time can hold"}};
  for (const auto& e : epochs) {
    setenv("SOURCE_DATE_EPOCH", e.first, 1);
    Result epoch = Run({"build", packed, "-o", Out("e.exe")});
    unsetenv("SOURCE_DATE_EPOCH");
    ExpectCleanError(epoch, 2, e.second);
  }
}

// A project folder: checked, packed and built in one go; a project with an
// error gives its compiler-style message and no executable.
TEST_F(Build, ProjectFolderIsCheckedPackedAndBuilt) {
  REQUIRE_STUB(kI686.Stub);
  fs::path project = root_ / "project";
  fs::create_directories(project / "画像");
  WriteFile(project / "UPDATE.INI",
            "\xEF\xBB\xBF[SETUP]\nCompanyName=C\nGameTitle=ゲーム\nGameClass=W\nGameDir=D\n"
            "[UPDATE]\nRequiredDiskSpace=100000\nUpdateFile00=u,画像\\表紙.bmp\n");
  WriteFile(project / "画像" / "表紙.bmp", std::string(3000, 'B'));
  std::string exe = Out("project.exe");
  Result built = Run({"build", project.string(), "-o", exe, "--time", "2025-03-04T05:06:07Z"});
  ASSERT_EQ(built.Status, 0) << built.Err;
  // On one thread, the same bytes as on one a processor.
  Result again = Run({"build", project.string(), "-o", Out("again.exe"), "-q", "-j1", "--time",
                      "2025-03-04T05:06:07Z"});
  ASSERT_EQ(again.Status, 0) << again.Err;
  EXPECT_EQ(RunTool({"cmp", exe, Out("again.exe")}, root_).Status, 0) << "two builds differ";
  Result list = Run({"list", exe});
  EXPECT_NE(list.Out.find("2025-03-04T05:06:07Z UPDATE.INI\n"), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find("2025-03-04T05:06:07Z 表紙.bmp\n"), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find("\n2 members, "), std::string::npos) << list.Out;
  // The member that compression shrinks is compressed; UPDATE.INI is
  // stored in code page 932 with CR LF.
  ASSERT_EQ(Run({"extract", exe, "-C", (root_ / "x").string()}).Status, 0);
  EXPECT_EQ(ReadFile(root_ / "x" / "UPDATE.INI").find("GameTitle=\x83\x51\x81\x5B\x83\x80\r\n"),
            ReadFile(root_ / "x" / "UPDATE.INI").find("GameTitle="));
  EXPECT_EQ(ReadFile(root_ / "x" / "表紙.bmp"), std::string(3000, 'B'));

  // UpdateFile01 after a gap: an error at its line, nothing written.
  WriteFile(project / "UPDATE.INI",
            "[SETUP]\nCompanyName=C\nGameTitle=G\nGameClass=W\nGameDir=D\n"
            "[UPDATE]\nRequiredDiskSpace=100000\nUpdateFile00=u,画像\\表紙.bmp\n"
            "UpdateFile02=u,画像\\表紙.bmp\n");
  ExpectRefusedBuild({"build", project.string(), "-o", Out("broken.exe")}, "UPDATE.INI:9: error:");
}

// A draft: --fast packs the project at the fast level, which gives the same
// files back from a somewhat larger program, the same bytes on every run.
TEST_F(Build, FastBuildsADraftOfTheSameFiles) {
  REQUIRE_STUB(kI686.Stub);
  // Text of repeating words, where the two levels' parses differ.
  std::string words;
  const char* vocabulary[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta "};
  uint32_t seed = 11;
  while (words.size() < 200000) {
    seed = seed * 1103515245u + 12345u;
    words += vocabulary[(seed >> 16) % 6];
    words += (char)('a' + (seed >> 24) % 26);
  }
  const fs::path project = OneFileProject("project", "words.txt", words);
  const std::vector<std::string> time = {"--time", "2025-03-04T05:06:07Z"};
  auto build = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"build", project.string(), "-o", Out(name), "-q"};
    arguments.insert(arguments.end(), time.begin(), time.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Result result = Run(arguments);
    EXPECT_EQ(result.Status, 0) << result.Err;
    return Out(name);
  };
  const std::string best = build("best.exe", {});
  const std::string draft = build("draft.exe", {"--fast"});
  const std::string again = build("again.exe", {"--fast"});
  EXPECT_EQ(RunTool({"cmp", draft, again}, root_).Status, 0) << "two drafts differ";
  EXPECT_GT(fs::file_size(draft), fs::file_size(best));
  ASSERT_EQ(Run({"test", draft}).Status, 0);
  ASSERT_EQ(Run({"extract", draft, "-C", (root_ / "x").string()}).Status, 0);
  EXPECT_EQ(ReadFile(root_ / "x" / "words.txt"), words);
}

// Restamped at the fast level, a member that the optimal level had only
// just made smaller (661 bytes into 657; the fast level writes 663) is
// stored rather than grown.
TEST_F(Build, FastRestampStoresAMemberThatWouldGrow) {
  REQUIRE_STUB(kI686.Stub);
  std::mt19937 rng(878);
  std::string tight;
  for (int i = 0; i < 661; i++) tight.push_back((char)(rng() % 40));
  const fs::path in = OneFileProject("tight", "tight.dat", tight);
  const std::string archive = Out("tight.jq2");
  Result packed = Run({"pack", "-q", archive, (in / "UPDATE.INI").string(),
                       (in / "tight.dat").string()});
  ASSERT_EQ(packed.Status, 0) << packed.Err;
  auto row = [&](const std::string& file) {
    Result list = Run({"list", file});
    EXPECT_EQ(list.Status, 0) << list.Err;
    for (const std::string& line : Lines(list.Out)) {
      if (line.size() > 9 && line.compare(line.size() - 9, 9, "tight.dat") == 0) return line;
    }
    return std::string();
  };
  EXPECT_NE(row(archive).find("661        657 yes"), std::string::npos) << row(archive);
  const std::string restamped = Out("restamped.exe");
  Result built = Run({"build", archive, "-o", restamped, "-q", "--fast", "--time", "2025-01-02"});
  ASSERT_EQ(built.Status, 0) << built.Err;
  EXPECT_NE(row(restamped).find("661        661 no "), std::string::npos) << row(restamped);
  ASSERT_EQ(Run({"extract", restamped, "-C", (root_ / "x").string()}).Status, 0);
  EXPECT_EQ(ReadFile(root_ / "x" / "tight.dat"), tight);
}

}  // namespace
