#pragma once
// "plugin:webview|...": the web views (one per window, labelled like it). Commands about one web
// view take an optional "label"; without one it is the calling web view.

#include <string_view>

#include "platform/core/bridge/family.h"

namespace platform::gtk {

class GtkApplicationImpl;

class WebviewFamily final : public bridge::CommandFamily {
 public:
  explicit WebviewFamily(GtkApplicationImpl& app) : app_(app) {}
  bool handle(App& app, std::string_view command, const Invocation& invocation,
              Reply& reply) override;

 private:
  GtkApplicationImpl& app_;
};

}  // namespace platform::gtk
