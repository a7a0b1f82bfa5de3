#pragma once
// The `opener` plug-in: hands addresses and files to the desktop's default handlers, through the
// desktop launcher that the back-end offers (App::desktop_launcher).
//   "open_url" {url, with?}: checked against the grant's URL scope, then opened in its serialized
//       form; answers null once the desktop has launched the handler, or the desktop's error text.
//   "open_path" {path, with?}: opens a file or folder with its default application.
//   "reveal_item_in_dir" {path}: asks the file manager to show it.
// A named program (`with`) is never used: the URL scope cannot grant one, and the other two
// commands refuse it as well. Answers come on the main thread.
//
// With link-click interception on, frame_scripts() holds a script for every frame that sends
// clicks on links meant for a new window or tab to "plugin:opener|open_url".

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/bridge/commands.h"
#include "platform/core/plugin.h"

namespace platform::plugins {

class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(bool intercept_link_clicks);
  // "opener": its commands, and "allow-default-urls", a scope of the usual kinds of address
  // without a command of its own; the default set grants open_url and reveal_item_in_dir with it.
  static access::PluginDescription description();

  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;
  std::vector<std::string> frame_scripts() const override;

  static std::string_view link_interception_script();

 private:
  static const bridge::Command<OpenerPlugin> kCommands[];

  bool intercept_link_clicks_;
};

}  // namespace platform::plugins
