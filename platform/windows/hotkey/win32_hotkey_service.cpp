/*
 * Turns system hot keys into pressed and released events for one handler. A shortcut's physical
 * key is first translated to a virtual key, then registered under a free number, and the record
 * kept in Impl ties that number to the shortcut. WM_HOTKEY enters window_proc, which marks the
 * record as held and starts a ReleaseWatch; the watch posts kReleased back to the same window,
 * which marks it up again. Apart from the watch threads, which touch only their own members and
 * the window handle, all state belongs to the window's thread, so the records need no lock.
 */
#include "platform/windows/hotkey/win32_hotkey_service.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/windows/text.h"

namespace platform::hotkey {
namespace {

// From the release watcher to the window: wParam is the hot key's identifier, lParam the press's
// number, so a late release of an earlier press is told from the present one.
constexpr UINT kReleased = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"platform.hotkeys";
// Applications may use hot key identifiers 0x0000 to 0xBFFF.
constexpr int kLastId = 0xBFFF;

// Set-1 scan codes of the keys whose virtual key depends on the layout, in Code order from kKeyA
// to kDigit9, then kMinus to kSlash.
constexpr std::array<UINT, 26> kLetterScans = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::array<UINT, 10> kDigitScans = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                              0x06, 0x07, 0x08, 0x09, 0x0A};
constexpr std::array<UINT, 11> kPunctuationScans = {0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x27,
                                                    0x28, 0x29, 0x33, 0x34, 0x35};

// The offset from the first Code of a range is the table index, so the enumerators of each range
// must stay consecutive and in table order. For kDigit1 the offset is 1, which gives 0x02; kDigit0
// gives 0x0B.
std::optional<UINT> scan_of(Code code) {
  const auto value = static_cast<unsigned>(code);
  if (code >= Code::kKeyA && code <= Code::kKeyZ)
    return kLetterScans[value - static_cast<unsigned>(Code::kKeyA)];
  if (code >= Code::kDigit0 && code <= Code::kDigit9)
    return kDigitScans[value - static_cast<unsigned>(Code::kDigit0)];
  if (code >= Code::kMinus && code <= Code::kSlash)
    return kPunctuationScans[value - static_cast<unsigned>(Code::kMinus)];
  return std::nullopt;
}

// Keys whose virtual key is the same in every layout.
std::optional<UINT> fixed_virtual_key(Code code) {
  // kF5 is four past kF1, so it yields VK_F1 + 4, which is VK_F5.
  if (code >= Code::kF1 && code <= Code::kF12)
    return VK_F1 + (static_cast<unsigned>(code) - static_cast<unsigned>(Code::kF1));
  switch (code) {
    case Code::kSpace:
      return VK_SPACE;
    case Code::kEnter:
      return VK_RETURN;
    case Code::kEscape:
      return VK_ESCAPE;
    case Code::kTab:
      return VK_TAB;
    case Code::kBackspace:
      return VK_BACK;
    case Code::kDelete:
      return VK_DELETE;
    case Code::kInsert:
      return VK_INSERT;
    case Code::kHome:
      return VK_HOME;
    case Code::kEnd:
      return VK_END;
    case Code::kPageUp:
      return VK_PRIOR;
    case Code::kPageDown:
      return VK_NEXT;
    case Code::kArrowUp:
      return VK_UP;
    case Code::kArrowDown:
      return VK_DOWN;
    case Code::kArrowLeft:
      return VK_LEFT;
    case Code::kArrowRight:
      return VK_RIGHT;
    // Not a failure: virtual_key takes the empty answer as the cue to try the scan code tables.
    default:
      return std::nullopt;
  }
}

UINT modifier_flags(Modifiers mods) {
  UINT flags = MOD_NOREPEAT;
  if (mods.has_control())
    flags |= MOD_CONTROL;
  if (mods.has_shift())
    flags |= MOD_SHIFT;
  if (mods.has_alt())
    flags |= MOD_ALT;
  if (mods.has_super())
    flags |= MOD_WIN;
  return flags;
}

// Checks the key every kReleasePoll until it is up (or the watch is called off), then posts the
// release to the service's window.
class ReleaseWatch {
 public:
  ReleaseWatch(HWND window, int id, LPARAM press, UINT key)
      : thread_([this, window, id, press, key] { watch(window, id, press, key); }) {}
  ~ReleaseWatch() {
    {
      // The flag changes under the mutex so that the thread cannot test it, find it false and then
      // miss the notification just before it starts to wait.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ReleaseWatch(const ReleaseWatch&) = delete;
  ReleaseWatch& operator=(const ReleaseWatch&) = delete;

  bool finished() const { return finished_.load(); }

 private:
  void watch(HWND window, int id, LPARAM press, UINT key) {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      // The high bit is set while the key is down. The first check comes without a wait, so a
      // quick tap is reported at once. Only the main key counts: letting go of Ctrl while K stays
      // down does not end a press of Ctrl+K.
      if ((GetAsyncKeyState(static_cast<int>(key)) & 0x8000) == 0) {
        // Posted, not sent: the window's thread may be blocked in the destructor's join, and a
        // send would then have each thread waiting for the other.
        PostMessageW(window, kReleased, static_cast<WPARAM>(id), press);
        break;
      }
      // The wait gives up the mutex, which lets the destructor set stop_ and end the watch without
      // sitting out the whole interval.
      wake_.wait_for(lock, Win32HotkeyService::kReleasePoll, [this] { return stop_; });
    }
    finished_ = true;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<bool> finished_{false};
  std::thread thread_;  // last: it starts with everything above in place
};

struct Registration {
  Shortcut shortcut;
  int id = 0;
  UINT key = 0;
  LPARAM press = 0;  // the number of the press being held, 0 when up
  // Held by pointer because the thread keeps the watch's own address, which must not change when
  // the vector grows or closes a gap.
  std::unique_ptr<ReleaseWatch> watch;
};

}  // namespace

struct Win32HotkeyService::Impl {
  Handler handler;
  HWND window = nullptr;
  std::vector<Registration> registrations;
  int last_id = 0;
  LPARAM presses = 0;

  ~Impl() {
    for (Registration& registration : registrations)
      UnregisterHotKey(window, registration.id);
    registrations.clear();  // joins the watches before the window goes
    // The window is null when open could not create it and drops the half-built Impl.
    if (window != nullptr)
      DestroyWindow(window);
  }

  std::vector<Registration>::iterator find(const Shortcut& shortcut) {
    return std::find_if(registrations.begin(), registrations.end(),
                        [&](const Registration& r) { return r.shortcut == shortcut; });
  }
  std::vector<Registration>::iterator find(int id) {
    return std::find_if(registrations.begin(), registrations.end(),
                        [&](const Registration& r) { return r.id == id; });
  }

  // Searches onward from the last number given out, so a number just freed is not reused soon and
  // a message still queued for it finds no record. Results run from 1 to kLastId: with last_id 0
  // the first try is 1, and with last_id 0xBFFF the remainder is 0, so the search wraps to 1.
  std::optional<int> free_id() const {
    for (int attempt = 0; attempt <= kLastId; ++attempt) {
      const int id = (last_id + attempt) % kLastId + 1;
      if (std::none_of(registrations.begin(), registrations.end(),
                       [&](const Registration& r) { return r.id == id; }))
        return id;
    }
    return std::nullopt;
  }

  // The handler is called last: it may unregister shortcuts or close the service.
  void on_hotkey(int id) {
    const auto found = find(id);
    if (found == registrations.end() || found->press != 0)
      return;  // a repeat while held, should the system send one
    // Counted up before use, so the first press is 1 and no press gets the 0 that means up.
    found->press = ++presses;
    found->watch.reset();
    found->watch = std::make_unique<ReleaseWatch>(window, id, found->press, found->key);
    // A copy, since the handler may unregister the shortcut and so destroy the record that found
    // points to.
    const Shortcut shortcut = found->shortcut;
    handler(shortcut, ShortcutEvent{shortcut.id(), ShortcutState::pressed});
  }

  // Drops a release whose record is gone or whose press is not the one held: a message for press 3
  // does nothing to a record that holds press 4.
  void on_released(int id, LPARAM press) {
    const auto found = find(id);
    if (found == registrations.end() || found->press != press)
      return;
    found->press = 0;
    const Shortcut shortcut = found->shortcut;
    handler(shortcut, ShortcutEvent{shortcut.id(), ShortcutState::released});
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Null for the messages sent while CreateWindowExW is still running, as open stores the
    // pointer only afterwards; those take the default handling.
    if (self != nullptr) {
      if (message == WM_HOTKEY) {
        self->on_hotkey(static_cast<int>(wparam));
        return 0;
      }
      if (message == kReleased) {
        self->on_released(static_cast<int>(wparam), lparam);
        return 0;
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
};

// On a French layout kKeyQ has offset 16 and scan code 0x10, which maps to the virtual key of A,
// the letter printed at that place.
std::optional<UINT> virtual_key(Code code) {
  if (auto fixed = fixed_virtual_key(code))
    return fixed;
  const auto scan = scan_of(code);
  if (!scan)
    return std::nullopt;
  const UINT key = MapVirtualKeyW(*scan, MAPVK_VSC_TO_VK);
  if (key == 0)
    return std::nullopt;
  return key;
}

Win32HotkeyService::Win32HotkeyService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Win32HotkeyService::~Win32HotkeyService() = default;

Result<std::unique_ptr<Win32HotkeyService>> Win32HotkeyService::open(Handler handler) {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &Impl::window_proc;
  window_class.hInstance = module;
  window_class.lpszClassName = kWindowClass;
  // A second service in the same process finds the class already there and shares it; each window
  // is told apart by its own Impl pointer.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return make_error("cannot make the hot keys' window class: " + windows::last_error_text());

  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  impl->window =
      CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  if (impl->window == nullptr)
    return make_error("cannot make the hot keys' window: " + windows::last_error_text());
  // The pointer stays valid when the unique_ptr is moved into the service, because the Impl itself
  // does not move on the heap.
  SetWindowLongPtrW(impl->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
  return std::unique_ptr<Win32HotkeyService>(new Win32HotkeyService(std::move(impl)));
}

Status Win32HotkeyService::register_shortcut(const Shortcut& shortcut) {
  Impl& self = *impl_;
  const std::string text = shortcut.to_string();
  if (self.find(shortcut) != self.registrations.end())
    return make_error(text + " is already registered");
  // Looked up once and stored, so a later change of layout does not alter which key the record's
  // watch checks.
  const std::optional<UINT> key = virtual_key(shortcut.key);
  if (!key)
    return make_error("the keyboard layout has no key " + std::string(code_name(shortcut.key)));
  const std::optional<int> id = self.free_id();
  if (!id)
    return make_error("cannot register " + text + ": every hot key number is in use");
  if (!RegisterHotKey(self.window, *id, modifier_flags(shortcut.mods), *key)) {
    // Read straight away, before another call can overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
      return make_error(text + " is already taken: another program holds it as a hot key");
    return make_error("cannot register " + text + ": " + windows::system_error_text(error));
  }
  // Reached only once the system has accepted the hot key, so a refusal leaves neither a record
  // nor a used-up number.
  self.last_id = *id;
  Registration registration;
  registration.shortcut = shortcut;
  registration.id = *id;
  registration.key = *key;
  self.registrations.push_back(std::move(registration));
  return ok_status();
}

void Win32HotkeyService::bind(const Shortcut& shortcut, const std::string& /*description*/,
                              Done done) {
  done(register_shortcut(shortcut));
}

// A shortcut removed while held gets no released event: erasing its record stops and joins the
// watch, and a kReleased already in the queue no longer finds its number.
Status Win32HotkeyService::unregister(const Shortcut& shortcut) {
  Impl& self = *impl_;
  const auto found = self.find(shortcut);
  if (found == self.registrations.end())
    return make_error(shortcut.to_string() + " is not registered");
  UnregisterHotKey(self.window, found->id);
  self.registrations.erase(found);
  return ok_status();
}

// last_id and presses carry on from where they were, so shortcuts registered next do not start
// again at the old numbers.
Status Win32HotkeyService::unregister_all() {
  Impl& self = *impl_;
  for (const Registration& registration : self.registrations)
    UnregisterHotKey(self.window, registration.id);
  self.registrations.clear();
  return ok_status();
}

bool Win32HotkeyService::is_registered(const Shortcut& shortcut) const {
  return impl_->find(shortcut) != impl_->registrations.end();
}

}  // namespace platform::hotkey
