#pragma once
// "plugin:webview|...": the web views (one per window, labelled like it). Commands about one web
// view take an optional "label"; without one it is the calling web view.

#include "platform/core/access/description.h"
#include "platform/core/backend.h"
#include "platform/core/bridge/table_family.h"

namespace platform {
class Shell;
}

namespace platform::families {

class WebviewFamily final : public bridge::TableFamily {
 public:
  explicit WebviewFamily(Shell& shell) : WebviewFamily(&shell) {}

  // "core:webview": the commands of this table and the ones granted by default.
  static access::ComponentDescription component();

 private:
  // Without a shell only for component(), which reads the table and runs no handler.
  explicit WebviewFamily(Shell* shell);

  using WebviewHandler = std::function<CommandResult(NativeWindow&, const bridge::Args&)>;
  void on_webview(std::string_view name, WebviewHandler handler);

  Shell* shell_;
};

}  // namespace platform::families
