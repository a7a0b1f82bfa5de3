#pragma once
// Event subscriptions of web content and the delivery of events to them. A subscription is made
// in one web view, for one event name and a target: any target, or a label. An event sent to a
// label reaches the subscriptions whose target is that label or any target, in whichever web view
// they were made; an event sent to all reaches every subscription of its name. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/access/description.h"
#include "platform/core/bridge/commands.h"
#include "platform/core/plugin.h"

namespace platform::bridge {

// JSON: {"kind": "Any"} or {"kind": "Window" | "Webview" | "WebviewWindow", "label": "<label>"};
// a plain string is read as the label of a window.
struct EventTarget {
  enum class Kind { any, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;  // empty for any

  static EventTarget any() { return {}; }
  static EventTarget window(std::string label) { return {Kind::window, std::move(label)}; }
  static Result<EventTarget> from_json(const Json& json);
  Json to_json() const;
  friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

// Names are non-empty and hold only ASCII letters, digits and "-", "/", ":", "_"
// ("quick:toggle", "oauth://url").
Status check_event_name(std::string_view name);

struct Subscription {
  uint64_t id = 0;  // the event id that listen answered
  std::string event;
  EventTarget target;
  uint64_t handler = 0;  // the page side's callback id
  std::string webview;   // the web view it was made in
  uint64_t frame = 0;    // the engine's id of the frame it was made in; 0 when not known
};

// One subscription to run in one web view: the back-end hands (event, id, payload) to the page
// side's dispatch for `handler` in `webview`.
struct Delivery {
  std::string_view webview;
  uint64_t frame;
  uint64_t event_id;
  uint64_t handler;
  std::string_view event;
  const Json& payload;
};
using DeliverFn = std::function<void(const Delivery&)>;

class EventRegistry {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit EventRegistry(DeliverFn deliver, Clock clock = std::chrono::steady_clock::now)
      : deliver_(std::move(deliver)), clock_(std::move(clock)) {}

  // Answers the new subscription's event id (1, 2, ... in this registry).
  Result<uint64_t> listen(std::string event, EventTarget target, uint64_t handler,
                          std::string webview, uint64_t frame = 0);
  // Ends a subscription made in `frame` of `webview`; false when there is none with that id
  // there. A frame cannot end another frame's subscriptions, even in its own web view.
  bool unlisten(std::string_view webview, uint64_t frame, uint64_t event_id);
  // Ends every subscription of a web view whose page went away (navigation, reload, closing).
  void forget_webview(std::string_view webview);
  // Ends the subscriptions made in one frame whose document went away.
  void forget_frame(std::string_view webview, uint64_t frame);

  // To every subscription of `event`. Deliveries run in subscription order; a delivery may
  // change the registry (it sees the subscriptions as they were when the event was sent).
  Status emit(std::string_view event, const Json& payload);
  // To the subscriptions of `event` whose target is `label` or any target.
  Status emit_to(std::string_view label, std::string_view event, const Json& payload);
  // A target of kind any is the same as emit().
  Status emit_to(const EventTarget& target, std::string_view event, const Json& payload);
  // Like emit_to(label, ...); but when no subscription fits yet (the page that listens is still
  // loading), the event waits for at most `hold` and goes to the first subscription that fits.
  Status emit_to_or_hold(std::string_view label, std::string_view event, const Json& payload,
                         std::chrono::milliseconds hold);

  const std::map<uint64_t, Subscription>& subscriptions() const { return subscriptions_; }

 private:
  template <typename Fits>
  void deliver_where(std::string_view event, const Json& payload, Fits fits);

  struct HeldEvent {
    std::string label;
    std::string event;
    Json payload;
    std::chrono::steady_clock::time_point until;
  };
  // The held events that the new subscription `id` fits go to it, in the order they were sent.
  void deliver_held(uint64_t id);

  DeliverFn deliver_;
  Clock clock_;
  std::map<uint64_t, Subscription> subscriptions_;
  std::vector<HeldEvent> held_;
  uint64_t next_id_ = 1;
};

// "plugin:event|listen" {event, target, handler} -> event id; "unlisten" {event, eventId} -> null;
// "emit" {event, payload} -> null; "emit_to" {target, event, payload} -> null. Subscriptions
// belong to the calling web view and frame as the engine reports them.
class EventPlugin final : public Plugin {
 public:
  explicit EventPlugin(EventRegistry& registry);
  // "core:event": its four commands, all granted by default.
  static access::PluginDescription description();

  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;

 private:
  static const Command<EventPlugin> kCommands[];

  // The "payload" argument; null when there is none.
  static const Json& payload_of(const Args& args);

  EventRegistry& registry_;
};

}  // namespace platform::bridge
