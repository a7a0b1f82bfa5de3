// Another program that holds a hot key: registers the shortcut given as its argument through
// the same service, sets the named event "<name>-ready" and keeps it until "<name>-quit" is set
// (or two minutes pass).
//   hotkey-holder <shortcut> <name>

#include <windows.h>

#include <string>

#include "platform/windows/hotkey/win32_hotkey_service.h"
#include "platform/windows/text.h"

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  const auto shortcut = platform::hotkey::Shortcut::parse(argv[1]);
  if (!shortcut)
    return 2;
  auto service = platform::hotkey::Win32HotkeyService::open([](const auto&, const auto&) {});
  if (!service || !(*service)->register_shortcut(*shortcut))
    return 1;
  const std::wstring name = platform::windows::widen(argv[2]);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str());
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, (name + L"-quit").c_str());
  SetEvent(ready);
  WaitForSingleObject(quit, 120000);
  return 0;
}
