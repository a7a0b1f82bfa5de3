// The file steps that must never replace what is there, on real files of the running system:
// each way of putting a file under a new name refuses a taken name and leaves both files as they
// were; names outside ASCII arrive as the same name; private folders are the user's alone.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <aclapi.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>

#include "platform/os/files.h"
#include "platform/os/tests/os_test_folder.h"

namespace platform::os::files {
namespace {

using testing::as_path;
using testing::join;
using testing::names_in;
using testing::read_file;
using testing::TestFolder;
using testing::write_file;

// The three ways to put `from` under the name `to`, and whether `from` is gone afterwards.
struct Publisher {
  const char* name;
  std::function<Outcome(const std::string&, const std::string&)> publish;
  bool moves;
};
const Publisher kPublishers[] = {
    {"link", link_exclusively, true},
    {"rename", rename_exclusively, true},
    {"copy", copy_exclusively, false},
};

// What may hold a name already.
enum class Occupant { file, folder, dangling_link };

void occupy(const std::string& path, Occupant occupant) {
  switch (occupant) {
    case Occupant::file:
      write_file(path, "older report");
      break;
    case Occupant::folder:
      ASSERT_TRUE(make_folders(path));
      break;
    case Occupant::dangling_link:
#ifdef _WIN32
      FAIL() << "no symbolic links without a privilege on Windows";
#else
      ASSERT_EQ(::symlink((path + ".nowhere").c_str(), path.c_str()), 0);
#endif
      break;
  }
}

std::vector<Occupant> occupants() {
#ifdef _WIN32
  return {Occupant::file, Occupant::folder};
#else
  return {Occupant::file, Occupant::folder, Occupant::dangling_link};
#endif
}

TEST(Files, EveryWayOfPublishingTakesAFreeName) {
  for (const Publisher& way : kPublishers) {
    TestFolder folder;
    const std::string from = folder / "staged.pdf", to = folder / "Report.pdf";
    write_file(from, "new report");
    ASSERT_FALSE(has_entry(to));
    Outcome done = way.publish(from, to);
    ASSERT_TRUE(done) << way.name << ": " << done.detail;
    EXPECT_EQ(read_file(to), "new report") << way.name;
    EXPECT_EQ(has_entry(from), !way.moves) << way.name;
  }
}

// Whatever has the name stays as it was, and so does the file that was to go there.
TEST(Files, NoWayOfPublishingReplacesAnything) {
  for (const Publisher& way : kPublishers) {
    for (Occupant occupant : occupants()) {
      TestFolder folder;
      const std::string from = folder / "staged.pdf", to = folder / "Report.pdf";
      write_file(from, "new report");
      occupy(to, occupant);
      const auto before = names_in(folder.path());
      Outcome refused = way.publish(from, to);
      EXPECT_EQ(refused.problem, Problem::taken)
          << way.name << " onto occupant " << static_cast<int>(occupant) << ": " << refused.detail;
      EXPECT_FALSE(refused.detail.empty());
      EXPECT_EQ(read_file(from), "new report") << way.name;
      if (occupant == Occupant::file) {
        EXPECT_EQ(read_file(to), "older report") << way.name;
      }
      EXPECT_EQ(names_in(folder.path()), before) << way.name;
    }
  }
}

// Each name arrives on the disk as the same name, and is found again by it.
TEST(Files, NamesOutsideAsciiArriveAsTheSameName) {
  const std::vector<std::string> names = {
      "Befund M\xC3\xBCller.pdf",  // Latin-1 range
      "Stra\xC3\x9F"
      "e \xE2\x80\x94 Lunge.pdf",                               // ß and an em dash
      "\xE8\x82\xBA\xE7\x99\x8C \xE6\x8A\xA5\xE5\x91\x8A.pdf",  // CJK
      "\xD0\x9B\xD1\x91\xD0\xB3\xD0\xBA\xD0\xB8\xD0\xB5.pdf",   // Cyrillic
      "\xF0\x9F\xAB\x81 lungs.pdf",  // beyond the BMP: a surrogate pair in UTF-16
  };
  for (const Publisher& way : kPublishers) {
    TestFolder folder;
    for (const std::string& name : names) {
      const std::string from = folder / "staged";
      write_file(from, name);
      const std::string to = folder / name;
      ASSERT_TRUE(way.publish(from, to)) << way.name << " " << name;
      EXPECT_TRUE(has_entry(to)) << name;
      EXPECT_EQ(read_file(to), name);
      EXPECT_EQ(way.publish(from, to).problem, way.moves ? Problem::missing : Problem::taken)
          << way.name << " " << name;
      remove_file(from);
    }
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder.path()), expected) << way.name;
  }
}

#ifdef _WIN32
// Bytes that are not UTF-8 name no file: they are refused, never turned into another name.
TEST(Files, ANameThatIsNotUtf8IsRefused) {
  TestFolder folder;
  const std::string from = folder / "staged";
  write_file(from, "x");
  const std::string bad = folder / "a" + std::string("\xFF\xFE.pdf");
  for (const Publisher& way : kPublishers) {
    Outcome refused = way.publish(from, bad);
    EXPECT_EQ(refused.problem, Problem::other) << way.name;
    EXPECT_FALSE(refused.detail.empty());
  }
  EXPECT_FALSE(has_entry(bad));
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"staged"});
}
#endif

// Past the classic 260 characters of a Windows path; nothing special elsewhere.
TEST(Files, LongPathsWorkLikeShortOnes) {
  TestFolder folder;
  std::string deep = folder.path();
  for (int i = 0; i < 6; ++i)
    deep = join(deep, std::string(60, static_cast<char>('a' + i)));
  ASSERT_GT(deep.size(), 300u);
  ASSERT_TRUE(make_folders(deep));
  const std::string from = folder / "staged", to = join(deep, "Report.pdf");
  write_file(from, "deep");
  Outcome copied = copy_exclusively(from, to);
  ASSERT_TRUE(copied) << copied.detail;
  EXPECT_TRUE(has_entry(to));
  EXPECT_EQ(copy_exclusively(from, to).problem, Problem::taken);
  const std::string linked = join(deep, "Linked.pdf");
  ASSERT_TRUE(link_exclusively(to, linked));
  EXPECT_FALSE(has_entry(to));
  ASSERT_TRUE(rename_exclusively(linked, to));
  EXPECT_FALSE(has_entry(linked));
  ASSERT_TRUE(copy_replacing(from, to, ".saving-"));
  ASSERT_TRUE(copy_exclusively(to, folder / "back"));
  EXPECT_EQ(read_file(folder / "back"), "deep");
}

TEST(Files, MakeFoldersMakesEveryMissingFolderAndRefusesAFileInTheWay) {
  TestFolder folder;
  const std::string nested = join(join(join(folder.path(), "one"), "two"), "three");
  ASSERT_TRUE(make_folders(nested));
  EXPECT_TRUE(std::filesystem::is_directory(as_path(nested)));
  EXPECT_TRUE(make_folders(nested));  // there already

  write_file(folder / "file", "x");
  EXPECT_EQ(make_folders(folder / "file").problem, Problem::missing);
  EXPECT_EQ(make_folders(join(folder / "file", "below")).problem, Problem::missing);
  EXPECT_EQ(read_file(folder / "file"), "x");
}

TEST(Files, AHiddenCopyIsWholeAndCopyReplacingLeavesNoneBehind) {
  TestFolder folder;
  const std::string from = folder / "staged";
  write_file(from, std::string(200000, 'r'));
  HiddenCopy copy = copy_to_hidden(from, folder.path(), ".saving-");
  ASSERT_TRUE(copy.outcome) << copy.outcome.detail;
  const std::string name = copy.path.substr(copy.path.find_last_of("/\\") + 1);
  EXPECT_TRUE(name.starts_with(".saving-")) << name;
  EXPECT_GT(name.size(), std::string(".saving-").size());
  EXPECT_EQ(read_file(copy.path), read_file(from));
  EXPECT_NE(copy_to_hidden(from, folder.path(), ".saving-").path, copy.path);
  remove_file(copy.path);

  write_file(folder / "Chosen.pdf", "older");
  ASSERT_TRUE(copy_replacing(from, folder / "Chosen.pdf", ".saving-"));
  EXPECT_EQ(read_file(folder / "Chosen.pdf"), read_file(from));
  std::vector<std::string> names = names_in(folder.path());
  std::erase_if(names, [](const std::string& n) { return !n.starts_with(".saving-"); });
  EXPECT_EQ(names.size(), 1u);  // the copy removed above, and the one made before it
  EXPECT_EQ(copy_replacing(from, join(folder / "missing", "x.pdf"), ".saving-").problem,
            Problem::missing);
}

// Only the user who made it can enter; it goes with everything in it.
TEST(Files, APrivateFolderIsTheUsersAloneAndGoesWithItsFiles) {
  TestFolder parent;
  auto first = make_private_folder(parent.path(), "report-");
  auto second = make_private_folder(parent.path(), "report-");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(as_path(*first).filename().string().starts_with("report-"));
  EXPECT_EQ(as_path(*first).parent_path(), as_path(parent.path()));
#ifdef _WIN32
  // A list that lets this user in and nobody else: nothing inherited from the folder above.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(
      GetNamedSecurityInfoW(as_path(*first).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &dacl, nullptr, &descriptor),
      ERROR_SUCCESS);
  ASSERT_NE(dacl, nullptr);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  unsigned char user[256];
  DWORD size = sizeof user;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, size, &size));
  CloseHandle(token);
  unsigned char system[SECURITY_MAX_SID_SIZE];
  size = sizeof system;
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size));
  bool user_allowed = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    const bool is_user =
        EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
    // The system's own account may be named too (Wine adds it), nobody else.
    EXPECT_TRUE(is_user || EqualSid(&allowed->SidStart, system)) << "entry " << i;
    user_allowed = user_allowed || is_user;
  }
  EXPECT_TRUE(user_allowed);
  LocalFree(descriptor);
#else
  struct stat st;
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
  write_file(join(*first, "Report.pdf"), "partial");
  write_file(join(*first, "Report.pdf.part"), "partial");
  remove_private_folder(*first);
  EXPECT_FALSE(has_entry(*first));
  EXPECT_TRUE(has_entry(*second));
  EXPECT_EQ(make_private_folder(join(parent.path(), "missing"), "report-"), std::nullopt);
}

}  // namespace
}  // namespace platform::os::files
