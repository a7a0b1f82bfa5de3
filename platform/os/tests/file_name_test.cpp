// Names from outside made into names this system writes as they read, on real files: every name
// that comes back is written into a folder of its own and listed there as exactly that name.

#include "platform/os/file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/tests/os_test_folder.h"

namespace platform::os {
namespace {

using testing::names_in;
using testing::read_file;
using testing::TestFolder;
using testing::write_file;

struct Case {
  std::string name;
  std::string posix;    // what POSIX makes of it
  std::string windows;  // and Windows
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Names every system holds.
      {"Report 2024.pdf", "Report 2024.pdf", "Report 2024.pdf"},
      {"caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.pdf", "caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.pdf",
       "caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.pdf"},
      {".hidden", ".hidden", ".hidden"},
      {"CON-.pdf", "CON-.pdf", "CON-.pdf"},
      // Not a device: a longer word, another digit, no digit.
      {"CONSOLE.pdf", "CONSOLE.pdf", "CONSOLE.pdf"},
      {"NULL.txt", "NULL.txt", "NULL.txt"},
      {"COM10.pdf", "COM10.pdf", "COM10.pdf"},
      {"LPT.pdf", "LPT.pdf", "LPT.pdf"},
      {"xCON.pdf", "xCON.pdf", "xCON.pdf"},
      {"report.CON", "report.CON", "report.CON"},
      // Separators and NUL: never part of a name.
      {"a/b.pdf", "a-b.pdf", "a-b.pdf"},
      {std::string("a\0b.pdf", 7), "a-b.pdf", "a-b.pdf"},
      // What only Windows forbids: ':' would write a hidden stream of a file "Case".
      {"Case: 12.pdf", "Case: 12.pdf", "Case- 12.pdf"},
      {"a<b>c\"d|e?f*g.pdf", "a<b>c\"d|e?f*g.pdf", "a-b-c-d-e-f-g.pdf"},
      {"a\\b.pdf", "a\\b.pdf", "a-b.pdf"},
      {"tab\there\x1F.pdf", "tab\there\x1F.pdf", "tab-here-.pdf"},
      // Windows drops dots and spaces at the end.
      {"report.", "report.", "report"},
      {"report.pdf . .", "report.pdf . .", "report.pdf"},
      {"...", "...", ""},
      {" ", " ", ""},
      // Devices, in any case, with any extension or none, spaces before the dot ignored.
      {"CON.pdf", "CON.pdf", "CON-.pdf"},
      {"con", "con", "con-"},
      {"Aux.txt", "Aux.txt", "Aux-.txt"},
      {"NUL.tar.gz", "NUL.tar.gz", "NUL-.tar.gz"},
      {"prn .txt", "prn .txt", "prn- .txt"},
      {"CON.", "CON.", "CON-"},
      {"com1.pdf", "com1.pdf", "com1-.pdf"},
      {"COM0", "COM0", "COM0-"},
      {"LPT9.PDF", "LPT9.PDF", "LPT9-.PDF"},
      {"COM\xC2\xB9.pdf", "COM\xC2\xB9.pdf", "COM\xC2\xB9-.pdf"},
      {"lpt\xC2\xB3", "lpt\xC2\xB3", "lpt\xC2\xB3-"},
  };
  return table;
}

const std::string& expected(const Case& c) {
#ifdef _WIN32
  return c.windows;
#else
  return c.posix;
#endif
}

TEST(SafeFileName, Table) {
  for (const Case& c : cases()) {
    const std::string safe = safe_file_name(c.name);
    EXPECT_EQ(safe, expected(c)) << "name: " << c.name;
    EXPECT_EQ(safe_file_name(safe), safe) << "a safe name stays: " << safe;
  }
}

// The name the system lists is the name we chose: no stream of another file, no device, no
// character dropped on the way.
TEST(SafeFileName, EachNameIsWrittenAsAVisibleFileOfThatName) {
  for (const Case& c : cases()) {
    const std::string safe = safe_file_name(c.name);
    if (safe.empty()) {
      EXPECT_EQ(expected(c), "") << "name: " << c.name;
      continue;
    }
    TestFolder folder;
    write_file(folder / safe, "report of " + safe);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{safe}) << "name: " << c.name;
    EXPECT_EQ(read_file(folder / safe), "report of " + safe) << "name: " << c.name;
  }
}

}  // namespace
}  // namespace platform::os
