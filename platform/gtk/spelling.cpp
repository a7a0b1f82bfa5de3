/*
 * Turns on spell checking for a web context, with languages worked out from environment variables
 * and the dictionaries Enchant lists.
 */
#include "platform/gtk/spelling.h"

#include <enchant.h>

#include <string>
#include <vector>

#include "platform/core/webview/spelling_languages.h"

namespace platform::gtk {

namespace {

std::vector<std::string> installed_dictionaries() {
  std::vector<std::string> tags;
  EnchantBroker* broker = enchant_broker_init();
  if (!broker)
    return tags;
  // The lambda runs during this call, so pointing it at the local `tags` is fine; each tag is
  // copied into a string that outlives the broker.
  enchant_broker_list_dicts(
      broker,
      [](const char* tag, const char*, const char*, const char*, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(tag);
      },
      &tags);
  enchant_broker_free(broker);
  return tags;
}

}  // namespace

void enable_spell_checking(WebKitWebContext* context) {
  auto languages = webview::spelling_languages(
      [](std::string_view name) -> std::optional<std::string> {
        // The copy gives g_getenv the terminating null that a string_view does not promise.
        const char* value = g_getenv(std::string(name).c_str());
        if (!value)
          return std::nullopt;
        return std::string(value);
      },
      installed_dictionaries());
  // These pointers borrow from `languages`, which must stay unchanged until WebKit has been given
  // the list.
  std::vector<const char*> list;
  for (const std::string& l : languages)
    list.push_back(l.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace platform::gtk
