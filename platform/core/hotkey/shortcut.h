#pragma once
// A system-wide key combination as the hot-key service sees it: a set of modifiers and one
// physical key named by its KeyboardEvent code ("Space", "KeyA", "F5"). No windowing system here,
// so the same value works for every back-end and for tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform::hotkey {

// A bit set of modifier keys. Left and right keys are not told apart.
class Modifiers {
 public:
  enum Bit : uint8_t { kShift = 1u << 0, kControl = 1u << 1, kAlt = 1u << 2, kSuper = 1u << 3 };
  static constexpr uint8_t kAll = kShift | kControl | kAlt | kSuper;

  constexpr Modifiers() = default;
  static constexpr Modifiers from_bits(uint8_t bits) { return Modifiers(bits & kAll); }
  static constexpr Modifiers none() { return Modifiers(); }
  static constexpr Modifiers shift() { return Modifiers(kShift); }
  static constexpr Modifiers control() { return Modifiers(kControl); }
  static constexpr Modifiers alt() { return Modifiers(kAlt); }
  // The Windows / Command / Meta key.
  static constexpr Modifiers super() { return Modifiers(kSuper); }

  constexpr uint8_t bits() const { return bits_; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool has(Modifiers other) const { return (bits_ & other.bits_) == other.bits_; }
  constexpr bool has_shift() const { return (bits_ & kShift) != 0; }
  constexpr bool has_control() const { return (bits_ & kControl) != 0; }
  constexpr bool has_alt() const { return (bits_ & kAlt) != 0; }
  constexpr bool has_super() const { return (bits_ & kSuper) != 0; }

  friend constexpr Modifiers operator|(Modifiers a, Modifiers b) {
    return Modifiers(static_cast<uint8_t>(a.bits_ | b.bits_));
  }
  friend constexpr bool operator==(Modifiers a, Modifiers b) = default;

 private:
  constexpr explicit Modifiers(uint8_t bits) : bits_(bits) {}
  uint8_t bits_ = 0;
};

// Physical keys, named as the KeyboardEvent code values name them. The numbers are part of a
// shortcut's identifier, so existing ones never change; new keys go at the end.
enum class Code : uint16_t {
  // clang-format off
  kKeyA = 1, kKeyB, kKeyC, kKeyD, kKeyE, kKeyF, kKeyG, kKeyH, kKeyI, kKeyJ, kKeyK, kKeyL, kKeyM,
  kKeyN, kKeyO, kKeyP, kKeyQ, kKeyR, kKeyS, kKeyT, kKeyU, kKeyV, kKeyW, kKeyX, kKeyY, kKeyZ,
  kDigit0, kDigit1, kDigit2, kDigit3, kDigit4, kDigit5, kDigit6, kDigit7, kDigit8, kDigit9,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kSpace, kEnter, kEscape, kTab, kBackspace, kDelete, kInsert, kHome, kEnd, kPageUp, kPageDown,
  kArrowUp, kArrowDown, kArrowLeft, kArrowRight,
  kMinus, kEqual, kBracketLeft, kBracketRight, kBackslash, kSemicolon, kQuote, kBackquote,
  kComma, kPeriod, kSlash,
  // clang-format on
};
inline constexpr uint16_t kFirstCode = static_cast<uint16_t>(Code::kKeyA);
inline constexpr uint16_t kLastCode = static_cast<uint16_t>(Code::kSlash);

// "Space", "KeyA", "F12", ...
std::string_view code_name(Code code);
// Exact code names ("KeyA", "Digit1", "ArrowUp"), case-insensitively, and the short forms that
// accelerator strings use: "A", "1", "Esc", "Return", "Up".
std::optional<Code> parse_code(std::string_view text);

struct Shortcut {
  Modifiers mods;
  Code key = Code::kSpace;

  // Modifier bits above the key code: unique for every (modifiers, key) pair.
  constexpr uint32_t id() const {
    return (static_cast<uint32_t>(mods.bits()) << 16) | static_cast<uint32_t>(key);
  }

  friend constexpr bool operator==(const Shortcut& a, const Shortcut& b) {
    return a.mods == b.mods && a.key == b.key && a.id() == b.id();
  }

  // "Control+Alt+Shift+Super+Space": modifiers in that order, then the key's code name.
  std::string to_string() const;
  // Modifiers and one key joined by '+', case-insensitive, blanks around parts ignored.
  // Modifier names: Shift; Control, Ctrl, CommandOrControl, CmdOrCtrl; Alt, Option;
  // Super, Meta, Command, Cmd, Win.
  static Result<Shortcut> parse(std::string_view text);
};

enum class ShortcutState { pressed, released };

// What the service reports for a registered shortcut.
struct ShortcutEvent {
  uint32_t id = 0;
  ShortcutState state = ShortcutState::pressed;
  friend bool operator==(const ShortcutEvent&, const ShortcutEvent&) = default;
};

}  // namespace platform::hotkey
