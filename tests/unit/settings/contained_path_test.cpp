// Outside paths normalised as Windows resolves them: what stays inside its
// folder and in which form, and every way out that is refused.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "settings/contained_path.h"

namespace {

struct NormalCase {
  const char* relative;
  const char* normal;  // null: refused
};

const NormalCase kNormalCases[] = {
    {"a.dat", "a.dat"},
    {"data\\a.dat", "data\\a.dat"},
    // What the parser leaves of "u,C:\x\a.dat": a drive is no way out.
    {"\\x\\a.dat", "x\\a.dat"},
    {"data//a.dat", "data\\a.dat"},
    {"data/./a.dat", "data\\a.dat"},
    {".\\data\\\\a.dat\\", "data\\a.dat"},
    {"data\\..\\a.dat", "a.dat"},
    {"a\\b\\..\\..\\c", "c"},
    {"", ""},
    {".", ""},
    {"data\\..", ""},
    {"...x", "...x"},
    {" a", " a"},
    {"CONFIG.SYS", "CONFIG.SYS"},
    {"COM10", "COM10"},
    {"NULL.dat", "NULL.dat"},
    // 0x95 0x5C is one character; its second byte is no separator, so
    // ".." takes back the whole component and never half of it.
    {"\x95\x5C\\..\\a", "a"},
    {"a\\\x95\x5C\\..", "a"},
    {"\x95\x5C..a", "\x95\x5C..a"},
    // A second byte 0x7C is no '|'.
    {"\x83\x7C.dat", "\x83\x7C.dat"},

    // Climbing out.
    {"..", nullptr},
    {"..\\a.dat", nullptr},
    {"../a.dat", nullptr},
    {"a\\..\\..\\b", nullptr},
    {"data\\..\\..\\x.txt", nullptr},
    {"\\..\\x", nullptr},
    // Device, server and object-manager forms.
    {"\\\\.\\C:\\windows\\x.dll", nullptr},
    {"\\\\?\\C:\\x", nullptr},
    {"\\\\server\\share\\x", nullptr},
    {"//server/share/x", nullptr},
    {"\\/server\\x", nullptr},
    {"\\??\\C:\\x", nullptr},
    // Drives, streams and characters no name may hold.
    {"C:x", nullptr},
    {"C:\\x", nullptr},
    {"a.dat:evil", nullptr},
    {"a.dat::$DATA", nullptr},
    {"a*.dat", nullptr},
    {"a?.dat", nullptr},
    {"a\"b", nullptr},
    {"a<b", nullptr},
    {"a>b", nullptr},
    {"a|b", nullptr},
    {"a\tb", nullptr},
    // Names Windows would strip to another one.
    {"a.dat.", nullptr},
    {"a.dat ", nullptr},
    {"data.\\a", nullptr},
    {"...", nullptr},
    {"... \\x", nullptr},
    // Devices, in any folder, with any extension, in any case.
    {"NUL", nullptr},
    {"nul.txt", nullptr},
    {"data\\con", nullptr},
    {"Aux.dat", nullptr},
    {"PRN", nullptr},
    {"COM1", nullptr},
    {"lpt9.log", nullptr},
    {"COM0", nullptr},
    {"CONIN$", nullptr},
    {"conout$.x", nullptr},
    {"CLOCK$", nullptr},
    {"NUL .txt", nullptr},
    // A lead byte without a byte that can end its character.
    {"a\x95", nullptr},
    {"a\x95/..\\..\\x", nullptr},
    {"\x95\x2F..", nullptr},
};

TEST(ContainedPath, NormalisesWhatStaysInsideAndRefusesTheRest) {
  for (const NormalCase& c : kNormalCases) {
    SCOPED_TRACE(std::string("relative '") + c.relative + "'");
    char out[64];
    memset(out, 'Z', sizeof out);
    int result = NormaliseContainedPath(c.relative, out, sizeof out);
    if (c.normal == nullptr) {
      EXPECT_EQ(result, 0);
    } else {
      ASSERT_EQ(result, 1);
      EXPECT_EQ(std::string(out), c.normal);
    }
  }
}

TEST(ContainedPath, NormalFormMustFitItsBuffer) {
  char out[6];
  EXPECT_EQ(NormaliseContainedPath("a\\bcd", out, sizeof out), 1);
  EXPECT_STREQ(out, "a\\bcd");
  EXPECT_EQ(NormaliseContainedPath("a\\bcde", out, sizeof out), 0);
}

struct JoinCase {
  const char* base;
  const char* relative;
  const char* joined;  // null: refused, base unchanged
};

const JoinCase kJoinCases[] = {
    {"D:\\Game", "data\\a.dat", "D:\\Game\\data\\a.dat"},
    {"D:\\Game\\", "\\x\\a.dat", "D:\\Game\\x\\a.dat"},
    // An empty DataFolder adds the separating backslash only.
    {"D:\\Game", "", "D:\\Game\\"},
    {"D:\\Game", "save\\..\\..\\x", nullptr},
    {"D:\\Game", "\\\\.\\C:\\windows\\x.dll", nullptr},
    {"D:\\Game", "123456789012345678901234567890", nullptr},  // does not fit
};

TEST(ContainedPath, JoinsTheNormalFormOrLeavesTheBase) {
  for (const JoinCase& c : kJoinCases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
    char buffer[32];
    memset(buffer, 'Z', sizeof buffer);
    strcpy(buffer, c.base);
    int result = JoinContainedPath(buffer, sizeof buffer, c.relative);
    if (c.joined == nullptr) {
      EXPECT_EQ(result, 0);
      EXPECT_STREQ(buffer, c.base);
    } else {
      ASSERT_EQ(result, 1);
      EXPECT_STREQ(buffer, c.joined);
      EXPECT_EQ(buffer[strlen(c.joined) + 1], 0);  // the shell's second NUL
    }
  }
}

TEST(ContainedPath, BaseFoldersAreDrivePaths) {
  const char* const good[] = {"C:", "C:\\", "d:\\Game", "Z:/Games/x",
                              "D:\\\x95\x5C"};
  const char* const bad[] = {"",       "\\Game",          "Game",
                             "C:Game", "\\\\.\\C:\\x",    "\\\\?\\C:\\x",
                             "\\\\server\\share", "1:\\x", "C:\\a:b",
                             "C:\\a*", "D:\\\x95"};
  for (const char* folder : good) EXPECT_EQ(IsDriveFolder(folder), 1) << folder;
  for (const char* folder : bad) EXPECT_EQ(IsDriveFolder(folder), 0) << folder;
}

}  // namespace
