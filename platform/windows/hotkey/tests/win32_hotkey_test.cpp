// System hot keys with real key input: a window of the test's own has the focus (Wine takes keys
// from the X display only while one of its windows has it, so a hot key cannot be tested while
// another X client is focused), and keys go in through SendInput, the system's own input path,
// or from the X server itself (xdotool).

#include "platform/windows/hotkey/win32_hotkey_service.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/text.h"

namespace platform::hotkey {
namespace {

using namespace std::chrono_literals;

struct Notice {
  Shortcut shortcut;
  ShortcutEvent event;
  DWORD thread = 0;
};

Shortcut parse(const char* text) {
  auto shortcut = Shortcut::parse(text);
  EXPECT_TRUE(shortcut.ok()) << text;
  return *shortcut;
}

// Runs the thread's messages until `done` holds or the deadline passes.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

void send_key(WORD key, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

// Presses the keys in order and lets them go in reverse; `repeats` more key-downs of the last
// key, as a held key's auto-repeat sends them.
void chord(const std::vector<WORD>& keys, int repeats = 0) {
  for (WORD key : keys)
    send_key(key, true);
  for (int i = 0; i < repeats; ++i)
    send_key(keys.back(), true);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key)
    send_key(*key, false);
}

LRESULT CALLBACK plain_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

class HotKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &plain_window;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"hotkey-test-focus";
    RegisterClassExW(&window_class);
    focus_ =
        CreateWindowExW(0, L"hotkey-test-focus", L"focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                        300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(focus_, nullptr) << windows::last_error_text();
    SetForegroundWindow(focus_);
    SetFocus(focus_);
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == focus_; }))
        << "the test's window never got the focus: is there an X display?";

    auto opened =
        Win32HotkeyService::open([this](const Shortcut& shortcut, const ShortcutEvent& event) {
          notices_.push_back({shortcut, event, GetCurrentThreadId()});
          if (on_notice_)
            on_notice_(shortcut, event);
        });
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    service_ = std::move(*opened);
  }
  void TearDown() override {
    service_.reset();
    if (focus_ != nullptr)
      DestroyWindow(focus_);
  }

  void must_register(const Shortcut& shortcut) {
    const Status registered = service_->register_shortcut(shortcut);
    ASSERT_TRUE(registered.ok()) << registered.error().message;
  }

  std::vector<Notice> notices_for(const Shortcut& shortcut) const {
    std::vector<Notice> found;
    for (const Notice& notice : notices_) {
      if (notice.shortcut == shortcut)
        found.push_back(notice);
    }
    return found;
  }

  // A second shortcut, pressed after the keys under test: once its press is in, every message
  // those keys caused has been handled, so "nothing came" is known without waiting a fixed time.
  void press_sentinel_and_wait() {
    const Shortcut sentinel = parse("Control+F9");
    if (!service_->is_registered(sentinel))
      must_register(sentinel);
    const size_t before = notices_for(sentinel).size();
    chord({VK_CONTROL, VK_F9});
    ASSERT_TRUE(pump_until([&] { return notices_for(sentinel).size() >= before + 2; }))
        << "the sentinel shortcut never came";
  }

  HWND focus_ = nullptr;
  std::unique_ptr<Win32HotkeyService> service_;
  std::vector<Notice> notices_;
  std::function<void(const Shortcut&, const ShortcutEvent&)> on_notice_;
};

TEST_F(HotKeys, RegisterAndUnregisterAsked) {
  for (const char* text : {"Control+Shift+Space", "Alt+F5", "Control+Alt+KeyK",
                           "Shift+Super+Digit1", "Control+Slash", "Control+Shift+ArrowUp"}) {
    const Shortcut shortcut = parse(text);
    must_register(shortcut);
    EXPECT_TRUE(service_->is_registered(shortcut)) << text;
    const Status again = service_->register_shortcut(shortcut);
    ASSERT_FALSE(again.ok()) << text;
    EXPECT_EQ(again.error().message, shortcut.to_string() + " is already registered");
  }
  for (const char* text : {"Control+Shift+Space", "Alt+F5"}) {
    const Shortcut shortcut = parse(text);
    ASSERT_TRUE(service_->unregister(shortcut).ok()) << text;
    EXPECT_FALSE(service_->is_registered(shortcut));
    const Status again = service_->unregister(shortcut);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, shortcut.to_string() + " is not registered");
  }
  ASSERT_TRUE(service_->unregister_all().ok());
  EXPECT_FALSE(service_->is_registered(parse("Control+Alt+KeyK")));
  // Everything was given back to the system: another service can take it now.
  auto other = Win32HotkeyService::open([](const Shortcut&, const ShortcutEvent&) {});
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE((*other)->register_shortcut(parse("Control+Alt+KeyK")).ok());
}

TEST_F(HotKeys, PressComesOnceOnTheMainThreadAndReleaseAfterIt) {
  const Shortcut shortcut = parse("Control+Shift+Space");
  must_register(shortcut);
  // Space held: three more key-downs, as auto-repeat sends them.
  chord({VK_CONTROL, VK_SHIFT, VK_SPACE}, 3);
  ASSERT_TRUE(pump_until([&] { return notices_for(shortcut).size() >= 2; }))
      << "got " << notices_for(shortcut).size() << " notices";
  press_sentinel_and_wait();
  const auto notices = notices_for(shortcut);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].event, (ShortcutEvent{shortcut.id(), ShortcutState::pressed}));
  EXPECT_EQ(notices[1].event, (ShortcutEvent{shortcut.id(), ShortcutState::released}));
  for (const Notice& notice : notices)
    EXPECT_EQ(notice.thread, GetCurrentThreadId());
}

TEST_F(HotKeys, ReleaseWaitsForTheKeyToComeUp) {
  const Shortcut shortcut = parse("Control+Shift+Space");
  must_register(shortcut);
  send_key(VK_CONTROL, true);
  send_key(VK_SHIFT, true);
  send_key(VK_SPACE, true);
  ASSERT_TRUE(pump_until([&] { return notices_for(shortcut).size() == 1; }));
  // Several polls of the key while it is held: still no release.
  const auto held_until = std::chrono::steady_clock::now() + 6 * Win32HotkeyService::kReleasePoll;
  pump_until([&] { return std::chrono::steady_clock::now() > held_until; });
  EXPECT_EQ(notices_for(shortcut).size(), 1u);
  send_key(VK_SPACE, false);
  send_key(VK_SHIFT, false);
  send_key(VK_CONTROL, false);
  ASSERT_TRUE(pump_until([&] { return notices_for(shortcut).size() == 2; }));
  EXPECT_EQ(notices_for(shortcut)[1].event.state, ShortcutState::released);
}

TEST_F(HotKeys, OtherModifiersDoNotTrigger) {
  const Shortcut shortcut = parse("Control+Shift+Space");
  must_register(shortcut);
  const std::vector<std::vector<WORD>> near_misses = {{VK_CONTROL, VK_SHIFT, VK_MENU, VK_SPACE},
                                                      {VK_CONTROL, VK_SPACE},
                                                      {VK_SHIFT, VK_SPACE},
                                                      {VK_SPACE},
                                                      {VK_CONTROL, VK_SHIFT, VK_RETURN}};
  for (const auto& keys : near_misses)
    chord(keys);
  press_sentinel_and_wait();
  EXPECT_TRUE(notices_for(shortcut).empty());
  // Left or right Control and Shift alike.
  chord({VK_RCONTROL, VK_RSHIFT, VK_SPACE});
  ASSERT_TRUE(pump_until([&] { return notices_for(shortcut).size() == 2; }));
}

TEST_F(HotKeys, AnUnregisteredShortcutIsSilent) {
  const Shortcut shortcut = parse("Control+Shift+Space");
  must_register(shortcut);
  ASSERT_TRUE(service_->unregister(shortcut).ok());
  chord({VK_CONTROL, VK_SHIFT, VK_SPACE});
  press_sentinel_and_wait();
  EXPECT_TRUE(notices_for(shortcut).empty());
}

TEST_F(HotKeys, TheHandlerMayUnregisterWhileTheKeysAreDown) {
  const Shortcut shortcut = parse("Control+Shift+Space");
  must_register(shortcut);
  on_notice_ = [&](const Shortcut& which, const ShortcutEvent& event) {
    if (which == shortcut && event.state == ShortcutState::pressed) {
      EXPECT_TRUE(service_->unregister(shortcut).ok());
    }
  };
  chord({VK_CONTROL, VK_SHIFT, VK_SPACE});
  ASSERT_TRUE(pump_until([&] { return !notices_for(shortcut).empty(); }));
  press_sentinel_and_wait();
  // The press, and no release for a shortcut that is gone.
  ASSERT_EQ(notices_for(shortcut).size(), 1u);
  EXPECT_FALSE(service_->is_registered(shortcut));
}

TEST_F(HotKeys, AShortcutHeldByAnotherProgramIsRefusedUntilItLetsGo) {
  const std::string name = "hotkey-holder-" + std::to_string(GetCurrentProcessId());
  const std::wstring wide = windows::widen(name);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (wide + L"-ready").c_str());
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, (wide + L"-quit").c_str());

  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring holder = self;
  holder = holder.substr(0, holder.find_last_of(L'\\') + 1) + L"hotkey-holder.exe";
  std::wstring command = L"\"" + holder + L"\" Control+Shift+Space " + wide;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(holder.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process))
      << windows::last_error_text();
  HANDLE waits[] = {ready, process.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), WAIT_OBJECT_0)
      << "the holder did not take the shortcut";

  const Shortcut shortcut = parse("Control+Shift+Space");
  const Status taken = service_->register_shortcut(shortcut);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().message,
            "Control+Shift+Space is already taken: another program holds it as a hot key");
  EXPECT_FALSE(service_->is_registered(shortcut));

  SetEvent(quit);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  EXPECT_TRUE(service_->register_shortcut(shortcut).ok());
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(ready);
  CloseHandle(quit);
}

// Starts a program of the host: Wine starts Unix programs as well, though it cannot wait for
// them, so the test waits for what the program does instead.
bool start_host(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return false;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

// The keys as the X server sends them (XTest, through xdotool), to the Wine window under the
// pointer: the way a user's key presses reach a Wine program.
TEST_F(HotKeys, KeysFromTheXDisplayPressAndRelease) {
  const Shortcut shortcut = parse("Control+Shift+Space");
  must_register(shortcut);
  RECT frame{};
  ASSERT_TRUE(GetWindowRect(focus_, &frame));
  const long x = (frame.left + frame.right) / 2;
  const long y = (frame.top + frame.bottom) / 2;
  ASSERT_TRUE(
      start_host(L"/usr/bin/xdotool mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y)));
  ASSERT_TRUE(pump_until([&] {
    POINT cursor{};
    return GetCursorPos(&cursor) && PtInRect(&frame, cursor);
  }));
  ASSERT_TRUE(start_host(L"/usr/bin/xdotool keydown ctrl+shift+space"));
  ASSERT_TRUE(pump_until([&] { return notices_for(shortcut).size() == 1; }))
      << "no press from the X display";
  EXPECT_EQ(notices_for(shortcut)[0].event.state, ShortcutState::pressed);
  ASSERT_TRUE(start_host(L"/usr/bin/xdotool keyup space keyup shift keyup ctrl"));
  ASSERT_TRUE(pump_until([&] { return notices_for(shortcut).size() == 2; }))
      << "no release after the keys came up";
  EXPECT_EQ(notices_for(shortcut)[1].event.state, ShortcutState::released);
}

TEST(VirtualKeys, PrintingKeysAreFoundByTheirPlace) {
  // The US layout that Wine and a stock Windows start with.
  EXPECT_EQ(virtual_key(Code::kKeyA), UINT{'A'});
  EXPECT_EQ(virtual_key(Code::kKeyZ), UINT{'Z'});
  EXPECT_EQ(virtual_key(Code::kDigit0), UINT{'0'});
  EXPECT_EQ(virtual_key(Code::kSlash), UINT{VK_OEM_2});
  EXPECT_EQ(virtual_key(Code::kSpace), UINT{VK_SPACE});
  EXPECT_EQ(virtual_key(Code::kF12), UINT{VK_F12});
  EXPECT_EQ(virtual_key(Code::kArrowLeft), UINT{VK_LEFT});
}

}  // namespace
}  // namespace platform::hotkey
