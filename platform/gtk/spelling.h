#pragma once
// Spell checking in text fields, in the user's languages (see
// platform/core/webview/spelling_languages.h), with the dictionaries that enchant finds.

#include <webkit2/webkit2.h>

namespace platform::gtk {

void enable_spell_checking(WebKitWebContext* context);

}  // namespace platform::gtk
