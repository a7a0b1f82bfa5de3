/*
 * Packs a shortcut into one 32-bit number: key_code finds the key's part, and qt_key then sets one
 * bit for each modifier. A key without a code ends the conversion before the modifiers are looked
 * at, so the result is never a number made of modifiers alone.
 */
#include "platform/gtk/hotkey/qt_key.h"

namespace platform::hotkey {
namespace {

// Qt's modifier bits, as they sit above the key code.
constexpr int32_t kShift = 0x02000000;
constexpr int32_t kControl = 0x04000000;
constexpr int32_t kAlt = 0x08000000;
constexpr int32_t kMeta = 0x10000000;

// Qt's codes for the keys with no printable character start here.
constexpr int32_t kSpecial = 0x01000000;

std::optional<int32_t> key_code(Code code) {
  const auto value = static_cast<int32_t>(code);
  // Letters take the capital's code whether or not Shift is held; kKeyQ gives 'A' + 16, which is
  // 0x51. Shift shows only in its own bit.
  if (code >= Code::kKeyA && code <= Code::kKeyZ)
    return 'A' + (value - static_cast<int32_t>(Code::kKeyA));
  if (code >= Code::kDigit0 && code <= Code::kDigit9)
    return '0' + (value - static_cast<int32_t>(Code::kDigit0));
  // The function keys follow one another from kSpecial + 0x30, so F12, at offset 11, becomes
  // 0x0100003b.
  if (code >= Code::kF1 && code <= Code::kF12)
    return kSpecial + 0x30 + (value - static_cast<int32_t>(Code::kF1));
  switch (code) {
    case Code::kSpace:
      return 0x20;
    case Code::kEscape:
      return kSpecial + 0x00;
    case Code::kTab:
      return kSpecial + 0x01;
    case Code::kBackspace:
      return kSpecial + 0x03;
    case Code::kEnter:
      return kSpecial + 0x04;  // Return, the main keyboard's
    case Code::kInsert:
      return kSpecial + 0x06;
    case Code::kDelete:
      return kSpecial + 0x07;
    case Code::kHome:
      return kSpecial + 0x10;
    case Code::kEnd:
      return kSpecial + 0x11;
    case Code::kArrowLeft:
      return kSpecial + 0x12;
    case Code::kArrowUp:
      return kSpecial + 0x13;
    case Code::kArrowRight:
      return kSpecial + 0x14;
    case Code::kArrowDown:
      return kSpecial + 0x15;
    case Code::kPageUp:
      return kSpecial + 0x16;
    case Code::kPageDown:
      return kSpecial + 0x17;
    case Code::kMinus:
      return '-';
    case Code::kEqual:
      return '=';
    case Code::kBracketLeft:
      return '[';
    case Code::kBracketRight:
      return ']';
    case Code::kBackslash:
      return '\\';
    case Code::kSemicolon:
      return ';';
    case Code::kQuote:
      return '\'';
    case Code::kBackquote:
      return '`';
    case Code::kComma:
      return ',';
    case Code::kPeriod:
      return '.';
    case Code::kSlash:
      return '/';
    // A new Code value lands here until it gets a case of its own, and qt_key passes the nullopt
    // on.
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<int32_t> qt_key(const Shortcut& shortcut) {
  const auto key = key_code(shortcut.key);
  if (!key)
    return std::nullopt;
  int32_t out = *key;
  // No modifier bit overlaps a key code, not even the kSpecial bit, so OR loses nothing.
  // Shift+ArrowDown is 0x01000015 | 0x02000000 = 0x03000015, and Control+Shift+Space is 0x20 |
  // 0x02000000 | 0x04000000 = 0x06000020.
  if (shortcut.mods.has_shift())
    out |= kShift;
  if (shortcut.mods.has_control())
    out |= kControl;
  if (shortcut.mods.has_alt())
    out |= kAlt;
  if (shortcut.mods.has_super())
    out |= kMeta;
  return out;
}

}  // namespace platform::hotkey
