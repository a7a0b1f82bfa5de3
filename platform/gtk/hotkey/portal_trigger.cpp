/*
 * Builds the trigger text in two steps: portal_trigger writes a prefix for each modifier that is
 * set, then appends what keysym_name gives for the key. Runs of letters, digits and function keys
 * are worked out by arithmetic, the other keys by a table. Nothing is kept between calls, and
 * neither function reports a failure.
 */
#include "platform/gtk/hotkey/portal_trigger.h"

#include <string_view>

namespace platform::hotkey {

std::string keysym_name(Code code) {
  const auto value = static_cast<unsigned>(code);
  // The offset into the run picks the character, so the codes from kKeyA to kKeyZ must stay
  // consecutive: kKeyQ lies 16 past kKeyA and gives 'a' + 16, which is "q".
  if (code >= Code::kKeyA && code <= Code::kKeyZ)
    return std::string(1, static_cast<char>('a' + (value - static_cast<unsigned>(Code::kKeyA))));
  if (code >= Code::kDigit0 && code <= Code::kDigit9)
    return std::string(1, static_cast<char>('0' + (value - static_cast<unsigned>(Code::kDigit0))));
  // Function keys count from 1, hence the added one: kF11 has offset 10 and gives "F11".
  if (code >= Code::kF1 && code <= Code::kF12)
    return "F" + std::to_string(value - static_cast<unsigned>(Code::kF1) + 1);
  switch (code) {
    case Code::kSpace:
      return "space";
    case Code::kEnter:
      return "Return";
    case Code::kEscape:
      return "Escape";
    case Code::kTab:
      return "Tab";
    case Code::kBackspace:
      return "BackSpace";
    case Code::kDelete:
      return "Delete";
    case Code::kInsert:
      return "Insert";
    case Code::kHome:
      return "Home";
    case Code::kEnd:
      return "End";
    case Code::kPageUp:
      return "Page_Up";
    case Code::kPageDown:
      return "Page_Down";
    case Code::kArrowUp:
      return "Up";
    case Code::kArrowDown:
      return "Down";
    case Code::kArrowLeft:
      return "Left";
    case Code::kArrowRight:
      return "Right";
    case Code::kMinus:
      return "minus";
    case Code::kEqual:
      return "equal";
    case Code::kBracketLeft:
      return "bracketleft";
    case Code::kBracketRight:
      return "bracketright";
    case Code::kBackslash:
      return "backslash";
    case Code::kSemicolon:
      return "semicolon";
    case Code::kQuote:
      return "apostrophe";
    case Code::kBackquote:
      return "grave";
    case Code::kComma:
      return "comma";
    case Code::kPeriod:
      return "period";
    case Code::kSlash:
      return "slash";
    // A code with no case goes out under its code_name, where qt_key would answer nullopt.
    default:
      return std::string(code_name(code));
  }
}

std::string portal_trigger(const Shortcut& shortcut) {
  std::string out;
  // The '+' follows each modifier, so the key can be appended directly and a shortcut without
  // modifiers gets no stray sign.
  const auto add = [&out](bool on, std::string_view name) {
    if (on) {
      out += name;
      out += '+';
    }
  };
  // These calls fix the order, however the shortcut was written: Super+Alt+Shift+Control+KeyQ
  // becomes "CTRL+ALT+SHIFT+LOGO+q".
  add(shortcut.mods.has_control(), "CTRL");
  add(shortcut.mods.has_alt(), "ALT");
  add(shortcut.mods.has_shift(), "SHIFT");
  add(shortcut.mods.has_super(), "LOGO");
  return out + keysym_name(shortcut.key);
}

}  // namespace platform::hotkey
