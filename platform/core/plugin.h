#pragma once
// A plug-in: a named set of commands on the bridge ("plugin:<name>|<command>", see
// command_name.h), with an optional navigation hook and scripts for every frame. The platform's
// own (core) plug-ins are made by the shell (platform/core/plugins); an application's are
// registered on the builder and initialised in registration order when the application is built.
// Its commands are a table of bridge::Command (bridge/commands.h) that handle_command dispatches
// and that its description for the permission catalogue is read from.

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

  // `command` is the part after "plugin:<name>|"; `invocation` lives only for this call (copy
  // what a later answer needs). Returns false, without answering, when the plug-in has no such
  // command; otherwise it answers through `reply` exactly once, now or later (moving it out).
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
