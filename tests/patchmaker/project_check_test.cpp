// patchmaker check on broken and sound projects, run as a publisher runs
// it: the exit status and every message with its exact place. Each case is
// one small project; the messages must be exactly those listed, in order
// (no extra noise), each starting with its FILE:LINE: and severity and
// holding the words that say what is wrong.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_writer.h"
#include "run_patchmaker.h"

namespace {

namespace fs = std::filesystem;

// Lines 1 to 5 of every case's UPDATE.INI: a [SETUP] the updater accepts.
const std::string kSetup =
    "[SETUP]\n"
    "CompanyName=Co\n"
    "GameTitle=Game\n"
    "GameClass=GameWindow\n"
    "GameDir=Game\n";

const std::string kTenBytes = "0123456789";

struct Expected {
  std::string Place;  // "UPDATE.INI:7: error:" (relative to the project)
  std::string Words;  // text the message holds
};

struct CheckCase {
  const char* Label;
  const char* Ini;  // null: the project has no UPDATE.INI
  std::vector<std::pair<std::string, std::string>> Files;
  int Status;
  std::vector<Expected> Messages;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.Label; }

class ProjectCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeScratchFolder("project-check");
    project_ = root_ / "p";
    fs::create_directory(project_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  Result Check(std::vector<std::string> options = {}) {
    options.insert(options.begin(), "check");
    options.push_back(project_.string());
    return RunPatchmaker(options, root_);
  }

  // stderr's lines with the project's folder taken off the front.
  std::vector<std::string> Messages(const Result& result) {
    std::vector<std::string> messages;
    std::string prefix = project_.string() + "/";
    for (std::string line : Lines(result.Err)) {
      if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
      messages.push_back(line);
    }
    return messages;
  }

  void ExpectMessages(const Result& result, const std::vector<Expected>& expected) {
    std::vector<std::string> got = Messages(result);
    ASSERT_EQ(got.size(), expected.size()) << result.Err;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].compare(0, expected[i].Place.size(), expected[i].Place), 0)
          << "message " << i << ": " << got[i];
      EXPECT_NE(got[i].find(expected[i].Words), std::string::npos)
          << "message " << i << ": " << got[i];
    }
  }

  fs::path root_;
  fs::path project_;
};

class CheckCases : public ProjectCheck, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckCases, StatusAndMessages) {
  const CheckCase& c = GetParam();
  if (c.Ini != nullptr) WriteFile(project_ / "UPDATE.INI", c.Ini);
  for (const auto& file : c.Files) WriteFile(project_ / file.first, file.second);
  Result result = Check();
  EXPECT_TRUE(result.Exited);
  EXPECT_EQ(result.Status, c.Status) << result.Err;
  ExpectMessages(result, c.Messages);
}

const std::string kLong300(300, 'x');

const std::string kGap = kSetup + "[UPDATE]\nUpdateFile00=u,data\\a.dat\nUpdateFile02=u,data\\b.dat\n";
const std::string kEmptyEnds = kSetup + "[UPDATE]\nUpdateFile00=u,data\\a.dat\nUpdateFile01=\nUpdateFile02=u,data\\b.dat\n";
const std::string kNumbering = kSetup + "[UPDATE]\nUpdateFile00=u,data\\a.dat\nUpdateFile16=u,data\\a.dat\nUpdateFile1=u,data\\a.dat\nCopyFile00=2:movie\nCopyFile015=3:x\n";
const std::string kMistyped = kSetup + "[UPDATE]\nUpdateFile00=v,data\\a.dat\n";
const std::string kLeaves = kSetup +
    "[UPDATE]\n"
    "UpdateFile00=u,data\\a.dat\n"
    "UpdateFile01=u,..\\a.dat\n"
    "UpdateFile02=d,\\\\.\\pipe\\x\n"
    "UpdateFile03=u,\\\\server\\share\\a.dat\n"
    "UpdateFile04=o,data\\nul.txt\n"
    "UpdateFile05=e,data\\..\\..\\game.exe\n"
    "CopyFile00=1:..\\..\\x\n";
const std::string kWindowsNames = kSetup +
    "DataFolder=save\n"
    "[UPDATE]\n"
    "UpdateFile00=u,data\\a.dat.\n"
    "UpdateFile01=u,data\\a*.dat\n"
    "UpdateFile02=u,..\\b.dat\n"
    "UpdateFile03=u,data\\a.dat\n";
const std::string kTooLongField = kSetup + "[UPDATE]\nUpdateFile00=u," + kLong300 + "\n";
const std::string kTooLongExists = kSetup + "[UPDATE]\nUpdateFile00=e," + kLong300 + "\nUpdateFile01=u,data\\a.dat\n";
const std::string kTwoContents = kSetup + "[UPDATE]\nUpdateFile00=u,data\\a.dat\nUpdateFile01=u,other\\A.DAT\n";
const std::string kAgreementMissing = kSetup + "AgreementText=licence.txt\n[UPDATE]\nUpdateFile00=u,data\\a.dat\n";
const std::string kAgreementInstalled = kSetup + "AgreementText=a.txt\n[UPDATE]\nUpdateFile00=a.txt\n";
const std::string kLineCannotCarry = kSetup + "[UPDATE]\nUpdateFile00=u,\xF0\x9F\x98\x80.txt\n";
const std::string kAgreementFolder = kSetup + "AgreementTitle=docs\\title.txt\n[UPDATE]\nUpdateFile00=u,data\\a.dat\n";
const std::string kCannotCarry =
    "[SETUP]\nCompanyName=Co\nGameTitle=Game\xF0\x9F\x98\x80\nGameClass=GameWindow\n"
    "GameDir=Ga\xC2\xA5me\n[UPDATE]\nUpdateFile00=u,data\\a.dat\n";
const std::string kNotShiftJis =
    "[SETUP]\nCompanyName=Co\nGameTitle=\x83Q\x81\x20\nGameClass=GameWindow\nGameDir=Game\n"
    "[UPDATE]\nUpdateFile00=u,data\\a.dat\n";
const std::string kNothingInstalled = kSetup + "[UPDATE]\nUpdateFile00=e,game.exe\n";
const std::string kCopyDrive = kSetup + "[UPDATE]\nUpdateFile00=u,data\\a.dat\nCopyFile00=C:\\movie\n";
const std::string kCopyLinesRefused = kSetup +
    "[UPDATE]\nUpdateFile00=u,data\\a.dat\nCopyFile00=2:" + kLong300 +
    "\nCopyFile01=1:.\nCopyFile02=movie\\..\n";
const std::string kSetupTooLong =
    "[SETUP]\nCompanyName=Co\nGameTitle=" + kLong300 + "\nGameClass=GameWindow\nGameDir=Game\n"
    "[UPDATE]\nUpdateFile00=u,data\\a.dat\n";
const std::string kDataFolderLeaves = kSetup + "DataFolder=..\\save\n[UPDATE]\nUpdateFile00=d,data\\a.dat\n";
const std::string kSlash = kSetup + "[UPDATE]\nUpdateFile00=u,data/a.dat\n";
const std::string kEmptyPath = kSetup + "[UPDATE]\nUpdateFile00=u,,data\\a.dat\nUpdateFile01=d\n";
const std::string kDescriptionName = kSetup + "[UPDATE]\nUpdateFile00=u,data\\a.dat\nUpdateFile01=u,sub\\update.ini\n";

const std::string kWarnings = kSetup +
    "GameTitel=typo\n"                      // 6
    "GameTitle=again\n"                     // 7
    "ModeTextUpdateOrInstall=yes\n"         // 8
    "DataFolder=save\\slots\n"              // 9
    "[UPDATE]\n"                            // 10
    "RequiredDiskSpace=5\n"                 // 11
    "OverwriteOnly=1\n"                     // 12
    "UpdateFile00=u,C:\\data\\a.dat\n"      // 13
    "UpdateFile01=5,o,\\data\\b.dat\n"      // 14
    "UpdateFile02=2,e,game.exe\n"           // 15
    "UpdateFile03=o,data\\a.dat,extra\n"    // 16
    "[Extra]\n"                             // 17
    "Key=1\n"                               // 18
    "[update]\n"                            // 19
    "UpdateFile04=o,data\\c.dat\n"          // 20
    "[broken\n";                           // 21

INSTANTIATE_TEST_SUITE_P(
    Broken, CheckCases,
    ::testing::Values(
        CheckCase{"no UPDATE.INI", nullptr, {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI: error:", "missing"}}},
        CheckCase{"required keys",
                  "[SETUP]\nCompanyName=Co\nGameTitle=Game\nGameClass=\n[UPDATE]\n"
                  "UpdateFile00=u,data\\a.dat\n",
                  {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI: error:", "[SETUP] has no GameDir; the updater stops at start-up"},
                   {"UPDATE.INI:4: error:", "GameClass is empty"}}},
        CheckCase{"a gap in the numbering", kGap.c_str(), {{"data/a.dat", "A"}, {"data/b.dat", "B"}}, 1,
                  {{"UPDATE.INI:8: error:",
                    "UpdateFile02 is never read: the updater stops at the first missing number, "
                    "and UpdateFile01 is missing"},
                   {"data/b.dat: warning:", "no line installs this file"}}},
        CheckCase{"an empty line ends the list", kEmptyEnds.c_str(),
                  {{"data/a.dat", "A"}, {"data/b.dat", "B"}}, 1,
                  {{"UPDATE.INI:9: error:", "UpdateFile01 is empty (line 8)"},
                   {"data/b.dat: warning:", "no line installs this file"}}},
        CheckCase{"numbers the updater never forms", kNumbering.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:8: error:", "UpdateFile16 is never read"},
                   {"UPDATE.INI:9: error:", "UpdateFile1 is never read"},
                   {"UPDATE.INI:11: error:", "CopyFile015 is never read"}}},
        CheckCase{"a mistyped kind letter", kMistyped.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:7: warning:", "'v' is no kind letter"},
                   {"UPDATE.INI:7: error:",
                    "a one-letter path is usually a "
                    "mistyped kind letter"},
                   {"data/a.dat: warning:", "no line installs this file"}}},
        CheckCase{"paths that leave their folder", kLeaves.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:8: error:", "leaves the install folder: '..' climbs out"},
                   {"UPDATE.INI:9: error:", "leaves the data folder: a network or device path"},
                   {"UPDATE.INI:10: error:", "a network or device path"},
                   {"UPDATE.INI:11: error:", "'nul.txt' names a Windows device"},
                   {"UPDATE.INI:12: error:", "'..' climbs out"},
                   {"UPDATE.INI:13: error:", "'..\\..\\x' leaves the install folder"}}},
        CheckCase{"names Windows would not keep", kWindowsNames.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:8: error:", "DataFolder and 'data\\a.dat.' leave the install "
                                            "folder: 'a.dat.' ends in a dot or a blank"},
                   {"UPDATE.INI:9: error:", "'a*.dat' holds a character no file name may hold ('*')"},
                   {"UPDATE.INI:10: error:", "'..\\b.dat' climbs above the project's root"}}},
        CheckCase{"a field longer than 259", kTooLongField.c_str(), {}, 1,
                  {{"UPDATE.INI:7: error:", "field 2 is 300 bytes long in code page 932; the "
                                            "updater's fields hold at most 259, so the update "
                                            "fails at this line"}}},
        CheckCase{"an \"e\" path longer than 259", kTooLongExists.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:7: error:", "field 2 is 300 bytes long in code page 932; the "
                                            "updater's fields hold at most 259, so its check "
                                            "fails"}}},
        CheckCase{"two contents for one member", kTwoContents.c_str(),
                  {{"data/a.dat", "A"}, {"other/A.DAT", "B"}}, 1,
                  {{"UPDATE.INI:8: error:",
                    "the member 'A.DAT' is packed already from "}}},
        CheckCase{"a missing agreement", kAgreementMissing.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:6: error:",
                    "AgreementText 'licence.txt' is not in the project (looked for "}}},
        CheckCase{"an agreement text a line also installs", kAgreementInstalled.c_str(),
                  {{"a.txt", "terms\n"}}, 1,
                  {{"UPDATE.INI:8: error:", "the member 'a.txt' is packed already as an "
                                            "agreement text, converted to code page 932 with "
                                            "CR LF line ends"}}},
        CheckCase{"an agreement in a folder", kAgreementFolder.c_str(),
                  {{"data/a.dat", "A"}, {"docs/title.txt", "T"}}, 1,
                  {{"UPDATE.INI:6: error:", "AgreementTitle 'docs\\title.txt' holds a folder"},
                   {"docs/title.txt: warning:", "no line installs this file"}}},
        CheckCase{"characters code page 932 cannot carry", kCannotCarry.c_str(),
                  {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:3:15: error:", "cannot carry '\xF0\x9F\x98\x80'"},
                   {"UPDATE.INI:5:11: error:", "would turn it into '\\'"}}},
        CheckCase{"a path code page 932 cannot carry", kLineCannotCarry.c_str(),
                  {{"\xF0\x9F\x98\x80.txt", "x"}}, 1,
                  {{"UPDATE.INI:7:16: error:", "cannot carry '\xF0\x9F\x98\x80'"},
                   {"\xF0\x9F\x98\x80.txt: warning:",
                    "(no line could name it: '\xF0\x9F\x98\x80' in its name: code page 932 "
                    "has no such character)"}}},
        CheckCase{"bytes that are no Shift-JIS", kNotShiftJis.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:3:12: error:", "no Shift-JIS text '0x81 0x20'"}}},
        CheckCase{"nothing installed", kNothingInstalled.c_str(),
                  {{"data/a.dat", "A"}, {"game.exe", "MZ"}}, 1,
                  {{"UPDATE.INI: error:", "\"No 'UpdateFileXX' and 'CopyFileXX'\""},
                   {"data/a.dat: warning:", "no line installs this file"},
                   {"game.exe: warning:", "only the \"e\" line UpdateFile00 names this file"}}},
        CheckCase{"a drive letter on a copy line", kCopyDrive.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:8: error:", "the disk 'C:' is no digit; the updater ignores the line"}}},
        CheckCase{"copy lines the updater refuses", kCopyLinesRefused.c_str(),
                  {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:8: error:", "the path is 300 bytes long in code page 932; the "
                                            "updater's copy lines hold at most 259, so the "
                                            "update fails at this line"},
                   {"UPDATE.INI:9: error:", "'.' names the source folder itself"},
                   {"UPDATE.INI:10: error:", "'movie\\..' names the source folder itself"}}},
        CheckCase{"a [SETUP] value beyond its buffer", kSetupTooLong.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:3: error:", "GameTitle is 300 bytes long in code page 932; the "
                                            "updater reads at most 259"}}},
        CheckCase{"a DataFolder that leaves", kDataFolderLeaves.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:6: error:", "DataFolder leaves the install folder"}}},
        CheckCase{"a slash as separator", kSlash.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:7: error:", "the member would be named 'data/a.dat'"},
                   {"data/a.dat: warning:", "no line installs this file"}}},
        CheckCase{"empty paths", kEmptyPath.c_str(), {{"data/a.dat", "A"}}, 1,
                  {{"UPDATE.INI:7: error:", "the line has no path (an empty field ends the line)"},
                   {"UPDATE.INI:8: error:", "the line has no path"},
                   {"data/a.dat: warning:", "no line installs this file"}}},
        CheckCase{"the description's own name", kDescriptionName.c_str(),
                  {{"data/a.dat", "A"}, {"sub/update.ini", "x"}}, 1,
                  {{"UPDATE.INI:8: error:", "the member name UPDATE.INI belongs to the update "
                                            "description"}}},
        CheckCase{"names that differ only in case", kGap.c_str(),
                  {{"data/a.dat", "A"}, {"Data/A.dat", "B"}}, 1,
                  {{"UPDATE.INI:7: error:", "names 2 files whose names differ only in case"},
                   {"UPDATE.INI:8: error:", "UpdateFile02 is never read"}}},
        CheckCase{"UTF-16", "\xFF\xFE[\0S\0", {}, 1,
                  {{"UPDATE.INI: error:", "written in UTF-16"}}},
        // One Latin-1 byte in a UTF-8 file: that line, not every line of
        // the file read as Shift-JIS.
        CheckCase{"a stray byte in UTF-8",
                  "; r\xE9sum\xE9\n[SETUP]\nCompanyName=Co\nGameTitle=ゲーム\nGameClass=W\n"
                  "GameDir=D\n[UPDATE]\nRequiredDiskSpace=100\nUpdateFile00=u,表紙.bmp\n",
                  {{"表紙.bmp", "B"}}, 1,
                  {{"UPDATE.INI:1:4: error:", "not UTF-8, though the file's other lines are"}}}));

INSTANTIATE_TEST_SUITE_P(
    Warned, CheckCases,
    ::testing::Values(
        CheckCase{"every warning", kWarnings.c_str(),
                  {{"data/a.dat", kTenBytes}, {"data/b.dat", "B"}, {"data/c.dat", "C"},
                   {"extra.txt", "E"}, {".hidden", "H"}, {".git/config", "G"}},
                  0,
                  {{"UPDATE.INI:6: warning:", "unknown key GameTitel in [SETUP]; the updater "
                                              "never reads it (did you mean GameTitle?)"},
                   {"UPDATE.INI:7: warning:", "GameTitle again (first at line 3)"},
                   {"UPDATE.INI:8: warning:", "ModeTextUpdateOrInstall 'yes': no number"},
                   {"UPDATE.INI:9: warning:", "creates only the last"},
                   {"UPDATE.INI:11: warning:",
                    "RequiredDiskSpace 5 is smaller than the 21 bytes the update writes"},
                   {"UPDATE.INI:12: warning:", "OverwriteOnly applies to every line: 1 line(s)"},
                   {"UPDATE.INI:13: warning:", "the drive 'C:' is dropped"},
                   {"UPDATE.INI:14: warning:", "install mode 5 matches no installation"},
                   {"UPDATE.INI:14: warning:", "the leading backslash does not make the path absolute"},
                   {"UPDATE.INI:15: warning:", "the install mode of an \"e\" line is ignored"},
                   {"UPDATE.INI:16: warning:", "the text after the path is ignored"},
                   {"UPDATE.INI:16: warning:", "writes the same file as UpdateFile00 (line 13)"},
                   {"UPDATE.INI:17: warning:", "unknown section [Extra]"},
                   {"UPDATE.INI:19: warning:", "section [update] again (first at line 10)"},
                   {"UPDATE.INI:21: warning:", "'[' without ']'"},
                   {"data/c.dat: warning:", "no line installs this file"},
                   {"extra.txt: warning:", "no line installs this file"}}},
        CheckCase{"shared bytes, one member", kTwoContents.c_str(),
                  {{"data/a.dat", "A"}, {"other/A.DAT", "A"}}, 0, {}}));

// A file too large for a member, as a sparse file: one error at the line
// that names it, and no second message that nothing installs it.
TEST_F(ProjectCheck, FileOfFourGibibytesIsOneErrorAtItsLine) {
  WriteFile(project_ / "UPDATE.INI", kSetup + "[UPDATE]\nUpdateFile00=u,data\\big.bin\n");
  WriteFile(project_ / "data" / "big.bin", "");
  fs::resize_file(project_ / "data" / "big.bin", uint64_t(1) << 32);
  Result result = Check();
  EXPECT_EQ(result.Status, 1);
  ExpectMessages(result, {{"UPDATE.INI:7: error:", "is 4 GiB or larger"}});
}

TEST_F(ProjectCheck, WarningsAsErrorsAndQuiet) {
  WriteFile(project_ / "UPDATE.INI", kSetup + "[UPDATE]\nUpdateFile00=u,data\\a.dat\n");
  WriteFile(project_ / "data/a.dat", "A");
  WriteFile(project_ / "extra.txt", "E");

  Result plain = Check();
  EXPECT_EQ(plain.Status, 0);
  ExpectMessages(plain, {{"extra.txt: warning:", "no line installs this file"}});
  EXPECT_EQ(plain.Out, project_.string() + ": 2 members, 115 bytes; 0 errors, 1 warning\n");

  Result strict = Check({"--warnings-as-errors"});
  EXPECT_EQ(strict.Status, 1);
  ExpectMessages(strict, {{"extra.txt: error:", "it is not packed [--warnings-as-errors]"}});

  Result quiet = Check({"-q"});
  EXPECT_EQ(quiet.Status, 0);
  EXPECT_EQ(quiet.Err, "");
  EXPECT_EQ(quiet.Out, "");
}

// A link to a file stands for the file, under its own name in the project;
// a link to a folder is not followed, and one that leads nowhere is no
// file: each is one error at the link.
TEST_F(ProjectCheck, LinksInTheProject) {
  WriteFile(root_ / "elsewhere/readme.txt", "R");
  WriteFile(root_ / "elsewhere/maps/a.map", "M");
  WriteFile(project_ / "UPDATE.INI", kSetup + "[UPDATE]\nUpdateFile00=u,readme.txt\n");
  fs::create_symlink(root_ / "elsewhere/readme.txt", project_ / "readme.txt");
  Result linked = Check();
  EXPECT_EQ(linked.Status, 0) << linked.Err;
  ExpectMessages(linked, {});

  fs::create_directory_symlink(root_ / "elsewhere/maps", project_ / "maps");
  fs::create_symlink(root_ / "nowhere", project_ / "gone.txt");
  Result refused = Check();
  EXPECT_EQ(refused.Status, 1);
  ExpectMessages(refused, {{"gone.txt: error:", "a link that leads nowhere"},
                           {"maps: error:", "a link to a folder, which is not followed"}});
}

// A description with a fault on every line (or no text at all, a fault
// every few bytes): the first hundred messages are printed, the rest
// counted.
TEST_F(ProjectCheck, MessagesBeyondAHundredAreCountedNotPrinted) {
  std::string lines = kSetup + "[UPDATE]\n";
  for (int i = 0; i < 150; i++) lines += "Update" + std::to_string(i) + "=x\n";
  WriteFile(project_ / "UPDATE.INI", lines);
  Result result = Check();
  EXPECT_EQ(result.Status, 1);
  std::vector<std::string> messages = Messages(result);
  ASSERT_EQ(messages.size(), 101u) << result.Err;
  EXPECT_NE(messages[99].find("UPDATE.INI:"), std::string::npos) << messages[99];
  EXPECT_EQ(messages[100].rfind("patchmaker: ", 0), 0u) << messages[100];
  EXPECT_NE(messages[100].find(" more messages not shown (the first 100 are)"),
            std::string::npos)
      << messages[100];
  EXPECT_NE(result.Out.find("; 1 error, 150 warnings\n"), std::string::npos) << result.Out;
}

// A packed archive: its UPDATE.INI (read as code page 932, as the updater
// reads it) against its own members.
TEST_F(ProjectCheck, ArchiveDescriptionAgainstItsMembers) {
  auto member = [](const std::string& name, const std::string& bytes) {
    ArchiveWriterMember m;
    m.Name = name;
    m.Bytes.assign(bytes.begin(), bytes.end());
    m.FileTime = 1;
    return m;
  };
  const std::string cover = "\x95\x5C\x8E\x86.bmp";  // 表紙.bmp in code page 932
  std::vector<ArchiveWriterMember> members = {
      member("UPDATE.INI", kSetup + "[UPDATE]\r\nUpdateFile00=u,data\\" + cover +
                               "\r\nUpdateFile01=v,a.dat\r\n"),
      member(cover, "BM"), member("extra.dat", "x")};
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(WriteArchive(members, 3, &image, &error)) << error;
  fs::path archive = root_ / "patch.jq2";
  WriteFile(archive, std::string(image.begin(), image.end()));

  Result result = RunPatchmaker({"check", archive.string()}, root_);
  EXPECT_EQ(result.Status, 1);
  std::vector<std::string> lines = Lines(result.Err);
  std::string at = archive.string() + ":UPDATE.INI";
  ASSERT_EQ(lines.size(), 3u) << result.Err;
  EXPECT_EQ(lines[0], at + ": warning: no line installs the member 'extra.dat'");
  EXPECT_EQ(lines[1], at + ":8: warning: 'v' is no kind letter (d, u, o, e), so it is the "
                           "line's path and the rest of the line is ignored");
  EXPECT_EQ(lines[2].rfind(at + ":8: error: the archive holds no member 'v'", 0), 0u) << lines[2];

  // The same description in UTF-8 is what the updater would misread.
  members[0] = member("UPDATE.INI", kSetup + "[UPDATE]\nUpdateFile00=u,data\\表紙.bmp\n");
  ASSERT_TRUE(WriteArchive(members, 3, &image, &error)) << error;
  WriteFile(archive, std::string(image.begin(), image.end()));
  result = RunPatchmaker({"check", archive.string()}, root_);
  EXPECT_EQ(result.Status, 1);
  EXPECT_NE(result.Err.find(at + ": error: written in UTF-8"), std::string::npos) << result.Err;
}

TEST_F(ProjectCheck, UsageErrors) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"check"},
                                             {"check", "--bogus", "x"},
                                             {"check", "a", "b"}}) {
    Result result = RunPatchmaker(arguments, root_);
    EXPECT_EQ(result.Status, 2) << arguments.size();
    EXPECT_NE(result.Err.find("patchmaker check --help"), std::string::npos) << result.Err;
  }
  Result help = RunPatchmaker({"check", "--help"}, root_);
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("usage: patchmaker check"), std::string::npos);
  Result missing = RunPatchmaker({"check", (root_ / "nowhere").string()}, root_);
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("nowhere: error: no such folder"), std::string::npos) << missing.Err;
}

}  // namespace
