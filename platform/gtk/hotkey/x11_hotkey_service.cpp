#include "platform/gtk/hotkey/x11_hotkey_service.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's Status macro would turn platform::Status into int.
#undef Status

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/gtk/hotkey/x11_error_trap.h"

namespace platform::hotkey {
namespace {

// The eight core modifier bits; the rest of a key event's state is buttons and the XKB group.
constexpr unsigned kCoreModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// Where a physical key sits: its XKB key name (positions, whatever the layout prints on it), and
// the US keysym to fall back on when the server does not name its keys.
struct KeyPlace {
  const char* xkb_name;
  KeySym keysym;
};

KeyPlace key_place(Code code) {
  static constexpr std::array<const char*, 26> kLetterNames = {
      "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08",
      "AC07", "AC08", "AC09", "AB07", "AB06", "AD09", "AD10", "AD01", "AD04",
      "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01"};
  static constexpr std::array<const char*, 10> kDigitNames = {
      "AE10", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08", "AE09"};
  static constexpr std::array<const char*, 12> kFunctionNames = {"FK01", "FK02", "FK03", "FK04",
                                                                 "FK05", "FK06", "FK07", "FK08",
                                                                 "FK09", "FK10", "FK11", "FK12"};

  const auto value = static_cast<unsigned>(code);
  if (code >= Code::kKeyA && code <= Code::kKeyZ) {
    const unsigned i = value - static_cast<unsigned>(Code::kKeyA);
    return {kLetterNames[i], XK_a + i};
  }
  if (code >= Code::kDigit0 && code <= Code::kDigit9) {
    const unsigned i = value - static_cast<unsigned>(Code::kDigit0);
    return {kDigitNames[i], XK_0 + i};
  }
  if (code >= Code::kF1 && code <= Code::kF12) {
    const unsigned i = value - static_cast<unsigned>(Code::kF1);
    return {kFunctionNames[i], XK_F1 + i};
  }
  switch (code) {
    case Code::kSpace:
      return {"SPCE", XK_space};
    case Code::kEnter:
      return {"RTRN", XK_Return};
    case Code::kEscape:
      return {"ESC", XK_Escape};
    case Code::kTab:
      return {"TAB", XK_Tab};
    case Code::kBackspace:
      return {"BKSP", XK_BackSpace};
    case Code::kDelete:
      return {"DELE", XK_Delete};
    case Code::kInsert:
      return {"INS", XK_Insert};
    case Code::kHome:
      return {"HOME", XK_Home};
    case Code::kEnd:
      return {"END", XK_End};
    case Code::kPageUp:
      return {"PGUP", XK_Prior};
    case Code::kPageDown:
      return {"PGDN", XK_Next};
    case Code::kArrowUp:
      return {"UP", XK_Up};
    case Code::kArrowDown:
      return {"DOWN", XK_Down};
    case Code::kArrowLeft:
      return {"LEFT", XK_Left};
    case Code::kArrowRight:
      return {"RGHT", XK_Right};
    case Code::kMinus:
      return {"AE11", XK_minus};
    case Code::kEqual:
      return {"AE12", XK_equal};
    case Code::kBracketLeft:
      return {"AD11", XK_bracketleft};
    case Code::kBracketRight:
      return {"AD12", XK_bracketright};
    case Code::kBackslash:
      return {"BKSL", XK_backslash};
    case Code::kSemicolon:
      return {"AC10", XK_semicolon};
    case Code::kQuote:
      return {"AC11", XK_apostrophe};
    case Code::kBackquote:
      return {"TLDE", XK_grave};
    case Code::kComma:
      return {"AB08", XK_comma};
    case Code::kPeriod:
      return {"AB09", XK_period};
    case Code::kSlash:
      return {"AB10", XK_slash};
    default:
      return {"", NoSymbol};
  }
}

std::optional<KeyCode> find_keycode(Display* display, bool have_xkb, Code code) {
  const KeyPlace place = key_place(code);
  if (place.keysym == NoSymbol)
    return std::nullopt;
  if (have_xkb) {
    std::optional<KeyCode> found;
    if (XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd)) {
      if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names &&
          keyboard->names->keys) {
        for (unsigned kc = keyboard->min_key_code; kc <= keyboard->max_key_code; ++kc) {
          if (std::strncmp(keyboard->names->keys[kc].name, place.xkb_name, XkbKeyNameLength) == 0) {
            found = static_cast<KeyCode>(kc);
            break;
          }
        }
      }
      XkbFreeKeyboard(keyboard, 0, True);
    }
    if (found)
      return found;
  }
  const KeyCode keycode = XKeysymToKeycode(display, place.keysym);
  if (keycode == 0)
    return std::nullopt;
  return keycode;
}

// Which core modifier bits Alt, Super and the lock keys set on this server right now.
struct ModifierLayout {
  unsigned alt = 0;
  unsigned super = 0;
  std::vector<unsigned> locks;  // Caps Lock first, then Num Lock and Scroll Lock when mapped
};

ModifierLayout read_modifier_layout(Display* display) {
  int min_keycode = 0;
  int max_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  int per_keycode = 0;
  KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode),
                                        max_keycode - min_keycode + 1, &per_keycode);
  XModifierKeymap* map = XGetModifierMapping(display);

  // The modifier bit (Mod1..Mod5) that a key with one of `wanted` on it sets, or 0.
  const auto mask_of = [&](std::initializer_list<KeySym> wanted) -> unsigned {
    if (keysyms == nullptr || map == nullptr)
      return 0;
    for (int index = Mod1MapIndex; index <= Mod5MapIndex; ++index) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        const int keycode = map->modifiermap[index * map->max_keypermod + k];
        if (keycode < min_keycode || keycode > max_keycode)
          continue;
        const KeySym* row = keysyms + (keycode - min_keycode) * per_keycode;
        for (int level = 0; level < per_keycode; ++level) {
          if (std::find(wanted.begin(), wanted.end(), row[level]) != wanted.end())
            return 1u << index;
        }
      }
    }
    return 0;
  };

  ModifierLayout layout;
  layout.alt = mask_of({XK_Alt_L, XK_Alt_R});
  if (layout.alt == 0)
    layout.alt = mask_of({XK_Meta_L, XK_Meta_R});
  layout.super = mask_of({XK_Super_L, XK_Super_R});
  layout.locks.push_back(LockMask);
  for (const unsigned lock : {mask_of({XK_Num_Lock}), mask_of({XK_Scroll_Lock})}) {
    if (lock != 0 && lock != layout.alt && lock != layout.super &&
        std::find(layout.locks.begin(), layout.locks.end(), lock) == layout.locks.end())
      layout.locks.push_back(lock);
  }

  if (map != nullptr)
    XFreeModifiermap(map);
  if (keysyms != nullptr)
    XFree(keysyms);
  return layout;
}

struct Registration {
  Shortcut shortcut;
  KeyCode keycode = 0;
  unsigned mask = 0;                // the shortcut's own modifiers, as core bits
  unsigned lock_mask = 0;           // every lock bit that was considered
  std::vector<unsigned> lock_sets;  // each combination of lock bits grabbed with `mask`
  bool pressed = false;
};

void ungrab(Display* display, Window root, const Registration& registration) {
  for (const unsigned locks : registration.lock_sets)
    XUngrabKey(display, registration.keycode, registration.mask | locks, root);
}

}  // namespace

struct X11HotkeyService::Impl {
  Handler handler;
  Display* display = nullptr;
  std::string name;
  Window root = 0;
  bool have_xkb = false;
  int xkb_event_base = -1;
  bool detectable_repeat = false;
  bool keymap_changed = false;  // grab again once the events read so far are handled
  GSource* source = nullptr;
  std::vector<Registration> registrations;

  ~Impl();
  void attach(GMainContext* context);
  void handle(XEvent& event);
  // Where the shortcut's key and modifiers are on this server now, and the grabs that takes.
  Result<Registration> plan(const Shortcut& shortcut) const;
  // Makes the planned grabs; on an error none of them stays.
  Status grab(const Registration& registration);
  // The keymap changed: the key may sit on another keycode, a lock on another modifier.
  void grab_again();
  void on_press(const XKeyEvent& key);
  void on_release(const XKeyEvent& key);
  std::vector<Registration>::iterator find(const Shortcut& shortcut) {
    return std::find_if(registrations.begin(), registrations.end(),
                        [&](const Registration& r) { return r.shortcut == shortcut; });
  }
};

namespace {

struct EventSource {
  GSource base;
  X11HotkeyService::Impl* impl;  // cleared when the service goes away first
  gpointer fd_tag;
};

EventSource* as_event_source(GSource* source) {
  return reinterpret_cast<EventSource*>(source);
}

// Xlib may already have read events into its queue (during a sync, say), and then the socket
// stays quiet: so both the queue and the socket count as "ready".
gboolean source_prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  const EventSource* self = as_event_source(source);
  return self->impl != nullptr && XEventsQueued(self->impl->display, QueuedAlready) > 0;
}

gboolean source_check(GSource* source) {
  EventSource* self = as_event_source(source);
  if (self->impl == nullptr)
    return FALSE;
  if ((g_source_query_unix_fd(source, self->fd_tag) & (G_IO_IN | G_IO_HUP | G_IO_ERR)) != 0)
    return TRUE;
  return XEventsQueued(self->impl->display, QueuedAlready) > 0;
}

gboolean source_dispatch(GSource* source, GSourceFunc, gpointer) {
  EventSource* self = as_event_source(source);
  // `impl` is re-read after each event: the service may have been closed while handling it.
  while (self->impl != nullptr && XPending(self->impl->display) > 0) {
    XEvent event;
    XNextEvent(self->impl->display, &event);
    self->impl->handle(event);
  }
  // One new set of grabs for however many changes came in together.
  if (self->impl != nullptr && self->impl->keymap_changed)
    self->impl->grab_again();
  return self->impl != nullptr ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// g_source_new wants a non-const table but never writes to it.
const GSourceFuncs kSourceFuncs = {source_prepare, source_check, source_dispatch,
                                   nullptr,        nullptr,      nullptr};

}  // namespace

void X11HotkeyService::Impl::attach(GMainContext* context) {
  source = g_source_new(const_cast<GSourceFuncs*>(&kSourceFuncs), sizeof(EventSource));
  g_source_set_name(source, "x11 global shortcuts");
  EventSource* self = as_event_source(source);
  self->impl = this;
  self->fd_tag = g_source_add_unix_fd(source, ConnectionNumber(display),
                                      static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_attach(source, context);
}

X11HotkeyService::Impl::~Impl() {
  if (display != nullptr) {
    for (const Registration& registration : registrations)
      ungrab(display, root, registration);
    XSync(display, False);
  }
  if (source != nullptr) {
    as_event_source(source)->impl = nullptr;
    g_source_destroy(source);
    g_source_unref(source);
  }
  if (display != nullptr)
    XCloseDisplay(display);
}

void X11HotkeyService::Impl::handle(XEvent& event) {
  switch (event.type) {
    case KeyPress:
      on_press(event.xkey);
      break;
    case KeyRelease:
      on_release(event.xkey);
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(&event.xmapping);
      if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier)
        keymap_changed = true;
      break;
    default:
      if (have_xkb && event.type == xkb_event_base) {
        const auto& xkb = reinterpret_cast<const XkbAnyEvent&>(event);
        if (xkb.xkb_type == XkbNewKeyboardNotify || xkb.xkb_type == XkbMapNotify)
          keymap_changed = true;
      }
      break;
  }
}

void X11HotkeyService::Impl::grab_again() {
  keymap_changed = false;
  for (Registration& registration : registrations) {
    ungrab(display, root, registration);
    auto planned = plan(registration.shortcut);
    if (!planned) {
      // The key or a modifier is gone from the keyboard: nothing is grabbed until it is back.
      registration.lock_sets.clear();
      continue;
    }
    if (!grab(*planned))
      planned->lock_sets.clear();  // taken meanwhile by another program
    registration = std::move(*planned);
  }
  XSync(display, False);
}

// The handler is called last: it may unregister shortcuts or destroy the service.
void X11HotkeyService::Impl::on_press(const XKeyEvent& key) {
  for (Registration& registration : registrations) {
    if (registration.keycode != key.keycode)
      continue;
    if ((key.state & kCoreModifiers & ~registration.lock_mask) != registration.mask)
      continue;
    if (registration.pressed)
      return;  // auto-repeat while held
    registration.pressed = true;
    const Shortcut shortcut = registration.shortcut;
    handler(shortcut, ShortcutEvent{shortcut.id(), ShortcutState::pressed});
    return;
  }
}

void X11HotkeyService::Impl::on_release(const XKeyEvent& key) {
  for (Registration& registration : registrations) {
    if (!registration.pressed || registration.keycode != key.keycode)
      continue;
    // Without detectable auto-repeat the server sends a release and a press with the same time
    // for every repeat; the pair is not a real release.
    if (!detectable_repeat && XEventsQueued(display, QueuedAfterReading) > 0) {
      XEvent next;
      XPeekEvent(display, &next);
      if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time) {
        XNextEvent(display, &next);
        return;
      }
    }
    registration.pressed = false;
    const Shortcut shortcut = registration.shortcut;
    handler(shortcut, ShortcutEvent{shortcut.id(), ShortcutState::released});
    return;
  }
}

X11HotkeyService::X11HotkeyService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11HotkeyService::~X11HotkeyService() = default;

Result<std::unique_ptr<X11HotkeyService>> X11HotkeyService::open(Handler handler,
                                                                 GMainContext* context,
                                                                 const std::string& display_name) {
  std::string name = display_name;
  if (name.empty()) {
    const char* from_environment = g_getenv("DISPLAY");
    if (from_environment != nullptr)
      name = from_environment;
  }
  if (name.empty()) {
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0')
      return make_error(
          "no X11 display: this is a Wayland session without XWayland (DISPLAY is not set)");
    return make_error("no X11 display: DISPLAY is not set");
  }

  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  impl->display = XOpenDisplay(name.c_str());
  if (impl->display == nullptr)
    return make_error("cannot open X11 display \"" + name + "\"");
  impl->name = DisplayString(impl->display);
  impl->root = DefaultRootWindow(impl->display);

  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  if (XkbLibraryVersion(&major, &minor) &&
      XkbQueryExtension(impl->display, &opcode, &event_base, &error_base, &major, &minor)) {
    impl->have_xkb = true;
    impl->xkb_event_base = event_base;
    // A new keymap (another layout, or the one a Wayland compositor hands XWayland) comes as
    // these; the core MappingNotify covers servers that send only that.
    const unsigned long changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(impl->display, XkbUseCoreKbd, changes, changes);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(impl->display, True, &supported);
    impl->detectable_repeat = supported == True;
  }

  impl->attach(context);
  return std::unique_ptr<X11HotkeyService>(new X11HotkeyService(std::move(impl)));
}

Result<Registration> X11HotkeyService::Impl::plan(const Shortcut& shortcut) const {
  const std::optional<KeyCode> keycode = find_keycode(display, have_xkb, shortcut.key);
  if (!keycode)
    return make_error("the keyboard of display " + name + " has no key " +
                      std::string(code_name(shortcut.key)));

  const ModifierLayout layout = read_modifier_layout(display);
  Registration registration;
  registration.shortcut = shortcut;
  registration.keycode = *keycode;
  if (shortcut.mods.has_shift())
    registration.mask |= ShiftMask;
  if (shortcut.mods.has_control())
    registration.mask |= ControlMask;
  if (shortcut.mods.has_alt()) {
    if (layout.alt == 0)
      return make_error("no modifier carries Alt on display " + name);
    registration.mask |= layout.alt;
  }
  if (shortcut.mods.has_super()) {
    if (layout.super == 0)
      return make_error("no modifier carries Super on display " + name);
    registration.mask |= layout.super;
  }
  const size_t lock_count = layout.locks.size();
  for (size_t subset = 0; subset < (size_t{1} << lock_count); ++subset) {
    unsigned locks = 0;
    for (size_t i = 0; i < lock_count; ++i) {
      if ((subset & (size_t{1} << i)) != 0)
        locks |= layout.locks[i];
    }
    registration.lock_mask |= locks;
    registration.lock_sets.push_back(locks);
  }
  return registration;
}

Status X11HotkeyService::Impl::grab(const Registration& registration) {
  std::optional<x11::XError> error;
  {
    x11::ErrorTrap trap(display);
    for (const unsigned locks : registration.lock_sets) {
      XGrabKey(display, registration.keycode, registration.mask | locks, root, False, GrabModeAsync,
               GrabModeAsync);
    }
    error = trap.sync();
    // Some of the grabs may have been made before one failed: none of them may stay.
    if (error)
      ungrab(display, root, registration);
  }
  if (!error)
    return ok_status();
  const std::string text = registration.shortcut.to_string();
  if (error->code == BadAccess)
    return make_error(text + " is already taken: another program on display " + name +
                      " holds it as a global shortcut");
  return make_error("cannot grab " + text + " on display " + name + ": " + error->text);
}

Status X11HotkeyService::register_shortcut(const Shortcut& shortcut) {
  Impl& self = *impl_;
  if (self.find(shortcut) != self.registrations.end())
    return make_error(shortcut.to_string() + " is already registered");
  auto registration = self.plan(shortcut);
  if (!registration)
    return registration.error();
  if (Status grabbed = self.grab(*registration); !grabbed)
    return grabbed;
  self.registrations.push_back(std::move(*registration));
  return ok_status();
}

void X11HotkeyService::bind(const Shortcut& shortcut, const std::string& /*description*/,
                            Done done) {
  done(register_shortcut(shortcut));
}

Status X11HotkeyService::unregister(const Shortcut& shortcut) {
  Impl& self = *impl_;
  const auto found = self.find(shortcut);
  if (found == self.registrations.end())
    return make_error(shortcut.to_string() + " is not registered");
  ungrab(self.display, self.root, *found);
  self.registrations.erase(found);
  XSync(self.display, False);
  return ok_status();
}

Status X11HotkeyService::unregister_all() {
  Impl& self = *impl_;
  for (const Registration& registration : self.registrations)
    ungrab(self.display, self.root, registration);
  self.registrations.clear();
  XSync(self.display, False);
  return ok_status();
}

bool X11HotkeyService::is_registered(const Shortcut& shortcut) const {
  return impl_->find(shortcut) != impl_->registrations.end();
}

std::vector<Shortcut> X11HotkeyService::registered() const {
  std::vector<Shortcut> shortcuts;
  for (const Registration& registration : impl_->registrations)
    shortcuts.push_back(registration.shortcut);
  return shortcuts;
}

const std::string& X11HotkeyService::display_name() const {
  return impl_->name;
}

}  // namespace platform::hotkey
