/*
 * Turns the raw bytes of a posted message into a command name and an arguments object, or into a
 * bad_argument error. Size, UTF-8 and nesting are checked on the text itself before the JSON is
 * parsed, and the shape of the parsed value comes last. The first check that fails decides the
 * error.
 */
#include "platform/core/bridge/message.h"

#include "platform/base/utf8.h"

namespace platform::bridge {
namespace {

// The deepest nesting of arrays and objects, counted outside strings.
size_t nesting_depth(std::string_view text) {
  size_t depth = 0;
  size_t deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so an escaped quote does not end the string and brackets
      // after it stay uncounted.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The guard keeps the unsigned count from wrapping on a stray "]", which the parser refuses
      // later.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<Message> parse_message(std::string_view raw) {
  if (raw.size() > kMaxMessageBytes) {
    return make_error(too_large_text(raw.size()), ErrorCode::bad_argument);
  }
  if (auto at = utf8::first_invalid(raw)) {
    return make_error("message is not valid UTF-8 (byte " + std::to_string(*at) + ")",
                      ErrorCode::bad_argument);
  }
  if (nesting_depth(raw) > kMaxMessageNesting) {
    return make_error("message nests deeper than " + std::to_string(kMaxMessageNesting) + " levels",
                      ErrorCode::bad_argument);
  }
  auto read = read_json(raw);
  if (!read)
    return make_error("message is not valid JSON: " + read.error().message,
                      ErrorCode::bad_argument);
  Json json = std::move(read).value();
  if (!json.is_object())
    return make_error("message is not a JSON object", ErrorCode::bad_argument);
  auto cmd = json.find("cmd");
  if (cmd == json.end())
    return make_error(kNoCommandText, ErrorCode::bad_argument);
  if (!cmd->is_string())
    return make_error(kCommandNotTextText, ErrorCode::bad_argument);
  Message message;
  message.command = cmd->get<std::string>();
  if (message.command.empty())
    return make_error(kEmptyCommandText, ErrorCode::bad_argument);
  // A missing "args" leaves the default {}, but "args": null is refused, since null is not an
  // object.
  if (auto args = json.find("args"); args != json.end()) {
    if (!args->is_object())
      return make_error("arguments (\"args\") are not a JSON object", ErrorCode::bad_argument);
    message.args = std::move(*args);
  }
  return message;
}

}  // namespace platform::bridge
