#pragma once
// "plugin:webview|...": the web views (one per window, labelled like it). Commands about one web
// view take an optional "label"; without one it is the calling web view.

#include "platform/core/access/description.h"
#include "platform/core/backend.h"
#include "platform/core/bridge/family.h"

namespace platform {
class Shell;
}

namespace platform::families {

class WebviewFamily final : public bridge::CommandFamily {
 public:
  explicit WebviewFamily(Shell& shell) : shell_(shell) {}

  // "core:webview": the commands of its tables and the ones granted by default.
  static access::ComponentDescription component();

  bool handle(App& app, std::string_view command, const Invocation& invocation,
              Reply& reply) override;
  Shell& shell() { return shell_; }

 private:
  Shell& shell_;
};

}  // namespace platform::families
