#include "platform/core/bridge/message.h"

#include "platform/base/utf8.h"

#include <optional>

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
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<Message> parse_message(std::string_view raw) {
  if (raw.size() > kMaxMessageBytes) {
    return make_error("message is larger than 16 MiB (" + std::to_string(raw.size()) + " bytes)",
                      ErrorCode::bad_argument);
  }
  if (auto at = utf8::first_invalid(raw)) {
    return make_error("message is not valid UTF-8 (byte " + std::to_string(*at) + ")",
                      ErrorCode::bad_argument);
  }
  if (nesting_depth(raw) > kMaxMessageNesting) {
    return make_error("message nests deeper than " + std::to_string(kMaxMessageNesting) + " levels",
                      ErrorCode::bad_argument);
  }
  Json json;
  try {
    json = Json::parse(raw);
  } catch (const Json::parse_error& e) {
    // What follows the library's "[json.exception.parse_error.N] " tag says where and why.
    std::string_view what = e.what();
    if (auto tag = what.find("] "); tag != std::string_view::npos)
      what.remove_prefix(tag + 2);
    return make_error("message is not valid JSON: " + std::string(what), ErrorCode::bad_argument);
  }
  if (!json.is_object())
    return make_error("message is not a JSON object", ErrorCode::bad_argument);
  auto cmd = json.find("cmd");
  if (cmd == json.end())
    return make_error("message has no command name (\"cmd\")", ErrorCode::bad_argument);
  if (!cmd->is_string())
    return make_error("command name (\"cmd\") is not a string", ErrorCode::bad_argument);
  Message message;
  message.command = cmd->get<std::string>();
  if (message.command.empty())
    return make_error("command name (\"cmd\") is empty", ErrorCode::bad_argument);
  if (auto args = json.find("args"); args != json.end()) {
    if (!args->is_object())
      return make_error("arguments (\"args\") are not a JSON object", ErrorCode::bad_argument);
    message.args = std::move(*args);
  }
  return message;
}

}  // namespace platform::bridge
