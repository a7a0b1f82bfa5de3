// The launcher against real associations: a URL scheme and a file type of the test's own,
// registered in HKEY_CLASSES_ROOT (Wine's shell reads no per-user classes) with a program that
// writes down what it was given.

#include "platform/windows/shell_launcher.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/text.h"

namespace platform::windows {
namespace {

using namespace std::chrono_literals;

// Creates the key with any missing parents and writes one string; a null name sets the key's
// default value. A failed ASSERT leaves only this helper, so the caller goes on with the failure
// recorded.
void set_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: a text of 3 characters takes (3 + 1) * 2 =
  // 8.
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

std::wstring beside_this_program(const wchar_t* name) {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path = buffer;
  // Keeps everything up to and including the last backslash. With none found, npos + 1 wraps to 0
  // and the bare name is left.
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// GetTempPathW ends its answer with a backslash, so the name is appended directly.
std::wstring temp_path(const std::wstring& name) {
  wchar_t buffer[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, buffer);
  return std::wstring(buffer) + name;
}

// Registers the scheme and the file type once for the suite, both with the same recorder command.
// The tests then start the launcher and read back the record file, which they share, so they must
// run one after another within a process. The process number in each name keeps simultaneous runs
// apart.
class Launching : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    scheme_ = new std::wstring(L"x-launch-test-" + pid);
    extension_ = new std::wstring(L".launchtest" + pid);
    record_ = new std::wstring(temp_path(L"launch-record-" + pid + L".txt"));
    // The recorder takes its first argument as the record file and writes down the rest. The
    // quotes around %1 keep a target with spaces in one argument, hence on one line of the record.
    const std::wstring command =
        L"\"" + beside_this_program(L"launch-recorder.exe") + L"\" \"" + *record_ + L"\" \"%1\"";
    set_value(*scheme_, nullptr, L"URL:launcher test");
    // The presence of this value is what marks the key as a URL scheme for the shell.
    set_value(*scheme_, L"URL Protocol", L"");
    set_value(*scheme_ + L"\\shell\\open\\command", nullptr, command);
    // The extension names a document class, and the command stands under that class rather than
    // under the extension.
    set_value(*extension_, nullptr, L"LaunchTest.Document" + pid);
    set_value(L"LaunchTest.Document" + pid + L"\\shell\\open\\command", nullptr, command);
  }
  static void TearDownTestSuite() {
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    for (const std::wstring& key : {*scheme_, *extension_, L"LaunchTest.Document" + pid})
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    DeleteFileW(record_->c_str());
  }
  // The recorder appends, so lines left by an earlier launch would otherwise be read as part of
  // the next one.
  void SetUp() override { DeleteFileW(record_->c_str()); }

  // What the recorder was given, once it has written it down.
  static std::optional<std::vector<std::string>> recorded() {
    // The launched program runs on its own after the launcher has answered, so its record has to
    // be waited for.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream file(std::filesystem::path(*record_), std::ios::binary);
      std::stringstream text;
      text << file.rdbuf();
      std::vector<std::string> lines;
      std::string line;
      while (std::getline(text, line))
        lines.push_back(line);
      // Without the closing "." the file is absent or still being written, and the next round
      // reads it afresh. The marker is removed, so callers see only the arguments.
      if (!lines.empty() && lines.back() == ".") {
        lines.pop_back();
        return lines;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  // The callback writes to a local variable, which works only because the launcher answers before
  // it returns; the EXPECT checks that promise for each address.
  static Status open_address(const std::string& address) {
    std::optional<Status> answer;
    ShellLauncher().open_address(address, [&](Status s) { answer = std::move(s); });
    EXPECT_TRUE(answer.has_value()) << "no answer before open_address returned";
    return answer ? *answer : make_error("no answer");
  }

  static std::string scheme() { return narrow(*scheme_); }

  static std::wstring* scheme_;
  static std::wstring* extension_;
  static std::wstring* record_;
};
std::wstring* Launching::scheme_ = nullptr;
std::wstring* Launching::extension_ = nullptr;
std::wstring* Launching::record_ = nullptr;

TEST_F(Launching, HandsTheSerializedAddressOverAsItIs) {
  const std::vector<std::string> addresses = {
      scheme() + "://reports.example/case/42?view=full&q=a%20b#part-2",
      scheme() + ":opaque-path/with%22quote",
      scheme() + "://xn--fa-hia.example/%E5%A0%B1%E5%91%8A?x=%26",
  };
  for (const std::string& address : addresses) {
    // Clears the record between addresses, since the framework calls SetUp only once per test.
    SetUp();
    const Status answer = open_address(address);
    ASSERT_TRUE(answer.ok()) << address << ": " << answer.error().message;
    const auto lines = recorded();
    ASSERT_TRUE(lines.has_value()) << "the handler never ran for " << address;
    // Comparing the whole list also shows that nothing was split or added. The escapes must arrive
    // undecoded: %22 turned into a real quote would end the quoting around %1 early.
    EXPECT_EQ(*lines, std::vector<std::string>{address});
  }
}

TEST_F(Launching, RefusesWhatIsNotAnAddress) {
  // A drive letter reads as a one-letter scheme, a bare name would be looked up as a program, and
  // a file: address may name one.
  for (const std::string& address :
       {std::string("c:\\windows\\system32\\notepad.exe"), std::string("notepad"), std::string(""),
        std::string("C:/Windows/notepad.exe"), std::string("file:///C:/windows/notepad.exe")}) {
    const Status answer = open_address(address);
    ASSERT_FALSE(answer.ok()) << address;
    // This wording comes from the launcher's own check, ahead of ShellExecuteExW, so it shows that
    // the shell was never asked.
    EXPECT_NE(answer.error().message.find("not an address"), std::string::npos)
        << answer.error().message;
  }
}

// The scheme is well formed and longer than one letter, so it passes the launcher's check and the
// error has to come from the shell.
TEST_F(Launching, ReportsAnAddressNothingHandles) {
  const Status answer =
      open_address("x-nothing-handles-" + std::to_string(GetCurrentProcessId()) + "://example/");
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().message.find("os error"), std::string::npos) << answer.error().message;
}

TEST_F(Launching, OpensAFileWithItsAssociatedProgram) {
  const std::wstring file = temp_path(L"Befund f\u00FCr M\u00FCller" + *extension_);
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // Opened with no sharing, so the handle must be closed before another program can open the file.
  CloseHandle(handle);

  std::optional<Status> answer;
  ShellLauncher().open_file(narrow(file), [&](Status s) { answer = std::move(s); });
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error().message;
  const auto lines = recorded();
  ASSERT_TRUE(lines.has_value()) << "the program of the file type never ran";
  // The name contains spaces, so more than one line here would mean that it was broken into
  // several arguments.
  ASSERT_EQ(lines->size(), 1u);
  // The shell may hand over the long or the short form of the same file.
  wchar_t long_form[MAX_PATH] = {};
  GetLongPathNameW(widen(lines->front()).c_str(), long_form, MAX_PATH);
  EXPECT_EQ(narrow(long_form), narrow(file));
  DeleteFileW(file.c_str());
}

TEST_F(Launching, RefusesRelativePaths) {
  for (const std::string& path :
       {std::string("report.pdf"), std::string("..\\report.pdf"), std::string("")}) {
    // Both methods have the same signature and the same rule for paths, so one loop drives them
    // through a member pointer.
    for (auto step : {&ShellLauncher::open_file, &ShellLauncher::reveal_file}) {
      std::optional<Status> answer;
      ShellLauncher launcher;
      (launcher.*step)(path, [&](Status s) { answer = std::move(s); });
      ASSERT_TRUE(answer.has_value());
      ASSERT_FALSE(answer->ok()) << path;
      EXPECT_NE(answer->error().message.find("not an absolute path"), std::string::npos);
    }
  }
}

// The file is never created, so SHParseDisplayName has no item to return and its error is the
// answer, before any folder is opened.
TEST_F(Launching, RevealsOnlyAFileThatExists) {
  const std::wstring file =
      temp_path(L"reveal-" + std::to_wstring(GetCurrentProcessId()) + L".txt");
  std::optional<Status> answer;
  ShellLauncher().reveal_file(narrow(file), [&](Status s) { answer = std::move(s); });
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok());
}

}  // namespace
}  // namespace platform::windows
