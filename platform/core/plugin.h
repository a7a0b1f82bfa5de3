#pragma once
// A plug-in: a named service with commands ("plugin:<name>|<command>"), an optional navigation
// hook and scripts for every frame. Registered on the builder, initialised in registration order
// when the application is built.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/command.h"
#include "platform/core/window.h"
#include "platform/url/url.h"

namespace platform {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual Status initialize(App& /*app*/) { return ok_status(); }

  // `command` is the part after "plugin:<name>|". Returns false when the plug-in has no such
  // command; otherwise it answers through `reply`, exactly once.
  virtual bool handle_command(App& /*app*/, std::string_view /*command*/,
                              const Invocation& /*invocation*/, Reply& /*reply*/) {
    return false;
  }

  // Asked for every top-level navigation of every web view; false cancels it. Must depend on
  // the address alone: the back-end also asks it about the address of the document that
  // started a navigation, to tell a frame's navigation from the top level's.
  virtual bool on_navigation(const WebviewRef& /*webview*/, const url::Url& /*target*/) {
    return true;
  }

  // Scripts run at document start in every frame of every web view, main world.
  virtual std::vector<std::string> frame_scripts() const { return {}; }
};

}  // namespace platform
