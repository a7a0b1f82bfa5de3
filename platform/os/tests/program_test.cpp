// The running program as the system knows it: the path of the executable (a copy run from a
// folder with a name in several scripts reports exactly that folder) and how it was installed.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>

#include "platform/os/files.h"
#include "platform/os/program.h"
#include "platform/os/tests/os_test_folder.h"

namespace platform::os {
namespace {

using testing::as_path;
using testing::as_utf8;
using testing::join;
using testing::read_file;
using testing::TestFolder;

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
// returned.
std::string file_name(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

// Runs `program` and waits for it; its exit status.
int run(const std::string& program) {
#ifdef _WIN32
  // The quotes keep a path with spaces in one piece. The string is not const because
  // CreateProcessW may write into the command line it is given.
  std::wstring command = L"\"" + as_path(program).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return -1;
  WaitForSingleObject(process.hThread, INFINITE);
  // The exit code is final only once the process has ended; read earlier, it would be
  // STILL_ACTIVE.
  WaitForSingleObject(process.hProcess, INFINITE);
  // Stays 1, a failure, if the exit code can't be read.
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
#else
  // The quotes stop the shell from splitting the path at spaces; a path holding a single quote
  // would break them. The result is a wait status, not the bare exit code (exit 1 gives 256 on
  // Linux), so callers should compare it with 0 only.
  return std::system(("'" + program + "'").c_str());
#endif
}

TEST(Program, TheExecutablePathIsThisTestsOwnFile) {
  const std::string path = executable_path();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(as_path(path).is_absolute()) << path;
  EXPECT_TRUE(files::has_entry(path)) << path;
#ifdef _WIN32
  EXPECT_EQ(file_name(path), "os_tests.exe");
  EXPECT_FALSE(path.starts_with("\\\\?\\")) << path;
#else
  EXPECT_EQ(file_name(path), "os_tests");
#endif
}

// A copy in a folder whose name is not ASCII, nor of one script: the UTF-8 that comes out names
// the same folder, byte for byte.
TEST(Program, ACopyElsewhereReportsItsOwnPathInUtf8) {
  const std::string self = executable_path();
  // The probe is looked for beside this test's executable: cutting the file name off the path
  // leaves the folder with its separator.
  const std::string probe =
      self.substr(0, self.size() - file_name(self).size()) + TESSAMO_PROGRAM_PROBE;
  ASSERT_TRUE(files::has_entry(probe)) << probe;
  TestFolder folder;
  // The second name mixes spaces with UTF-8 sequences of two, three and four bytes; the last one
  // takes a surrogate pair in UTF-16.
  for (const std::string name :
       {"plain", "Befund \xC3\x9F \xE2\x80\x94 \xE8\x82\xBA \xF0\x9F\xAB\x81"}) {
    ASSERT_TRUE(files::make_folders(folder / name));
    const std::string copy = join(folder / name, TESSAMO_PROGRAM_PROBE);
    ASSERT_TRUE(files::copy_exclusively(probe, copy));
#ifndef _WIN32
    // The copy must be executable for run() to start it; perm_options::add leaves its other
    // permissions alone.
    std::filesystem::permissions(as_path(copy), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
#endif
    // The probe returns 0 only after writing and closing its report, so the file read next is
    // complete.
    ASSERT_EQ(run(copy), 0) << copy;
    const std::string reported = read_file(join(folder / name, "executable-path.txt"));
    EXPECT_EQ(as_path(reported), as_path(copy)) << reported;
    EXPECT_EQ(file_name(reported), TESSAMO_PROGRAM_PROBE);
    // The extra 1 drops the separator before the file name, since folder / name has none at its
    // end. Unlike the path comparison above, this one compares the text byte for byte.
    EXPECT_EQ(reported.substr(0, reported.size() - file_name(reported).size() - 1), folder / name);
  }
}

TEST(Program, ABuildTreeIsNoInstallation) {
  const std::string names[] = {"os_tests", "tessamo-os-tests-not-installed"};
  EXPECT_EQ(package_kind(names), std::nullopt);
  EXPECT_EQ(package_kind({}), std::nullopt);
}

#ifdef _WIN32
// What an installer writes into the user's list of installed programs; removed when it goes.
class InstalledEntry {
 public:
  // The process id keeps test runs going on at the same time apart. Within one process the key is
  // the same each time, so only one entry may exist at once.
  InstalledEntry(const std::wstring& name, const std::wstring& location, bool windows_installer) {
    key_ = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tessamo-os-test-" +
           std::to_wstring(GetCurrentProcessId());
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const auto text = [&](const wchar_t* value_name, const std::wstring& value) {
      // The size is in bytes and includes the closing null, as REG_SZ expects: "Tessamo Probe" has
      // 13 characters, so 14 * 2 = 28 bytes.
      RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };
    text(L"DisplayName", name);
    text(L"InstallLocation", location);
    if (windows_installer) {
      const DWORD one = 1;
      RegSetValueExW(key, L"WindowsInstaller", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                     sizeof one);
    }
    RegCloseKey(key);
  }
  ~InstalledEntry() { RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str()); }

 private:
  std::wstring key_;
};

TEST(Program, AnInstallerEntryForThisProgramsFolderNamesTheKind) {
  const std::wstring self = as_path(executable_path()).wstring();
  // Cut before the last backslash, so the folder has none at its end; the second case adds one to
  // show that both spellings match.
  const std::wstring folder = self.substr(0, self.find_last_of(L'\\'));
  const std::wstring parent = folder.substr(0, folder.find_last_of(L'\\'));
  struct Case {
    std::wstring name;
    std::wstring location;
    bool windows_installer;
    std::optional<std::string> kind;
  };
  // A location matches when it is the program's folder or the parent of it. The "-other" case
  // shares the folder's text as a prefix but names a sibling, so a bare prefix comparison would
  // wrongly accept it.
  const Case cases[] = {
      {L"Tessamo Probe", folder, false, "nsis"},
      {L"Tessamo Probe", folder + L"\\", true, "msi"},
      {L"TESSAMO probe", parent, false, "nsis"},  // names compare without case
      {L"Another Program", folder, false, std::nullopt},
      {L"Tessamo Probe", folder + L"-other", false, std::nullopt},
      {L"Tessamo Probe", L"", false, std::nullopt},
  };
  const std::string names[] = {"tessamo probe"};
  for (const Case& c : cases) {
    // Lives for one round only: its destructor deletes the key before the next case writes the
    // same one.
    InstalledEntry entry(c.name, c.location, c.windows_installer);
    EXPECT_EQ(package_kind(names), c.kind) << as_utf8(c.name) << " in " << as_utf8(c.location);
  }
  // With the last entry gone the same names find nothing, so the kinds above came from the
  // entries.
  EXPECT_EQ(package_kind(names), std::nullopt);
}
#endif

}  // namespace
}  // namespace platform::os
