#include "platform/core/bridge/message.h"

#include <optional>

namespace platform::bridge {
namespace {

// The offset of the first byte that is not part of well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), if any.
std::optional<size_t> invalid_utf8_at(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0)
        lo = 0xA0;  // overlong
      if (b == 0xED)
        hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0)
        lo = 0x90;  // overlong
      if (b == 0xF4)
        hi = 0x8F;  // above U+10FFFF
    } else {
      return i;
    }
    if (i + length > n)
      return i;
    if (bytes[i + 1] < lo || bytes[i + 1] > hi)
      return i;
    for (size_t k = 2; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80)
        return i;
    }
    i += length;
  }
  return std::nullopt;
}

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
    return make_error("message is larger than 16 MiB (" + std::to_string(raw.size()) + " bytes)");
  }
  if (auto at = invalid_utf8_at(raw)) {
    return make_error("message is not valid UTF-8 (byte " + std::to_string(*at) + ")");
  }
  if (nesting_depth(raw) > kMaxMessageNesting) {
    return make_error("message nests deeper than " + std::to_string(kMaxMessageNesting) +
                      " levels");
  }
  Json json;
  try {
    json = Json::parse(raw);
  } catch (const Json::parse_error& e) {
    // What follows the library's "[json.exception.parse_error.N] " tag says where and why.
    std::string_view what = e.what();
    if (auto tag = what.find("] "); tag != std::string_view::npos)
      what.remove_prefix(tag + 2);
    return make_error("message is not valid JSON: " + std::string(what));
  }
  if (!json.is_object())
    return make_error("message is not a JSON object");
  auto cmd = json.find("cmd");
  if (cmd == json.end())
    return make_error("message has no command name (\"cmd\")");
  if (!cmd->is_string())
    return make_error("command name (\"cmd\") is not a string");
  Message message;
  message.command = cmd->get<std::string>();
  if (message.command.empty())
    return make_error("command name (\"cmd\") is empty");
  if (auto args = json.find("args"); args != json.end()) {
    if (!args->is_object())
      return make_error("arguments (\"args\") are not a JSON object");
    message.args = std::move(*args);
  }
  return message;
}

}  // namespace platform::bridge
