#pragma once
// One JSON type for command arguments, results, event payloads and scopes, and the one way to
// read JSON text that came from outside: read_json, which never throws.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/base/utf8.h"

namespace platform {
using Json = nlohmann::json;

namespace json_detail {

// Walks the text without building anything, only to keep the reader's reason for refusing it.
// The library hands its error to the handler instead of throwing it.
class ReasonOnly final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    reason = error.what();
    return false;
  }

  std::string reason;
};

}  // namespace json_detail

// The value of JSON text, or why it is none, as the library says it without its
// "[json.exception.<kind>.<n>] " tag: "number overflow parsing '1e309'", "parse error at line 1,
// column 4: syntax error while parsing value - invalid literal; last read: 'tru'". The reason is
// valid UTF-8 even when the text is not. Numbers beyond double range and NUL bytes are refused.
// Nesting is not limited here: callers that copy or print what they read bound it first.
inline Result<Json> read_json(std::string_view text) {
  // The library takes a NUL byte for the end of the text and would read "{...}\0junk" as "{...}";
  // JSON has no raw NUL anywhere (not even inside strings).
  if (auto nul = text.find('\0'); nul != text.npos)
    return make_error("NUL byte at offset " + std::to_string(nul));
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded())
    return value;
  // Only for text that was refused: read it again for the reason.
  json_detail::ReasonOnly reasons;
  (void)Json::sax_parse(text, &reasons);
  std::string_view reason = reasons.reason;
  if (auto tag = reason.find("] "); reason.starts_with("[json.exception.") && tag != reason.npos)
    reason.remove_prefix(tag + 2);
  if (reason.empty())
    reason = "not valid JSON";
  return make_error(utf8::lossy(reason));
}

}  // namespace platform
