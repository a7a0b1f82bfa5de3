/*
 * Feeds raw page messages to parse_message and checks that the result is either a command with its
 * arguments or an error with a readable reason. The tables pin down which check wins when several
 * would fail, since a page sees only one reason. The longer tests probe the edges: number range,
 * surrogates, nesting depth, NUL bytes, text that stops inside a character, and the size limit.
 * The limits apply to the whole message, so the wrapper around the arguments counts towards them.
 */
#include "platform/core/bridge/message.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf8.h"

namespace platform::bridge {
namespace {

TEST(Message, WellFormedMessages) {
  auto full = parse_message(R"({"cmd": "plugin:window|title", "args": {"a": [1, "\u00e9"]}})");
  ASSERT_TRUE(full.ok()) << full.error().message;
  EXPECT_EQ(full->command, "plugin:window|title");
  EXPECT_EQ(full->args, (Json{{"a", {1, "\xc3\xa9"}}}));

  auto bare = parse_message(R"({"cmd": "show_main"})");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->command, "show_main");
  // Arguments that are left out read as an empty object, so a handler can look up members without
  // a null check. An explicit null is refused, as the table of malformed messages shows.
  EXPECT_TRUE(bare->args.is_object());
  EXPECT_TRUE(bare->args.empty());

  // Other members are the primitive's business (callback ids and the like), not an error.
  EXPECT_TRUE(parse_message(R"({"cmd": "x", "args": {}, "extra": 1})").ok());
}

struct MalformedCase {
  std::string raw;
  std::string error;  // the whole text, or its start when it ends in "..."
};

TEST(Message, MalformedMessagesEachGetTheirError) {
  // The order of checks shows here. A lone \xc3 is no JSON either but is reported as bad UTF-8,
  // and 600 nested arrays are reported as too deep, not as "not a JSON object". A UTF-8 error
  // gives the zero-based offset where the bad sequence starts: in {"cmd": "a\xc3"} the "a" is byte
  // 9 and \xc3 is byte 10.
  const MalformedCase cases[] = {
      {"", "message is not valid JSON: ..."},
      {"{\"cmd\": ", "message is not valid JSON: ..."},
      {"cmd=show_main", "message is not valid JSON: ..."},
      {"{\"cmd\": \"a\"} trailing", "message is not valid JSON: ..."},
      {"[\"show_main\"]", "message is not a JSON object"},
      {"\"show_main\"", "message is not a JSON object"},
      {"null", "message is not a JSON object"},
      {"42", "message is not a JSON object"},
      {"{}", "message has no command name (\"cmd\")"},
      {"{\"command\": \"show_main\"}", "message has no command name (\"cmd\")"},
      {"{\"cmd\": 7}", "command name (\"cmd\") is not a string"},
      {"{\"cmd\": null}", "command name (\"cmd\") is not a string"},
      {"{\"cmd\": [\"show_main\"]}", "command name (\"cmd\") is not a string"},
      {"{\"cmd\": \"\"}", "command name (\"cmd\") is empty"},
      {"{\"cmd\": \"x\", \"args\": []}", "arguments (\"args\") are not a JSON object"},
      {"{\"cmd\": \"x\", \"args\": \"a=1\"}", "arguments (\"args\") are not a JSON object"},
      {"{\"cmd\": \"x\", \"args\": null}", "arguments (\"args\") are not a JSON object"},
      {"{\"cmd\": \"x\", \"args\": 3}", "arguments (\"args\") are not a JSON object"},
      // Invalid UTF-8: a stray continuation byte, a truncated sequence, an overlong "/", an
      // encoded surrogate, a code point above U+10FFFF, a byte that never occurs.
      {"{\"cmd\": \"a\x80\"}", "message is not valid UTF-8 (byte 10)"},
      {"{\"cmd\": \"a\xc3\"}", "message is not valid UTF-8 (byte 10)"},
      {"{\"cmd\": \"\xc0\xaf\"}", "message is not valid UTF-8 (byte 9)"},
      {"{\"cmd\": \"\xed\xa0\x80\"}", "message is not valid UTF-8 (byte 9)"},
      {"{\"cmd\": \"\xf4\x90\x80\x80\"}", "message is not valid UTF-8 (byte 9)"},
      {"{\"cmd\": \"x\", \"args\": {\"k\": \"\xff\"}}", "message is not valid UTF-8 (byte 28)"},
      {"\xc3", "message is not valid UTF-8 (byte 0)"},
      {std::string(600, '[') + std::string(600, ']'), "message nests deeper than 512 levels"},
  };
  for (const auto& c : cases) {
    auto message = parse_message(c.raw);
    ASSERT_FALSE(message.ok()) << c.raw;
    EXPECT_EQ(message.error().code, ErrorCode::bad_argument) << c.raw;
    if (c.error.ends_with("...")) {
      // Drops the three dots and compares only the start, because the rest is the JSON library's
      // own wording.
      const std::string start = c.error.substr(0, c.error.size() - 3);
      EXPECT_TRUE(message.error().message.starts_with(start)) << message.error().message;
      // The text must go on after the colon, or the page would learn that the message is bad but
      // not why.
      EXPECT_GT(message.error().message.size(), start.size()) << "no reason given";
      // The JSON library starts its exception texts with a bracketed "json.exception" tag, which
      // must not reach the page.
      EXPECT_EQ(message.error().message.find("json.exception"), std::string::npos);
    } else {
      EXPECT_EQ(message.error().message, c.error) << c.raw;
    }
  }
}

// Numbers and shapes that a page can hand over verbatim (JSON.rawJSON passes any number text
// through the primitive's stringify): each is read or refused with its reason, never thrown.
struct HostileCase {
  const char* name;
  std::string args;   // the text of "args"
  std::string error;  // empty: read; else the whole answer, or its start when it ends in "..."
};

TEST(Message, HostileNumbersAndShapesAreReadOrRefusedWithAReason) {
  // About 1e400, beyond the largest double of about 1.8e308. The 300-digit integer in the table is
  // about 1e300 and still fits.
  const std::string digits400(400, '9');
  // Depth counts the message object and the arguments object too: 510 arrays inside them make 512
  // levels and pass, 511 make 513 and fail. The column in the surrogate error also counts from the
  // start of the message: 21 characters of wrapper, then the closing quote as character 14 of the
  // arguments, gives 35.
  const HostileCase cases[] = {
      {"beyond double range", R"({"n": 1e309})",
       "message is not valid JSON: number overflow parsing '1e309'"},
      {"beyond double range, negative", R"({"n": -1e309})",
       "message is not valid JSON: number overflow parsing '-1e309'"},
      {"upper-case exponent", R"({"n": 1E+309})",
       "message is not valid JSON: number overflow parsing '1E+309'"},
      {"exponent with twenty digits", R"({"n": 1e99999999999999999999})",
       "message is not valid JSON: number overflow parsing '1e99999999999999999999'"},
      {"400-digit integer", "{\"n\": " + digits400 + "}",
       "message is not valid JSON: number overflow parsing '" + digits400 + "'"},
      {"400-digit negative integer", "{\"n\": -" + digits400 + "}",
       "message is not valid JSON: number overflow parsing '-" + digits400 + "'"},
      {"400 digits with a fraction", "{\"n\": " + digits400 + ".5}",
       "message is not valid JSON: number overflow parsing '" + digits400 + ".5'"},
      {"overflow deep inside", R"({"a": [{"b": [0, 2e400]}]})",
       "message is not valid JSON: number overflow parsing '2e400'"},
      {"overflowing key's value among good ones", R"({"ok": 1, "bad": 1e309, "more": 2})",
       "message is not valid JSON: number overflow parsing '1e309'"},
      {"largest double", R"({"n": 1.7976931348623157e308})", ""},
      {"underflow reads as zero", R"({"n": 1e-400})", ""},
      {"negative zero", R"({"n": -0})", ""},
      {"integer above 64 bits reads as a double", R"({"n": 18446744073709551616})", ""},
      {"integer below -2^63 reads as a double", R"({"n": -9223372036854775809})", ""},
      {"300-digit integer reads as a double", "{\"n\": " + std::string(300, '9') + "}", ""},
      {"zero with a huge exponent", R"({"n": 0e999999})", ""},
      {"lone high surrogate", R"({"s": "\ud800"})",
       "message is not valid JSON: parse error at line 1, column 35: syntax error while parsing "
       "value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last "
       "read: '\"\\ud800\"'"},
      {"lone low surrogate", R"({"s": "\udc00"})", "message is not valid JSON: ..."},
      {"high surrogate before a letter", R"({"s": "\ud800\u0041"})",
       "message is not valid JSON: ..."},
      {"two high surrogates", R"({"s": "\ud800\ud800"})", "message is not valid JSON: ..."},
      {"lone surrogate in a key", R"({"\udfff": 1})", "message is not valid JSON: ..."},
      {"surrogate pair", R"({"s": "\ud83d\ude00"})", ""},
      {"escaped NUL", R"({"s": "a\u0000b"})", ""},
      {"bad escape", R"({"s": "\x41"})", "message is not valid JSON: ..."},
      {"raw control character", "{\"s\": \"a\tb\"}", "message is not valid JSON: ..."},
      {"512 levels", std::string("{\"n\": ") + std::string(510, '[') + std::string(510, ']') + "}",
       ""},
      {"513 levels", std::string("{\"n\": ") + std::string(511, '[') + std::string(511, ']') + "}",
       "message nests deeper than 512 levels"},
      {"deep objects",
       [] {
         // Each level adds five characters and a closing brace, so the text is 600001 bytes. That
         // is far below the 16 MiB limit, which leaves depth as the reason for refusal.
         std::string deep;
         for (int i = 0; i < 100000; ++i)
           deep += "{\"a\":";
         return deep + "1" + std::string(100000, '}');
       }(),
       "message nests deeper than 512 levels"},
      {"deep and unclosed", std::string(100000, '['), "message nests deeper than 512 levels"},
      {"duplicate keys: the last counts", R"({"k": 1, "k": 2})", ""},
  };
  for (const HostileCase& c : cases) {
    // Names the case in a failure, since some inputs are far too long to print usefully.
    SCOPED_TRACE(c.name);
    // The arguments are pasted in as text. Building them as a Json value first would already have
    // read the numbers, and the exact spelling would be lost.
    auto message = parse_message(R"({"cmd": "x", "args": )" + c.args + "}");
    if (c.error.empty()) {
      ASSERT_TRUE(message.ok()) << message.error().message;
      // What was read prints and reads back as itself.
      const std::string printed = message->args.dump();
      // Parsing with exceptions off yields a discarded value on failure, which compares unequal,
      // so a bad round trip fails the test instead of throwing out of it.
      EXPECT_EQ(Json::parse(printed, nullptr, false), message->args) << printed;
      continue;
    }
    ASSERT_FALSE(message.ok());
    const std::string& text = message.error().message;
    // The reason can quote the input, so it must be checked as text in its own right before it is
    // sent on.
    EXPECT_TRUE(utf8::is_valid(text)) << text;
    if (c.error.ends_with("...")) {
      const std::string start = c.error.substr(0, c.error.size() - 3);
      EXPECT_TRUE(text.starts_with(start)) << text;
      EXPECT_GT(text.size(), start.size()) << "no reason given";
      EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, c.error);
    }
  }
}

TEST(Message, ReasonsAreValidUtf8AndOutsideTextIsRefused) {
  // The reader's reason quotes what it read, which can stop inside a character.
  auto cut = parse_message("{\"cmd\": tru\xe2\x82\xac}");
  ASSERT_FALSE(cut.ok());
  EXPECT_TRUE(utf8::is_valid(cut.error().message)) << cut.error().message;
  EXPECT_TRUE(cut.error().message.starts_with("message is not valid JSON: parse error at line 1"))
      << cut.error().message;
  // A NUL after the object, and text before it.
  for (const std::string& raw :
       {std::string("{\"cmd\": \"x\"}\0", 13), std::string("{\"cmd\": \"x\"}\0 junk", 18),
        std::string("\0{\"cmd\": \"x\"}", 13)}) {
    // The lengths are given because a string built from a plain literal would stop at the first
    // NUL. The object has 12 characters, so the NUL sits at offset 12 in the first two inputs and
    // at 0 in the third.
    auto refused = parse_message(raw);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "message is not valid JSON: NUL byte at offset " + std::to_string(raw.find('\0')));
  }
  // An escaped NUL is a character of the command's name like any other.
  auto nul = parse_message(R"({"cmd": "a\u0000b"})");
  ASSERT_TRUE(nul.ok());
  // The length of three keeps the part after the NUL in the expected value.
  EXPECT_EQ(nul->command, std::string("a\0b", 3));
}

TEST(Message, BracketsInsideStringsDoNotCountAsNesting) {
  // Far more brackets than the 512 levels allowed. The escaped quote after them checks that the
  // depth count does not take it for the end of the string.
  const std::string deep_text = std::string(2000, '[');
  auto message = parse_message("{\"cmd\": \"x\", \"args\": {\"t\": \"" + deep_text + "\\\"\"}}");
  ASSERT_TRUE(message.ok()) << message.error().message;
  EXPECT_EQ(message->args["t"], deep_text + "\"");
  // Real nesting for comparison: 500 arrays and the two objects around them make 502 levels, just
  // within the limit.
  const std::string nested = std::string(500, '[') + std::string(500, ']');
  EXPECT_TRUE(parse_message("{\"cmd\": \"x\", \"args\": {\"n\": " + nested + "}}").ok());
}

TEST(Message, SizeLimitIsSixteenMebibytes) {
  // A 16 MiB message with a long string argument is fine; one byte more is refused.
  const std::string head = R"({"cmd": "x", "args": {"s": ")";
  const std::string tail = "\"}}";
  // The filler takes what the wrapper leaves: 16777216 less 28 for the head and 3 for the tail is
  // 16777185 characters, which puts the message exactly on the limit.
  std::string raw = head + std::string(kMaxMessageBytes - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(raw.size(), kMaxMessageBytes);
  EXPECT_TRUE(parse_message(raw).ok());
  // The extra character goes inside the string, so the message stays valid JSON and only its size
  // can be the reason for refusal.
  raw.insert(head.size(), "a");
  auto refused = parse_message(raw);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "message is larger than 16 MiB (16777217 bytes)");
}

}  // namespace
}  // namespace platform::bridge
