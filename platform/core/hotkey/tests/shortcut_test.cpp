/*
 * Checks the text form, the numeric identifier and the equality of shortcuts, along with the
 * masking of modifier bits. Two tables feed Shortcut::parse, one with texts it must accept and one
 * with texts it must reject with a telling message. The remaining tests walk the whole range from
 * kFirstCode to kLastCode, with every modifier set, so a key added at the end of Code is covered
 * once kLastCode follows it.
 */
#include "platform/core/hotkey/shortcut.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform::hotkey {
namespace {

const Modifiers kCtrlShift = Modifiers::control() | Modifiers::shift();

// One accepted text, the parts it must yield and the canonical text those parts format to, which
// often differs from the input.
struct ParseCase {
  std::string text;
  Modifiers mods;
  Code key;
  std::string formatted;
};

class ShortcutParse : public testing::TestWithParam<ParseCase> {};

// Parsing and formatting are checked together: "Option+Esc" must give kAlt and kEscape, then print
// as "Alt+Escape".
TEST_P(ShortcutParse, ReadsModifiersAndKeyAndFormatsCanonically) {
  const ParseCase& c = GetParam();
  const auto parsed = Shortcut::parse(c.text);
  ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message;
  EXPECT_EQ(parsed->mods, c.mods) << c.text;
  EXPECT_EQ(parsed->key, c.key) << c.text;
  EXPECT_EQ(parsed->to_string(), c.formatted);
}

// Covers letter case, blanks around parts, modifier aliases, short key names and keys without a
// modifier. The row with all four modifiers gives them in reverse to show that the output order
// does not follow the input.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ShortcutParse,
    testing::Values(
        ParseCase{"Control+Shift+Space", kCtrlShift, Code::kSpace, "Control+Shift+Space"},
        ParseCase{"ctrl+SHIFT+space", kCtrlShift, Code::kSpace, "Control+Shift+Space"},
        ParseCase{" Shift + Control +Space ", kCtrlShift, Code::kSpace, "Control+Shift+Space"},
        ParseCase{"CmdOrCtrl+KeyA", Modifiers::control(), Code::kKeyA, "Control+KeyA"},
        ParseCase{"CommandOrControl+z", Modifiers::control(), Code::kKeyZ, "Control+KeyZ"},
        ParseCase{"Alt+F4", Modifiers::alt(), Code::kF4, "Alt+F4"},
        ParseCase{"Option+Esc", Modifiers::alt(), Code::kEscape, "Alt+Escape"},
        ParseCase{"Meta+1", Modifiers::super(), Code::kDigit1, "Super+Digit1"},
        ParseCase{"Win+Up", Modifiers::super(), Code::kArrowUp, "Super+ArrowUp"},
        ParseCase{"Shift+Return", Modifiers::shift(), Code::kEnter, "Shift+Enter"},
        ParseCase{"Super+Alt+Shift+Control+Tab", Modifiers::from_bits(Modifiers::kAll), Code::kTab,
                  "Control+Alt+Shift+Super+Tab"},
        ParseCase{"F12", Modifiers::none(), Code::kF12, "F12"},
        ParseCase{"0", Modifiers::none(), Code::kDigit0, "Digit0"},
        ParseCase{"Control+Digit9", Modifiers::control(), Code::kDigit9, "Control+Digit9"},
        ParseCase{"Control+ArrowRight", Modifiers::control(), Code::kArrowRight,
                  "Control+ArrowRight"},
        ParseCase{"Shift+Slash", Modifiers::shift(), Code::kSlash, "Shift+Slash"}));

// A text that must fail and a fragment its message must contain; the rest of the wording is free
// to change.
struct RejectCase {
  std::string text;
  std::string error_mentions;
};

class ShortcutReject : public testing::TestWithParam<RejectCase> {};

TEST_P(ShortcutReject, FailsWithATextNamingTheProblem) {
  const RejectCase& c = GetParam();
  const auto parsed = Shortcut::parse(c.text);
  ASSERT_FALSE(parsed.ok()) << c.text << " parsed as " << parsed->to_string();
  EXPECT_NE(parsed.error().message.find(c.error_mentions), std::string::npos)
      << "error for \"" << c.text << "\": " << parsed.error().message;
}

// A stray '+' at either end or in the middle makes an empty part. The key must come last: in
// "Space+Control" the part after the key counts as a second key, although it names a modifier.
// Repeats are found by meaning and not by spelling, so "Ctrl+CmdOrCtrl+Space" names Control twice.
INSTANTIATE_TEST_SUITE_P(Rejected, ShortcutReject,
                         testing::Values(RejectCase{"", "empty"}, RejectCase{"   ", "empty"},
                                         RejectCase{"Control+", "empty part"},
                                         RejectCase{"+Space", "empty part"},
                                         RejectCase{"Control++Space", "empty part"},
                                         RejectCase{"Control+Shift", "no key"},
                                         RejectCase{"Space+Control", "more than one key"},
                                         RejectCase{"KeyA+KeyB", "more than one key"},
                                         RejectCase{"Control+Shift+Space+", "empty part"},
                                         RejectCase{"Control+Control+Space", "repeated"},
                                         RejectCase{"Ctrl+CmdOrCtrl+Space", "repeated"},
                                         RejectCase{"Hyper+Space", "unknown key \"Hyper\""},
                                         RejectCase{"Control+Spacebar", "unknown key \"Spacebar\""},
                                         RejectCase{"F13", "unknown key"},
                                         RejectCase{"Control+Key", "unknown key"}));

// Every key with every modifier set: the identifier tells them all apart and keeps both parts.
TEST(ShortcutId, IsUniqueAndMadeOfModifierBitsAndKeyCode) {
  std::set<uint32_t> ids;
  // kAll is 15, so the bits run from 0 to 15 and the counter cannot wrap. With key codes 1 to 74
  // that makes 16 * 74 = 1184 identifiers.
  for (uint8_t bits = 0; bits <= Modifiers::kAll; ++bits) {
    for (uint16_t code = kFirstCode; code <= kLastCode; ++code) {
      const Shortcut shortcut{Modifiers::from_bits(bits), static_cast<Code>(code)};
      // insert reports false in second when the value was already in the set, which here means two
      // shortcuts share an identifier.
      EXPECT_TRUE(ids.insert(shortcut.id()).second) << shortcut.to_string();
      EXPECT_EQ(shortcut.id() >> 16, bits);
      EXPECT_EQ(shortcut.id() & 0xFFFF, code);
    }
  }
  // Control is 2 and Shift is 1, so the upper half is 3; Space is code 49, or 0x31, and the
  // identifier is 0x30031.
  EXPECT_EQ((Shortcut{kCtrlShift, Code::kSpace}.id()),
            (uint32_t{Modifiers::kControl | Modifiers::kShift} << 16) |
                static_cast<uint32_t>(Code::kSpace));
}

// The order in which modifiers are combined must not matter, while one modifier more, one fewer or
// another key must each break equality.
TEST(ShortcutEquality, NeedsTheSameModifiersAndKey) {
  const Shortcut quick{kCtrlShift, Code::kSpace};
  EXPECT_EQ(quick, (Shortcut{Modifiers::shift() | Modifiers::control(), Code::kSpace}));
  EXPECT_EQ(quick, *Shortcut::parse("Ctrl+Shift+Space"));
  EXPECT_NE(quick, (Shortcut{kCtrlShift | Modifiers::alt(), Code::kSpace}));
  EXPECT_NE(quick, (Shortcut{kCtrlShift | Modifiers::super(), Code::kSpace}));
  EXPECT_NE(quick, (Shortcut{Modifiers::control(), Code::kSpace}));
  EXPECT_NE(quick, (Shortcut{Modifiers::shift(), Code::kSpace}));
  EXPECT_NE(quick, (Shortcut{kCtrlShift, Code::kEnter}));
}

// Guards the name table against gaps, duplicates and names that parse_code does not read back.
// Every canonical text must parse to the shortcut it came from.
TEST(ShortcutText, EveryKeyAndModifierSetSurvivesFormatThenParse) {
  std::set<std::string> names;
  for (uint16_t code = kFirstCode; code <= kLastCode; ++code) {
    const std::string_view name = code_name(static_cast<Code>(code));
    // An assertion that stops the test, because the checks below mean nothing for a key without a
    // name.
    ASSERT_FALSE(name.empty()) << code;
    EXPECT_TRUE(names.insert(std::string(name)).second) << name << " named twice";
    EXPECT_EQ(parse_code(name), static_cast<Code>(code)) << name;
    for (uint8_t bits = 0; bits <= Modifiers::kAll; ++bits) {
      const Shortcut shortcut{Modifiers::from_bits(bits), static_cast<Code>(code)};
      const auto again = Shortcut::parse(shortcut.to_string());
      ASSERT_TRUE(again.ok()) << shortcut.to_string() << ": " << again.error().message;
      EXPECT_EQ(*again, shortcut);
    }
  }
  // Codes start at 1, so 0 and the number just past the last key are the nearest values outside
  // the range; both must give an empty name.
  EXPECT_EQ(code_name(static_cast<Code>(0)), "");
  EXPECT_EQ(code_name(static_cast<Code>(kLastCode + 1)), "");
}

TEST(Modifiers, KeepOnlyKnownBits) {
  // from_bits drops unknown bits without an error: 0xFF becomes 0x0F.
  EXPECT_EQ(Modifiers::from_bits(0xFF).bits(), Modifiers::kAll);
  EXPECT_TRUE(kCtrlShift.has(Modifiers::control()));
  // has asks for all the given bits, not just one: Control and Shift are 3, Control and Alt are 6,
  // and 3 & 6 is 2, which is not 6.
  EXPECT_FALSE(kCtrlShift.has(Modifiers::control() | Modifiers::alt()));
  EXPECT_TRUE(Modifiers::none().empty());
}

}  // namespace
}  // namespace platform::hotkey
