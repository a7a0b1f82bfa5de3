#pragma once
// "plugin:webview|...": the web views (one per window, labelled like it). Commands about one web
// view take an optional "label"; without one it is the calling web view.

#include "platform/core/backend.h"
#include "platform/core/bridge/table_family.h"

namespace platform {
class Shell;
}

namespace platform::families {

class WebviewFamily final : public bridge::TableFamily {
 public:
  explicit WebviewFamily(Shell& shell);

 private:
  using WebviewHandler = std::function<CommandResult(NativeWindow&, const bridge::Args&)>;
  void on_webview(std::string_view name, WebviewHandler handler);

  Shell& shell_;
};

}  // namespace platform::families
