#pragma once
// The application context: the built-in configuration, package information, window icon and
// grants, made once at start-up and only read afterwards.

#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/config.h"

namespace tessamo {

struct ContextSources {
  std::string_view configuration;  // the configuration document (JSON)
  std::string_view site_address;   // replaces the front-end placeholder
  std::string_view window_icon;    // encoded image; empty: no default window icon
  bool development = false;        // show the development server and treat it as the site
};

// Builds the context from configuration text; errors say what is wrong.
// `capabilities`: the capability documents (JSON); empty: the built-in ones.
platform::Result<platform::Context> build_context(
    const ContextSources& sources, const std::vector<std::string_view>& capabilities = {});

// The context as compiled into this program.
platform::Result<platform::Context> built_in_context();

}  // namespace tessamo
