#include "platform/core/bridge/message.h"

#include <gtest/gtest.h>

#include <string>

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
      const std::string start = c.error.substr(0, c.error.size() - 3);
      EXPECT_TRUE(message.error().message.starts_with(start)) << message.error().message;
      EXPECT_GT(message.error().message.size(), start.size()) << "no reason given";
      EXPECT_EQ(message.error().message.find("json.exception"), std::string::npos);
    } else {
      EXPECT_EQ(message.error().message, c.error) << c.raw;
    }
  }
}

TEST(Message, BracketsInsideStringsDoNotCountAsNesting) {
  const std::string deep_text = std::string(2000, '[');
  auto message = parse_message("{\"cmd\": \"x\", \"args\": {\"t\": \"" + deep_text + "\\\"\"}}");
  ASSERT_TRUE(message.ok()) << message.error().message;
  EXPECT_EQ(message->args["t"], deep_text + "\"");
  const std::string nested = std::string(500, '[') + std::string(500, ']');
  EXPECT_TRUE(parse_message("{\"cmd\": \"x\", \"args\": {\"n\": " + nested + "}}").ok());
}

TEST(Message, SizeLimitIsSixteenMebibytes) {
  // A 16 MiB message with a long string argument is fine; one byte more is refused.
  const std::string head = R"({"cmd": "x", "args": {"s": ")";
  const std::string tail = "\"}}";
  std::string raw = head + std::string(kMaxMessageBytes - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(raw.size(), kMaxMessageBytes);
  EXPECT_TRUE(parse_message(raw).ok());
  raw.insert(head.size(), "a");
  auto refused = parse_message(raw);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "message is larger than 16 MiB (16777217 bytes)");
}

}  // namespace
}  // namespace platform::bridge
