#pragma once
// The raw message that the page-side primitive posts: UTF-8 text of the JSON object
// {"cmd": <string>, "args": <object, optional>}. Anything else is answered with an error.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/bridge/early_answers.h"

namespace platform::bridge {

// Deeper values are refused before they are parsed: copying or printing them recurses.
inline constexpr size_t kMaxMessageNesting = 512;

struct Message {
  std::string command;
  Json args = Json::object();  // always an object; {} when the message has none
};

// Errors: "message is larger than 16 MiB (<n> bytes)", "message is not valid UTF-8 (byte <i>)",
// "message nests deeper than 512 levels", "message is not valid JSON: <reason>", "message is not a
// JSON object", "message has no command name (\"cmd\")", "command name (\"cmd\") is not a string",
// "command name (\"cmd\") is empty", "arguments (\"args\") are not a JSON object".
Result<Message> parse_message(std::string_view raw);

}  // namespace platform::bridge
