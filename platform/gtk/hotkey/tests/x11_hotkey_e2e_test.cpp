// The X11 hot-key service against a real X server: Xvfb with openbox, keys pressed through XTest
// by xdotool, other clients played by extra connections of the test's own.

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/app.h"
#include "platform/gtk/hotkey/tests/x_session.h"
#include "platform/gtk/hotkey/x11_error_trap.h"
#include "platform/gtk/hotkey/x11_hotkey_service.h"
#include "platform/services/hotkey/global_shortcut_plugin.h"

// After everything else: Xlib's macros (Status, None, Bool) clash with names there.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

namespace platform::hotkey {
namespace {

using namespace std::chrono_literals;
using hotkey_test::XSession;

// Also the marker in notices_before_marker, so tests that call that helper must have this shortcut
// registered.
const Shortcut kQuick{Modifiers::control() | Modifiers::shift(), Code::kSpace};
const Shortcut kCtrlShiftK{Modifiers::control() | Modifiers::shift(), Code::kKeyK};

// One call of the service's handler. The thread is kept so that a test can check the call came on
// the thread that runs the main context.
struct Notice {
  Shortcut shortcut;
  ShortcutEvent event;
  std::thread::id thread;
};

// The event a press of this shortcut should carry: its own id with the pressed state, to be
// compared whole with what arrived.
ShortcutEvent pressed(const Shortcut& s) {
  return {s.id(), ShortcutState::pressed};
}
ShortcutEvent released(const Shortcut& s) {
  return {s.id(), ShortcutState::released};
}

std::string describe(const std::vector<Notice>& notices) {
  std::string text;
  for (const Notice& n : notices) {
    text += n.shortcut.to_string();
    text += n.event.state == ShortcutState::pressed ? " pressed; " : " released; ";
  }
  return text.empty() ? "nothing" : text;
}

// A second X client: grabs keys on the root window the way another program would.
class OtherClient {
 public:
  // XOpenDisplay gives null when it cannot connect, so check connected() before using the other
  // methods, which pass the pointer straight to Xlib.
  explicit OtherClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  // Closing the connection also makes the server drop the key grabs this client still holds.
  ~OtherClient() {
    if (display_ != nullptr)
      XCloseDisplay(display_);
  }
  bool connected() const { return display_ != nullptr; }

  // True when the server gave the grab to this client.
  bool grab(KeySym keysym, unsigned modifiers) {
    // XGrabKey does not return a refusal; it comes later as an X error, which Xlib's default
    // handler answers by ending the process. The trap must therefore be in place before the
    // request, and its sync() tells whether an error came.
    x11::ErrorTrap trap(display_);
    XGrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers, DefaultRootWindow(display_),
             False, GrabModeAsync, GrabModeAsync);
    return !trap.sync().has_value();
  }
  void ungrab(KeySym keysym, unsigned modifiers) {
    XUngrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers,
               DefaultRootWindow(display_));
    // Xlib buffers requests. The round trip makes sure the server has released the key before this
    // returns, so a grab by another client right afterwards is not refused.
    XSync(display_, False);
  }
  // True when no other client holds any of the grabs; takes none of them for long.
  bool all_free(KeySym keysym, unsigned modifiers, const std::vector<unsigned>& lock_sets) {
    bool free = true;
    // Each set is tested by really taking the grab and giving it back. The server refuses only
    // what a different client holds, so a grab of this client's own would count as free and then
    // be lost to the ungrab. Use a separate client as the probe.
    for (const unsigned locks : lock_sets) {
      if (grab(keysym, modifiers | locks)) {
        ungrab(keysym, modifiers | locks);
      } else {
        free = false;
      }
    }
    return free;
  }

 private:
  Display* display_;
};

// Gives each test its own X session, main context and service. Handler calls are dispatched only
// while a test runs the context, normally through run_until, and collect in notices_ for the test
// to look at.
class HotkeyX11 : public testing::Test {
 protected:
  void SetUp() override {
    auto session = XSession::start();
    ASSERT_TRUE(session.ok()) << session.error().message;
    session_ = std::move(*session);
    // A context of the fixture's own, pushed as the thread's default so that FakeApp::open_hotkeys
    // finds the same one that run_until iterates.
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    auto service = X11HotkeyService::open(
        [this](const Shortcut& shortcut, const ShortcutEvent& event) {
          // The notice is stored before on_notice_ runs, so it is in the list even when the
          // callback unregisters the shortcut being reported.
          notices_.push_back({shortcut, event, std::this_thread::get_id()});
          if (on_notice_)
            on_notice_(shortcut, event);
        },
        context_, session_->display_name());
    ASSERT_TRUE(service.ok()) << service.error().message;
    service_ = std::move(*service);
  }

  // Takes things down in reverse order: the service uses both the context and the X server, so it
  // goes first. googletest calls this also after a fatal failure in SetUp, when the context may
  // not have been created.
  void TearDown() override {
    service_.reset();
    if (context_ != nullptr) {
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    }
    session_.reset();
  }

  // Runs the main context until `done` holds, or 30 s have passed.
  bool run_until(const std::function<bool()>& done) {
    // The iteration below blocks until some source is ready. This timer wakes it every 20 ms, so
    // that `done` and the deadline are checked even when no X event arrives.
    GSource* tick = g_timeout_source_new(20);
    g_source_set_callback(
        tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, context_);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(context_, TRUE);
    // Destroying detaches the timer from the context; the unref gives back the reference held
    // since its creation.
    g_source_destroy(tick);
    g_source_unref(tick);
    // Asked once more, so that a condition met by the last iteration before the deadline still
    // counts.
    return done();
  }

  // ASSERT_TRUE leaves only this helper. A failed send marks the test as failed, but the calling
  // test goes on.
  void keys(const std::vector<std::string>& args) {
    const Status sent = session_->xdotool(args);
    ASSERT_TRUE(sent.ok()) << sent.error().message;
  }

  // Presses `combination`, then the registered Ctrl+Shift+Space as a marker: the server keeps
  // the order of key events, so once the marker's release is in, everything the combination
  // caused is in too. Returns what came before the marker.
  std::vector<Notice> notices_before_marker(const std::string& combination) {
    // Both combinations go in one xdotool call, the marker last. The list should be empty
    // beforehand, since earlier notices would be returned as well and an old marker release would
    // end the wait at once.
    keys({"key", "--delay", "30", combination, "ctrl+shift+space"});
    const bool marker_seen = run_until([&] {
      return !notices_.empty() && notices_.back().shortcut == kQuick &&
             notices_.back().event.state == ShortcutState::released;
    });
    EXPECT_TRUE(marker_seen) << "the marker never came; got " << describe(notices_);
    std::vector<Notice> before = notices_;
    // Cuts off the marker's own press and release: after Ctrl+Shift+K and the marker, four notices
    // become two. Without a marker the list stays whole, to show what did arrive.
    if (marker_seen && before.size() >= 2)
      before.resize(before.size() - 2);
    return before;
  }

  void expect_press_and_release(const Shortcut& shortcut, size_t times = 1) {
    // Every press should bring two notices, so two presses make four, with presses at the even
    // indexes and releases at the odd ones.
    const size_t expected = 2 * times;
    // Waits for at least the expected number, and the exact comparison after it catches surplus
    // notices that came in with them. The count runs from the start of notices_, so clear the list
    // between rounds.
    EXPECT_TRUE(run_until([&] { return notices_.size() >= expected; })) << describe(notices_);
    ASSERT_EQ(notices_.size(), expected) << describe(notices_);
    for (size_t i = 0; i < expected; ++i) {
      EXPECT_EQ(notices_[i].shortcut, shortcut);
      EXPECT_EQ(notices_[i].event, i % 2 == 0 ? pressed(shortcut) : released(shortcut))
          << describe(notices_);
      EXPECT_EQ(notices_[i].thread, std::this_thread::get_id());
    }
  }

  // Asks the server for the locked modifiers only; keys merely held down are not in this mask.
  unsigned locked_modifiers() {
    XkbStateRec state{};
    XkbGetState(session_->display(), XkbUseCoreKbd, &state);
    return state.locked_mods;
  }

  std::unique_ptr<XSession> session_;
  GMainContext* context_ = nullptr;
  std::unique_ptr<X11HotkeyService> service_;
  std::vector<Notice> notices_;
  // Extra work a test wants done inside the handler; left empty by the other tests.
  std::function<void(const Shortcut&, const ShortcutEvent&)> on_notice_;
};

TEST_F(HotkeyX11, PressGivesOnePressThenOneReleaseOnTheContextThread) {
  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  EXPECT_TRUE(service_->is_registered(kQuick));
  keys({"key", "ctrl+shift+space"});
  expect_press_and_release(kQuick);

  notices_.clear();
  // Two quick strokes must stay two pairs, neither merged nor out of order.
  keys({"key", "--delay", "30", "ctrl+shift+space", "ctrl+shift+space"});
  expect_press_and_release(kQuick, 2);
}

TEST_F(HotkeyX11, HoldingTheKeysForASecondGivesOnePress) {
  // The hold must outlast the server's repeat delay, or it would prove nothing.
  XKeyboardState keyboard{};
  XGetKeyboardControl(session_->display(), &keyboard);
  // With auto-repeat off the server would send no repeats, and the hold would pass without testing
  // anything.
  ASSERT_EQ(keyboard.global_auto_repeat, AutoRepeatModeOn);
  unsigned delay = 0;
  unsigned interval = 0;
  ASSERT_TRUE(XkbGetAutoRepeatRate(session_->display(), XkbUseCoreKbd, &delay, &interval));
  ASSERT_LT(delay, 1000u);

  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  // The second, short stroke closes the observation: a notice caused by a repeat would stand
  // before it in the list and break the count of four or the alternation of press and release.
  keys({"keydown", "ctrl+shift+space", "sleep", "1", "keyup", "ctrl+shift+space"});
  keys({"key", "ctrl+shift+space"});
  expect_press_and_release(kQuick, 2);
}

// Adds only the parameter to the fixture; xdotool gets the string as it is.
class HotkeyX11Combination : public HotkeyX11, public testing::WithParamInterface<std::string> {};

TEST_P(HotkeyX11Combination, EitherControlAndEitherShiftKeyCount) {
  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  keys({"key", GetParam()});
  expect_press_and_release(kQuick);
}

// The generic names come first, then three pairs that name the left or right key explicitly, one
// of them pressing Shift before Control.
INSTANTIATE_TEST_SUITE_P(ControlAndShift, HotkeyX11Combination,
                         testing::Values("ctrl+shift+space", "Control_R+Shift_R+space",
                                         "Control_L+Shift_R+space", "Shift_L+Control_R+space"));

class HotkeyX11OtherCombination : public HotkeyX11,
                                  public testing::WithParamInterface<std::string> {};

TEST_P(HotkeyX11OtherCombination, IsNotTheShortcut) {
  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  // An empty result means something only because the marker came through: the service was
  // listening and had handled the earlier keys.
  const std::vector<Notice> before = notices_before_marker(GetParam());
  EXPECT_TRUE(before.empty()) << GetParam() << " gave " << describe(before);
}

// These miss the shortcut in different ways: a modifier too many, one too few, none at all, or
// another key under the right modifiers.
INSTANTIATE_TEST_SUITE_P(Others, HotkeyX11OtherCombination,
                         testing::Values("ctrl+shift+alt+space", "ctrl+space", "shift+space",
                                         "ctrl+shift+super+space", "space", "ctrl+shift+Return",
                                         "ctrl+shift+ISO_Level3_Shift+space"));

// Lock keys to press before the shortcut, and the mask that must result. Caps Lock with Num Lock
// gives LockMask | Mod2Mask, that is 0x02 | 0x10 = 0x12.
struct LockCase {
  std::vector<std::string> lock_keys;
  unsigned locked;  // what XKB must report as locked afterwards
};

class HotkeyX11Locks : public HotkeyX11, public testing::WithParamInterface<LockCase> {};

TEST_P(HotkeyX11Locks, ShortcutWorksWhateverTheLocks) {
  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  for (const std::string& key : GetParam().lock_keys)
    keys({"key", key});
  // Makes sure the locks are really on; otherwise the shortcut would be tried in the plain state
  // and the test would pass for the wrong reason.
  ASSERT_EQ(locked_modifiers(), GetParam().locked);
  keys({"key", "ctrl+shift+space"});
  expect_press_and_release(kQuick);
}

INSTANTIATE_TEST_SUITE_P(Locks, HotkeyX11Locks,
                         testing::Values(LockCase{{"Caps_Lock"}, LockMask},
                                         LockCase{{"Num_Lock"}, Mod2Mask},
                                         LockCase{{"Caps_Lock", "Num_Lock"}, LockMask | Mod2Mask}));

// Puts Scroll Lock on Mod3 first, so that its lock shows up in the modifier state of key events. A
// service that allowed only for Caps Lock and Num Lock would miss the shortcut here.
TEST_F(HotkeyX11, ScrollLockCountsWhereAModifierCarriesIt) {
  Display* x = session_->display();
  XModifierKeymap* map = XGetModifierMapping(x);
  // The call may return a different map from the one passed in, so its result has to replace the
  // pointer. Mod3MapIndex is 5, matching Mod3Mask, which is 1 << 5.
  map = XInsertModifiermapEntry(map, XKeysymToKeycode(x, XK_Scroll_Lock), Mod3MapIndex);
  ASSERT_EQ(XSetModifierMapping(x, map), MappingSuccess);
  XFreeModifiermap(map);
  XSync(x, False);

  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  keys({"key", "Scroll_Lock"});
  ASSERT_EQ(locked_modifiers(), static_cast<unsigned>(Mod3Mask));
  keys({"key", "ctrl+shift+space"});
  expect_press_and_release(kQuick);
}

// Which of the grabs the other program holds: the plain one fails the first grab; the others
// fail a later one, after the service already holds some.
class HotkeyX11Taken : public HotkeyX11, public testing::WithParamInterface<unsigned> {};

// Another client holds one lock variant of the shortcut. The registration must then fail as a
// whole, keep none of the other variants, and succeed once that client lets go.
TEST_P(HotkeyX11Taken, IsARegistrationErrorThatLeavesNoGrabBehind) {
  const unsigned taken_locks = GetParam();
  const unsigned ctrl_shift = ControlMask | ShiftMask;
  OtherClient other(session_->display_name());
  ASSERT_TRUE(other.connected());
  ASSERT_TRUE(other.grab(XK_space, ctrl_shift | taken_locks));

  const Status status = service_->register_shortcut(kQuick);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("Control+Shift+Space is already taken"), std::string::npos)
      << status.error().message;
  EXPECT_NE(status.error().message.find("another program"), std::string::npos);
  EXPECT_FALSE(service_->is_registered(kQuick));

  // The variants that must be free after the failure. The taken one is left out because the other
  // client still holds it: with Mod2Mask taken, what remains is 0, LockMask and LockMask |
  // Mod2Mask.
  std::vector<unsigned> rest;
  for (const unsigned locks :
       {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
    if (locks != taken_locks)
      rest.push_back(locks);
  }
  // A third client, because `other` could take its own grab again and would learn nothing from it.
  OtherClient probe(session_->display_name());
  EXPECT_TRUE(probe.all_free(XK_space, ctrl_shift, rest)) << "the service kept a partial grab";

  // Once the other program lets go, the same registration goes through.
  other.ungrab(XK_space, ctrl_shift | taken_locks);
  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  keys({"key", "ctrl+shift+space"});
  expect_press_and_release(kQuick);
}

INSTANTIATE_TEST_SUITE_P(Grabs, HotkeyX11Taken,
                         testing::Values(0u, unsigned{LockMask}, unsigned{Mod2Mask},
                                         LockMask | Mod2Mask));

TEST_F(HotkeyX11, UnregisterReleasesTheGrabsAndStopsTheNotices) {
  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  ASSERT_TRUE(service_->register_shortcut(kCtrlShiftK).ok());
  // A repeat within the same service has its own message, distinct from the one for a key that
  // another program holds.
  const Status twice = service_->register_shortcut(kQuick);
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().message, "Control+Shift+Space is already registered");

  ASSERT_TRUE(service_->unregister(kCtrlShiftK).ok());
  EXPECT_FALSE(service_->is_registered(kCtrlShiftK));
  // Unregistering a second time is an error, not a silent success.
  EXPECT_FALSE(service_->unregister(kCtrlShiftK).ok());
  OtherClient probe(session_->display_name());
  const std::vector<unsigned> all_locks{0u, LockMask, Mod2Mask, LockMask | Mod2Mask};
  // Checked at the server and not just in the service's own list: all four K grabs are gone, while
  // the next line shows that Space is still held.
  EXPECT_TRUE(probe.all_free(XK_k, ControlMask | ShiftMask, all_locks));
  EXPECT_FALSE(probe.all_free(XK_space, ControlMask | ShiftMask, all_locks));
  // Works because kQuick is still registered and can serve as the marker.
  EXPECT_TRUE(notices_before_marker("ctrl+shift+k").empty()) << describe(notices_);

  ASSERT_TRUE(service_->unregister_all().ok());
  EXPECT_FALSE(service_->is_registered(kQuick));
  EXPECT_TRUE(service_->registered().empty());
  EXPECT_TRUE(probe.all_free(XK_space, ControlMask | ShiftMask, all_locks));
}

TEST_F(HotkeyX11, HandlerMayUnregisterWhileThePressIsReported) {
  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  ASSERT_TRUE(service_->register_shortcut(kCtrlShiftK).ok());
  // Removes the shortcut from inside the report of its own press, so the service has to get
  // through losing the entry it is just reporting.
  on_notice_ = [this](const Shortcut& shortcut, const ShortcutEvent& event) {
    if (shortcut == kCtrlShiftK && event.state == ShortcutState::pressed) {
      ASSERT_TRUE(service_->unregister(kCtrlShiftK).ok());
    }
  };
  const std::vector<Notice> before = notices_before_marker("ctrl+shift+k");
  // Only the press is left: the key's release comes after the shortcut was removed and must not be
  // reported.
  ASSERT_EQ(before.size(), 1u) << describe(before);
  EXPECT_EQ(before[0].event, pressed(kCtrlShiftK));
  EXPECT_FALSE(service_->is_registered(kCtrlShiftK));
}

TEST_F(HotkeyX11, LettersAreFoundByTheirPlaceWhateverTheLayoutPrintsOnThem) {
  // Swap what the Q and A keys print: KeyQ is still the key in the Q place.
  Display* x = session_->display();
  // Keycodes stand for places, so both are looked up while the symbols are still where the names
  // q_place and a_place say.
  const KeyCode q_place = XKeysymToKeycode(x, XK_q);
  const KeyCode a_place = XKeysymToKeycode(x, XK_a);
  KeySym a_syms[] = {XK_a, XK_A};
  KeySym q_syms[] = {XK_q, XK_Q};
  // Each key gets two symbols, the plain one and the shifted one, so that the letter is right with
  // Shift held as well.
  XChangeKeyboardMapping(x, q_place, 2, a_syms, 1);
  XChangeKeyboardMapping(x, a_place, 2, q_syms, 1);
  XSync(x, False);

  const Shortcut key_q{Modifiers::control() | Modifiers::shift(), Code::kKeyQ};
  ASSERT_TRUE(service_->register_shortcut(key_q).ok());
  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  // xdotool types by symbol: "a" now lives in the Q place.
  const std::vector<Notice> before = notices_before_marker("ctrl+shift+a");
  // One press and one release, both from KeyQ, although the symbol typed was "a".
  ASSERT_EQ(before.size(), 2u) << describe(before);
  EXPECT_EQ(before[0].event, pressed(key_q));
}

// A new keymap in which the Space key has another keycode, loaded as another layout (or the
// keymap a Wayland compositor gives XWayland) is: `xkbcomp` swaps the keycodes of <SPCE> and
// <FK22> in the server's own keymap and loads it back.
Status move_space_key(const XSession& session, const std::string& folder) {
  const std::string dumped = folder + "/keymap.xkb";
  const std::string changed = folder + "/moved.xkb";
  if (Status s = session.run({"xkbcomp", "-xkb", session.display_name(), dumped}); !s)
    return s;
  gchar* text = nullptr;
  if (!g_file_get_contents(dumped.c_str(), &text, nullptr, nullptr))
    return make_error("cannot read " + dumped);
  std::string keymap(text);
  g_free(text);
  // Finds the first "<name> = " in the dump and returns the position of the number after it
  // together with its value. std::stoi stops at the first character that is not a digit, so "65;"
  // reads as 65.
  const auto code_of = [&](const std::string& name) -> std::optional<std::pair<size_t, int>> {
    const std::string key = "<" + name + "> = ";
    const size_t at = keymap.find(key);
    if (at == std::string::npos)
      return std::nullopt;
    return std::pair{at + key.size(), std::stoi(keymap.substr(at + key.size()))};
  };
  const auto space = code_of("SPCE");
  const auto other = code_of("FK22");
  if (!space || !other)
    return make_error("the keymap names no <SPCE> or <FK22>");
  // The later one first, so that the earlier position stays right.
  const auto [first, second] =
      space->first < other->first ? std::pair{*space, *other} : std::pair{*other, *space};
  // The lengths are those of the old numbers, since the new ones may differ in size. If 65 stands
  // first and 200 later, the later becomes "65", then the earlier "65" becomes "200" and moves
  // only text that is already done.
  keymap.replace(second.first, std::to_string(second.second).size(), std::to_string(first.second));
  keymap.replace(first.first, std::to_string(first.second).size(), std::to_string(second.second));
  // The length -1 tells GLib that the text ends at its terminating zero.
  if (!g_file_set_contents(changed.c_str(), keymap.c_str(), -1, nullptr))
    return make_error("cannot write " + changed);
  return session.run({"xkbcomp", changed, session.display_name()});
}

TEST_F(HotkeyX11, GrabsAgainWhenTheKeymapMovesTheKeyToAnotherKeycode) {
  ASSERT_TRUE(service_->register_shortcut(kQuick).ok());
  // Read before the change, to be compared later with what a new connection sees.
  const KeyCode before = XKeysymToKeycode(session_->display(), XK_space);
  gchar* folder = g_dir_make_tmp("hotkey-keymap-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  const Status moved = move_space_key(*session_, folder);
  // The cleanup comes before the check of `moved`, so a failed swap leaves no folder behind;
  // g_rmdir removes only an empty one.
  for (const char* file : {"keymap.xkb", "moved.xkb"})
    g_remove((std::string(folder) + "/" + file).c_str());
  g_rmdir(folder);
  g_free(folder);
  ASSERT_TRUE(moved.ok()) << moved.error().message;

  // A client that connects now sees the new keymap.
  OtherClient probe(session_->display_name());
  ASSERT_TRUE(probe.connected());
  // Xlib keeps a copy of the keymap for each connection, so the session's older connection could
  // still answer with the old keycode.
  Display* fresh = XOpenDisplay(session_->display_name().c_str());
  ASSERT_NE(fresh, nullptr);
  const KeyCode after = XKeysymToKeycode(fresh, XK_space);
  XCloseDisplay(fresh);
  ASSERT_NE(after, before) << "the keymap did not move the key";
  // The service reads the change from its own connection; once the grab is on the new keycode
  // another client can no longer take it.
  EXPECT_TRUE(run_until([&] { return !probe.all_free(XK_space, ControlMask | ShiftMask, {0u}); }))
      << "Control+Shift+Space was not grabbed again on keycode " << int(after);

  // The grab alone does not show that events on the new keycode are matched to the shortcut; this
  // stroke does.
  keys({"key", "ctrl+shift+space"});
  expect_press_and_release(kQuick);
}

// The plug-in on the same service, driven by its commands, with a stand-in application.
class FakeApp : public App {
 public:
  explicit FakeApp(std::string display = {}) : display_(std::move(display)) {}
  const Context& context() const override { return context_; }
  const Logger& logger() const override { return logger_; }
  Result<Window*> build_window(const WindowDefinition&, WindowHooks) override {
    return make_error("no windows here");
  }
  Window* get_window(std::string_view) override { return nullptr; }
  std::vector<Window*> windows() override { return {}; }
  Plugin* plugin(std::string_view) override { return nullptr; }
  Status emit(std::string_view, const Json&) override { return ok_status(); }
  Status emit_to(std::string_view, std::string_view, const Json&) override { return ok_status(); }
  // Runs the task at once on the calling thread, so nothing is left waiting in a queue.
  void post(std::function<void()> task) override { task(); }
  void request_exit(int) override {}
  Result<std::string> user_folder(const Json&) override { return make_error("unknown path"); }
  Result<std::unique_ptr<HotkeyBackend>> open_hotkeys(HotkeyBackend::Handler handler) override {
    // As a back-end does: on the context that runs the main thread.
    auto opened =
        X11HotkeyService::open(std::move(handler), g_main_context_get_thread_default(), display_);
    // The two Result types differ, so the error is taken out and returned as an error of the wider
    // type; on success the pointer is converted to the base class.
    if (!opened)
      return opened.error();
    return std::unique_ptr<HotkeyBackend>(std::move(opened.value()));
  }

 private:
  std::string display_;
  Context context_;
  Logger logger_;
};

// X11 answers a registration before register_shortcut returns.
Status register_now(services::GlobalShortcutPlugin& plugin, const Shortcut& shortcut) {
  // Stays empty if the callback has not run, which keeps a missing answer apart from a refusal.
  // The callback refers to this local variable, so it must not be called after the function
  // returns.
  std::optional<Status> answer;
  plugin.register_shortcut(shortcut, [&](Status status) { answer = std::move(status); });
  if (!answer)
    return make_error("no answer before register_shortcut returned");
  return *answer;
}

CommandResult run_command(services::GlobalShortcutPlugin& plugin, App& app,
                          const std::string& command, Json args) {
  std::optional<CommandResult> answer;
  Invocation invocation{"plugin:global-shortcut|" + command, std::move(args), {}, nullptr};
  Reply reply = [&](CommandResult result) { answer.emplace(std::move(result)); };
  // True means that the plug-in knows the command; whether it succeeded is told by the reply
  // alone.
  EXPECT_TRUE(plugin.handle_command(app, command, invocation, reply)) << command;
  if (!answer)
    return make_error("no answer");
  return std::move(*answer);
}

TEST_F(HotkeyX11, PluginCommandsRegisterAndReportThroughTheHandler) {
  // Releases the fixture's service, so that the only grabs under test are those of the plug-in.
  service_.reset();  // the plug-in brings its own
  FakeApp app(session_->display_name());
  std::vector<Notice> seen;
  App* seen_app = nullptr;
  services::GlobalShortcutPlugin plugin(
      [&](App& from, const Shortcut& shortcut, const ShortcutEvent& event) {
        seen_app = &from;
        seen.push_back({shortcut, event, std::this_thread::get_id()});
      });
  ASSERT_TRUE(plugin.initialize(app).ok());

  auto result = run_command(plugin, app, "register", {{"shortcut", "Control+Shift+Space"}});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_TRUE(result->is_null());
  // Asked in another spelling than it was registered with, to show that shortcuts are compared
  // after parsing and not as text.
  result = run_command(plugin, app, "is_registered", {{"shortcut", "ctrl+shift+space"}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, Json(true));
  // Three refusals, each as an error reply: a shortcut already registered, a key name that does
  // not parse, and no shortcut given at all.
  EXPECT_FALSE(run_command(plugin, app, "register", {{"shortcut", "Control+Shift+Space"}}).ok());
  EXPECT_FALSE(run_command(plugin, app, "register", {{"shortcut", "Control+Bogus"}}).ok());
  EXPECT_FALSE(run_command(plugin, app, "register", Json::object()).ok());

  keys({"key", "ctrl+shift+space"});
  // The plug-in's service was opened on the thread's default context, the one run_until drives, so
  // its events arrive here.
  ASSERT_TRUE(run_until([&] { return seen.size() >= 2; })) << describe(seen);
  EXPECT_EQ(seen_app, &app);
  EXPECT_EQ(seen[0].event, pressed(kQuick));
  EXPECT_EQ(seen[1].event, released(kQuick));

  // All or none: the taken second one takes the first back with it.
  OtherClient other(session_->display_name());
  ASSERT_TRUE(other.grab(XK_k, ControlMask | ShiftMask));
  result = run_command(plugin, app, "register_all",
                       {{"shortcuts", {"Control+Shift+Enter", "Control+Shift+KeyK"}}});
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("Control+Shift+KeyK is already taken"), std::string::npos)
      << result.error().message;
  // Enter was free and came first in the list, so it must have been given back when KeyK failed.
  EXPECT_FALSE(plugin.is_registered(Shortcut{kQuick.mods, Code::kEnter}));

  // The command takes a list under "shortcuts" as well as a single "shortcut", which the call
  // after next uses.
  result = run_command(plugin, app, "unregister", {{"shortcuts", {"Control+Shift+Space"}}});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_FALSE(plugin.is_registered(kQuick));
  EXPECT_FALSE(run_command(plugin, app, "unregister", {{"shortcut", "Control+Shift+Space"}}).ok());
  ASSERT_TRUE(register_now(plugin, kQuick).ok());
  result = run_command(plugin, app, "unregister_all", Json::object());
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->is_null());
  EXPECT_FALSE(plugin.is_registered(kQuick));

  Invocation invocation{"plugin:global-shortcut|nope", Json::object(), {}, nullptr};
  Reply reply = [](CommandResult) {};
  // An unknown command is turned down through the return value, so the reply does nothing here.
  EXPECT_FALSE(plugin.handle_command(app, "nope", invocation, reply));
}

// No X server at all: everything fails with a readable text, nothing crashes.
class NoDisplay : public testing::Test {
 protected:
  // Clears both variables for the test, so that a display of the machine running it is not picked
  // up.
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = g_getenv(name);
      // Copied into a string before the variable is removed, as the pointer from g_getenv may not
      // outlive that. nullopt records that it was not set.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      g_unsetenv(name);
    }
  }
  void TearDown() override {
    // A variable that was unset before is removed again, which matters for WAYLAND_DISPLAY, set by
    // one of the tests.
    for (const auto& [name, value] : saved_) {
      if (value) {
        g_setenv(name.c_str(), value->c_str(), TRUE);
      } else {
        g_unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Three ways to have no server, each with its own message: no display named, a Wayland session
// without one, and a named display that does not answer.
TEST_F(NoDisplay, OpeningFailsWithATextThatSaysWhy) {
  const auto handler = [](const Shortcut&, const ShortcutEvent&) {};
  auto service = X11HotkeyService::open(handler);
  ASSERT_FALSE(service.ok());
  EXPECT_EQ(service.error().message, "no X11 display: DISPLAY is not set");

  // DISPLAY stays unset; the Wayland variable alone changes the explanation.
  g_setenv("WAYLAND_DISPLAY", "wayland-0", TRUE);
  service = X11HotkeyService::open(handler);
  ASSERT_FALSE(service.ok());
  EXPECT_NE(service.error().message.find("Wayland session without XWayland"), std::string::npos)
      << service.error().message;

  // An explicit name is tried although DISPLAY is unset, and the message quotes it.
  service = X11HotkeyService::open(handler, nullptr, ":1987");
  ASSERT_FALSE(service.ok());
  EXPECT_EQ(service.error().message, "cannot open X11 display \":1987\"");
}

TEST_F(NoDisplay, PluginStartsAndRefusesRegistrations) {
  FakeApp app;
  bool called = false;
  services::GlobalShortcutPlugin plugin(
      [&](App&, const Shortcut&, const ShortcutEvent&) { called = true; });
  // Before initialize the plug-in must still answer at once with an error; register_now would also
  // turn a missing answer into one.
  const Status before_initialize = register_now(plugin, kQuick);
  ASSERT_FALSE(before_initialize.ok());
  // Having no X server does not stop the plug-in from starting; the failure shows when a shortcut
  // is registered.
  ASSERT_TRUE(plugin.initialize(app).ok());

  const Status status = register_now(plugin, kQuick);
  ASSERT_FALSE(status.ok());
  // The text from opening the service reaches the caller unchanged, here and through the command
  // below.
  EXPECT_EQ(status.error().message, "no X11 display: DISPLAY is not set");
  EXPECT_FALSE(plugin.is_registered(kQuick));
  // With nothing registered there is nothing to undo, so this succeeds even without a server.
  EXPECT_TRUE(plugin.unregister_all().ok());

  const auto command = run_command(plugin, app, "register", {{"shortcut", "Control+Shift+Space"}});
  ASSERT_FALSE(command.ok());
  EXPECT_EQ(command.error().message, "no X11 display: DISPLAY is not set");
  const auto registered =
      run_command(plugin, app, "is_registered", {{"shortcut", "Control+Shift+Space"}});
  // Asking is not an error without a server: the answer is simply false.
  ASSERT_TRUE(registered.ok());
  EXPECT_EQ(*registered, Json(false));
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace platform::hotkey
