#pragma once
// The application half of the command bridge: takes each call that a frame posts, with the
// caller as the engine reports it, through the router, and sends events to frames' listeners.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/core/app.h"
#include "platform/core/bridge/router.h"
#include "platform/url/url.h"

namespace platform::gtk {

class GtkShellWindow;

class BridgeHost {
 public:
  BridgeHost(App& app, std::shared_ptr<const access::CommandAccessTable> table,
             std::optional<url::Url> frontend);

  bridge::Router& router() { return router_; }
  void attach(GtkShellWindow& window);

  // Runs the page-side dispatch of one listener in one frame.
  static void deliver(WebKitWebView* view, uint64_t frame_id, uint64_t handler,
                      std::string_view event, uint64_t event_id, const std::string& payload);

  // Called when a frame's document went away, with the frame id.
  std::function<void(const std::string& webview_label, uint64_t frame_id)> on_frame_cleared;

 private:
  static gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  Caller caller_for(GtkShellWindow& window, const char* frame_url, const char* origin,
                    uint64_t frame_id, bool main_frame) const;

  App& app_;
  bridge::Router router_;
  std::optional<url::Url> frontend_;
};

}  // namespace platform::gtk
