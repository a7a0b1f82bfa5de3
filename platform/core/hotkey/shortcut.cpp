/*
 * Turns accelerator text such as "Ctrl+Shift+A" into modifiers and one key code, and back.
 * Shortcut::parse cuts the text at each "+" and tries every part as a modifier first and then,
 * through parse_code, as a key. to_string writes one fixed spelling using the names that
 * parse_code also accepts, so for a valid key its output parses back to an equal shortcut. The
 * tables are constant, and names are matched without regard to case.
 */
#include "platform/core/hotkey/shortcut.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace platform::hotkey {
namespace {

// Indexed by the numeric value of Code, so the names must stay in the order of that enum. Too many
// names do not compile, but one too few silently leaves an empty name at the end.
constexpr std::array<std::string_view, kLastCode + 1> kCodeNames = {
    "",                                                                    //
    "KeyA",      "KeyB",      "KeyC",        "KeyD",         "KeyE",       //
    "KeyF",      "KeyG",      "KeyH",        "KeyI",         "KeyJ",       //
    "KeyK",      "KeyL",      "KeyM",        "KeyN",         "KeyO",       //
    "KeyP",      "KeyQ",      "KeyR",        "KeyS",         "KeyT",       //
    "KeyU",      "KeyV",      "KeyW",        "KeyX",         "KeyY",       //
    "KeyZ",                                                                //
    "Digit0",    "Digit1",    "Digit2",      "Digit3",       "Digit4",     //
    "Digit5",    "Digit6",    "Digit7",      "Digit8",       "Digit9",     //
    "F1",        "F2",        "F3",          "F4",           "F5",         //
    "F6",        "F7",        "F8",          "F9",           "F10",        //
    "F11",       "F12",                                                    //
    "Space",     "Enter",     "Escape",      "Tab",          "Backspace",  //
    "Delete",    "Insert",    "Home",        "End",          "PageUp",     //
    "PageDown",                                                            //
    "ArrowUp",   "ArrowDown", "ArrowLeft",   "ArrowRight",                 //
    "Minus",     "Equal",     "BracketLeft", "BracketRight", "Backslash",
    "Semicolon", "Quote",     "Backquote",   "Comma",        "Period",  //
    "Slash",
};

// Other spellings that accelerator strings commonly use.
constexpr std::pair<std::string_view, Code> kCodeAliases[] = {
    {"Esc", Code::kEscape},         {"Return", Code::kEnter},   {"Up", Code::kArrowUp},
    {"Down", Code::kArrowDown},     {"Left", Code::kArrowLeft}, {"Right", Code::kArrowRight},
    {"Del", Code::kDelete},         {"PgUp", Code::kPageUp},    {"PgDn", Code::kPageDown},
    {"Backtick", Code::kBackquote},
};

// Several spellings share one modifier. Note that "Cmd" alone is super, while "CmdOrCtrl" and its
// variants are control.
constexpr std::pair<std::string_view, Modifiers> kModifierNames[] = {
    {"Shift", Modifiers::shift()},
    {"Control", Modifiers::control()},
    {"Ctrl", Modifiers::control()},
    {"CommandOrControl", Modifiers::control()},
    {"CmdOrCtrl", Modifiers::control()},
    {"CommandOrCtrl", Modifiers::control()},
    {"CmdOrControl", Modifiers::control()},
    {"Alt", Modifiers::alt()},
    {"Option", Modifiers::alt()},
    {"Super", Modifiers::super()},
    {"Meta", Modifiers::super()},
    {"Command", Modifiers::super()},
    {"Cmd", Modifiers::super()},
    {"Win", Modifiers::super()},
};

// The sizes are compared first, so the index is valid in both texts. The casts are needed because
// std::tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Returns a view into the same characters, so it is valid only as long as the caller's text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

std::optional<Modifiers> parse_modifier(std::string_view text) {
  for (const auto& [name, mods] : kModifierNames) {
    if (iequals(name, text))
      return mods;
  }
  return std::nullopt;
}

}  // namespace

std::string_view code_name(Code code) {
  const auto index = static_cast<uint16_t>(code);
  // A value outside the table gives an empty name instead of reading past the array.
  if (index < kFirstCode || index > kLastCode)
    return {};
  return kCodeNames[index];
}

// Tries the full names, then the aliases, then single characters, so "KeyA", "keya" and "a" all
// give the same code.
std::optional<Code> parse_code(std::string_view text) {
  for (uint16_t i = kFirstCode; i <= kLastCode; ++i) {
    if (iequals(kCodeNames[i], text))
      return static_cast<Code>(i);
  }
  for (const auto& [name, code] : kCodeAliases) {
    if (iequals(name, text))
      return code;
  }
  if (text.size() == 1) {
    const auto c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[0])));
    // Counts on the letters, and below on the digits, having consecutive codes: "c" is 2 after
    // kKeyA, which is KeyC, and "7" is 7 after kDigit0.
    if (c >= 'A' && c <= 'Z')
      return static_cast<Code>(static_cast<uint16_t>(Code::kKeyA) + (c - 'A'));
    if (c >= '0' && c <= '9')
      return static_cast<Code>(static_cast<uint16_t>(Code::kDigit0) + (c - '0'));
  }
  return std::nullopt;
}

// The order is fixed whatever the input was: "shift+ctrl+a" comes back as "Control+Shift+KeyA".
std::string Shortcut::to_string() const {
  std::string text;
  if (mods.has_control())
    text += "Control+";
  if (mods.has_alt())
    text += "Alt+";
  if (mods.has_shift())
    text += "Shift+";
  if (mods.has_super())
    text += "Super+";
  text += code_name(key);
  return text;
}

Result<Shortcut> Shortcut::parse(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  // Blank text gets a message of its own; the loop would call it an empty part.
  if (trim(text).empty())
    return make_error("empty shortcut");

  Modifiers mods;
  std::optional<Code> key;
  size_t start = 0;
  // The comparison includes the end of the text so that a trailing "+" is noticed: in "Ctrl+",
  // start becomes 5, equal to the size, and the empty part there is refused.
  while (start <= text.size()) {
    // Without a further "+", find returns npos and min turns it into the end of the text; start
    // then lands one past the end and the loop stops.
    const size_t end = std::min(text.find('+', start), text.size());
    const std::string_view part = trim(text.substr(start, end - start));
    start = end + 1;

    if (part.empty())
      return make_error("empty part in shortcut " + quoted);
    // Once a key is set, any further part is an error, so both "A+B" and "A+Ctrl" fail here.
    if (key)
      return make_error("shortcut " + quoted +
                        " has more than one key, or a modifier after the key");
    if (const auto mod = parse_modifier(part)) {
      // Compares the modifier, not its spelling, so "Ctrl+Control+A" counts as a repeat.
      if (mods.has(*mod))
        return make_error("modifier \"" + std::string(part) + "\" repeated in shortcut " + quoted);
      mods = mods | *mod;
      continue;
    }
    key = parse_code(part);
    if (!key)
      return make_error("unknown key \"" + std::string(part) + "\" in shortcut " + quoted);
  }
  // Reached with modifiers alone, as in "Ctrl+Shift".
  if (!key)
    return make_error("shortcut " + quoted + " has no key");
  return Shortcut{mods, *key};
}

}  // namespace platform::hotkey
