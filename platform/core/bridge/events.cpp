#include "platform/core/bridge/events.h"

#include <algorithm>

namespace platform::bridge {
namespace {

struct KindName {
  EventTarget::Kind kind;
  std::string_view name;
};
constexpr KindName kKinds[] = {{EventTarget::Kind::any, "Any"},
                               {EventTarget::Kind::window, "Window"},
                               {EventTarget::Kind::webview, "Webview"},
                               {EventTarget::Kind::webview_window, "WebviewWindow"}};

// More held events than this means nothing listens at all: the oldest go.
constexpr std::size_t kMaxHeldEvents = 16;

bool fits_label(const Subscription& sub, std::string_view label) {
  return sub.target.kind == EventTarget::Kind::any || sub.target.label == label;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
}

}  // namespace

Result<EventTarget> EventTarget::from_json(const Json& json) {
  if (json.is_string())
    return EventTarget::window(json.get<std::string>());
  if (!json.is_object())
    return make_error("event target is not an object or a label", ErrorCode::bad_argument);
  auto kind = json.find("kind");
  if (kind == json.end() || !kind->is_string())
    return make_error("event target has no \"kind\"", ErrorCode::bad_argument);
  const auto* found = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& k) {
    return k.name == kind->get<std::string>();
  });
  if (found == std::end(kKinds)) {
    return make_error("event target kind \"" + kind->get<std::string>() + "\" is unknown",
                      ErrorCode::bad_argument);
  }
  EventTarget target{found->kind, ""};
  if (target.kind == Kind::any)
    return target;
  auto label = json.find("label");
  if (label == json.end() || !label->is_string()) {
    return make_error("event target of kind \"" + kind->get<std::string>() + "\" has no label",
                      ErrorCode::bad_argument);
  }
  target.label = label->get<std::string>();
  return target;
}

Json EventTarget::to_json() const {
  const auto* found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                   [this](const KindName& k) { return k.kind == kind; });
  Json json = {{"kind", std::string(found->name)}};
  if (kind != Kind::any)
    json["label"] = label;
  return json;
}

Status check_event_name(std::string_view name) {
  if (name.empty())
    return make_error("event name is empty", ErrorCode::bad_argument);
  if (!std::all_of(name.begin(), name.end(), name_char)) {
    return make_error("event name \"" + std::string(name) +
                          "\" may hold only letters, digits and \"-\", \"/\", \":\", \"_\"",
                      ErrorCode::bad_argument);
  }
  return ok_status();
}

Result<uint64_t> EventRegistry::listen(std::string event, EventTarget target, uint64_t handler,
                                       std::string webview, uint64_t frame) {
  if (auto st = check_event_name(event); !st)
    return st.error();
  const uint64_t id = next_id_++;
  subscriptions_.emplace(id, Subscription{id, std::move(event), std::move(target), handler,
                                          std::move(webview), frame});
  deliver_held(id);
  return id;
}

void EventRegistry::deliver_held(uint64_t id) {
  if (held_.empty())
    return;
  const auto now = clock_();
  std::erase_if(held_, [now](const HeldEvent& h) { return h.until <= now; });
  std::vector<HeldEvent> due;
  const Subscription& sub = subscriptions_.at(id);
  std::erase_if(held_, [&](HeldEvent& h) {
    if (h.event != sub.event || !fits_label(sub, h.label))
      return false;
    due.push_back(std::move(h));
    return true;
  });
  // Copies: a delivery may change the registry.
  const std::string webview = sub.webview;
  const uint64_t frame = sub.frame;
  const uint64_t handler = sub.handler;
  if (!deliver_)
    return;
  for (const HeldEvent& h : due)
    deliver_(Delivery{webview, frame, id, handler, h.event, h.payload});
}

bool EventRegistry::unlisten(std::string_view webview, uint64_t frame, uint64_t event_id) {
  auto it = subscriptions_.find(event_id);
  if (it == subscriptions_.end() || it->second.webview != webview || it->second.frame != frame)
    return false;
  subscriptions_.erase(it);
  return true;
}

void EventRegistry::forget_webview(std::string_view webview) {
  std::erase_if(subscriptions_,
                [webview](const auto& entry) { return entry.second.webview == webview; });
}

void EventRegistry::forget_frame(std::string_view webview, uint64_t frame) {
  std::erase_if(subscriptions_, [webview, frame](const auto& entry) {
    return entry.second.webview == webview && entry.second.frame == frame;
  });
}

template <typename Fits>
void EventRegistry::deliver_where(std::string_view event, const Json& payload, Fits fits) {
  struct Due {
    std::string webview;
    uint64_t frame;
    uint64_t id;
    uint64_t handler;
  };
  std::vector<Due> due;
  for (const auto& [id, sub] : subscriptions_) {
    if (sub.event == event && fits(sub))
      due.push_back({sub.webview, sub.frame, id, sub.handler});
  }
  if (!deliver_)
    return;
  for (const Due& d : due)
    deliver_(Delivery{d.webview, d.frame, d.id, d.handler, event, payload});
}

Status EventRegistry::emit(std::string_view event, const Json& payload) {
  if (auto st = check_event_name(event); !st)
    return st;
  deliver_where(event, payload, [](const Subscription&) { return true; });
  return ok_status();
}

Status EventRegistry::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  if (auto st = check_event_name(event); !st)
    return st;
  deliver_where(event, payload,
                [label](const Subscription& sub) { return fits_label(sub, label); });
  return ok_status();
}

Status EventRegistry::emit_to_or_hold(std::string_view label, std::string_view event,
                                      const Json& payload, std::chrono::milliseconds hold) {
  if (auto st = check_event_name(event); !st)
    return st;
  const bool heard = std::any_of(subscriptions_.begin(), subscriptions_.end(), [&](const auto& e) {
    return e.second.event == event && fits_label(e.second, label);
  });
  if (heard)
    return emit_to(label, event, payload);
  if (held_.size() >= kMaxHeldEvents)
    held_.erase(held_.begin());
  held_.push_back({std::string(label), std::string(event), payload, clock_() + hold});
  return ok_status();
}

Status EventRegistry::emit_to(const EventTarget& target, std::string_view event,
                              const Json& payload) {
  if (target.kind == EventTarget::Kind::any)
    return emit(event, payload);
  return emit_to(target.label, event, payload);
}

EventFamily::EventFamily(EventRegistry& registry) : registry_(registry) {
  on("listen", [this](const Args& args) -> CommandResult {
    auto event = args.string("event");
    if (!event)
      return event.error();
    auto handler = args.id("handler");
    if (!handler)
      return handler.error();
    EventTarget target;
    if (const Json* json = args.find("target")) {
      auto read = EventTarget::from_json(*json);
      if (!read)
        return read.error();
      target = std::move(read).value();
    }
    const Caller& caller = args.invocation().caller;
    auto id = registry_.listen(std::move(event).value(), std::move(target), *handler,
                               caller.webview_label, caller.frame_id);
    if (!id)
      return id.error();
    return Json(*id);
  });
  on("unlisten", [this](const Args& args) -> CommandResult {
    auto id = args.id("eventId");
    if (!id)
      return id.error();
    // Unknown ids are fine: the page may unlisten twice, or after its subscriptions were dropped.
    // Another frame's ids are as good as unknown.
    const Caller& caller = args.invocation().caller;
    registry_.unlisten(caller.webview_label, caller.frame_id, *id);
    return Json(nullptr);
  });
  on("emit", [this](const Args& args) -> CommandResult {
    auto event = args.string("event");
    if (!event)
      return event.error();
    if (Status sent = registry_.emit(*event, payload_of(args)); !sent)
      return sent.error();
    return Json(nullptr);
  });
  on("emit_to", [this](const Args& args) -> CommandResult {
    auto event = args.string("event");
    if (!event)
      return event.error();
    auto target = args.json().find("target");
    if (target == args.json().end())
      return args.arg_error("target", "is missing");
    auto read = EventTarget::from_json(*target);
    if (!read)
      return read.error();
    if (Status sent = registry_.emit_to(*read, *event, payload_of(args)); !sent)
      return sent.error();
    return Json(nullptr);
  });
}

const Json& EventFamily::payload_of(const Args& args) {
  static const Json kNone;
  auto found = args.json().find("payload");
  return found == args.json().end() ? kNone : *found;
}

access::ComponentDescription EventFamily::component() {
  EventRegistry none(nullptr);
  return {"core:event", EventFamily(none).commands(), access::DefaultSet{true, {}, {}}, {}};
}

}  // namespace platform::bridge
