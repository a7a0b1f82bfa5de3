// libFuzzer target for the bridge's message reader: whatever bytes a frame posts, reading them
// never throws and never trips the sanitizers. Besides that it checks what the bridge relies on:
// a refusal's text is valid UTF-8 (it travels as a GVariant string); a message that reads has a
// command and an object of arguments that print (as answers and events are printed) and read
// back as themselves; and every typed argument read answers, whatever each member holds.
//
// Input: the message's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/json.h"
#include "platform/base/utf8.h"
#include "platform/core/bridge/args.h"
#include "platform/core/bridge/message.h"

namespace {

using platform::Json;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s\n  %.*s\n", what,
               static_cast<int>(std::min<size_t>(detail.size(), 2000)), detail.data());
  std::abort();
}

void read_every_member(const platform::bridge::Args& args, const Json& members) {
  for (const auto& member : members.items()) {
    const std::string& key = member.key();
    (void)args.string(key);
    (void)args.number(key);
    (void)args.boolean(key);
    (void)args.id(key);
    (void)args.optional_string(key);
    (void)args.optional_number(key);
    (void)args.optional_boolean(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto message = platform::bridge::parse_message(raw);
  if (!message.ok()) {
    const std::string& text = message.error().message;
    if (text.empty())
      fail("a refusal without a text", raw);
    if (!platform::utf8::is_valid(text))
      fail("a refusal's text is not UTF-8", text);
    return 0;
  }
  if (message->command.empty())
    fail("a message read without a command", raw);
  if (!message->args.is_object())
    fail("a message read with arguments that are no object", raw);
  if (!platform::utf8::is_valid(raw))
    fail("invalid UTF-8 was read", raw);

  // Printed as an answer or an event payload is: nothing to replace in what was read.
  const std::string printed = message->args.dump();
  auto again = platform::read_json(printed);
  if (!again.ok())
    fail("printed arguments do not read back", printed);
  if (*again != message->args)
    fail("printed arguments read back as something else", printed);

  const platform::Invocation invocation{message->command, message->args, {}};
  read_every_member(platform::bridge::Args(invocation), message->args);
  for (const auto& member : message->args.items()) {
    if (!member.value().is_object())
      continue;
    const platform::Invocation inner{message->command, member.value(), {}};
    read_every_member(platform::bridge::Args(inner), member.value());
  }
  return 0;
}
