// tessamo.exe as a user's start runs it, under the system (Wine in CI): what it prints for
// --version and --help, how it refuses an option it does not know, and the icon it carries.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "platform/windows/app_icon.h"

namespace {

// What one run left behind. If the program could not be started, the status stays 0 and both texts
// stay empty; the failed expectation in run() tells that apart from a quiet success.
struct Finished {
  DWORD status = 0;
  std::string out;
  std::string err;
};

// Text as the C run-time writes it to a pipe on Windows: each line ends in "\r\n".
std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

// Cuts the path twice: from C:\b\tests\t.exe to C:\b\tests, then to C:\b\, where the + 1 keeps the
// backslash for the program's name.
std::wstring program_path() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path = buffer;
  // This test is in tests\ of the build tree, the program at its top.
  path = path.substr(0, path.find_last_of(L'\\'));
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"tessamo.exe";
}

std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[512];
  DWORD got = 0;
  // ReadFile fails once the last write end is closed and the pipe is empty, which is the normal
  // way out of this loop.
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text;
}

Finished run(const std::wstring& arguments) {
  // TRUE makes the pipe handles inheritable; without it the program could not use the write ends.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  EXPECT_TRUE(CreatePipe(&out_read, &out_write, &inherit, 0));
  EXPECT_TRUE(CreatePipe(&err_read, &err_write, &inherit, 0));
  // The read ends belong to the test alone, so they are taken out of what the program inherits.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  // The quotes keep a path with spaces in one piece. CreateProcessW may write into the command
  // line, so it gets a string of its own that can be changed.
  std::wstring command = L"\"" + program_path() + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  Finished result;
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  EXPECT_TRUE(started) << "os error " << GetLastError();
  // The test's copies of the write ends have to go before any reading: while one is open,
  // read_all() would wait for an end that never comes.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (started) {
    // Both pipes are drained at the same time. Read one after the other, a program that fills the
    // second pipe's buffer would block while the test still waits on the first.
    std::thread err_reader([&] { result.err = read_all(err_read); });
    result.out = read_all(out_read);
    err_reader.join();
    // Both pipes have ended by now, so this waits only for the exit itself, a minute at most.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &result.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(out_read);
  CloseHandle(err_read);
  return result;
}

TEST(TessamoProgram, PrintsItsVersion) {
  const Finished version = run(L"--version");
  EXPECT_EQ(version.status, 0u);
  EXPECT_EQ(version.out, crlf("tessamo 0.1.0\n"));
  EXPECT_EQ(version.err, "");
}

TEST(TessamoProgram, PrintsItsHelpAndRefusesWhatItDoesNotKnow) {
  const Finished help = run(L"--help");
  EXPECT_EQ(help.status, 0u);
  // Searching backwards from position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(help.out.rfind(crlf("Usage: tessamo [OPTION]\n"), 0), 0u) << help.out;
  for (const char* option : {"--help", "--version", "--quick"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(help.err, "");

  const Finished unknown = run(L"--bogus");
  EXPECT_EQ(unknown.status, 2u);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, crlf("tessamo: unknown option: --bogus\nTry 'tessamo --help'.\n"));
}

TEST(TessamoProgram, ItsWindowIconIsGroup32512AtTheLargeIconSize) {
  // Mapped as data, for its resources only: none of the program's code runs.
  HMODULE module = LoadLibraryExW(program_path().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << "os error " << GetLastError();
  auto icon = platform::windows::load_application_icon(module);
  ASSERT_TRUE(icon) << icon.error().message;
  ICONINFO info{};
  // GetIconInfo makes new bitmaps for the caller, which is why both are deleted below.
  ASSERT_TRUE(GetIconInfo(icon->get(), &info));
  BITMAP bitmap{};
  ASSERT_NE(info.hbmColor, nullptr);
  ASSERT_EQ(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap), static_cast<int>(sizeof bitmap));
  const SIZE size = platform::windows::large_icon_size();
  EXPECT_EQ(bitmap.bmWidth, size.cx);
  EXPECT_EQ(bitmap.bmHeight, size.cy);
  EXPECT_EQ(bitmap.bmBitsPixel, 32);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // The icon is released before the module it was loaded from.
  icon->reset();
  FreeLibrary(module);
}

}  // namespace
