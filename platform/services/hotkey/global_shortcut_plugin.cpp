/*
 * Turns JSON commands and direct calls into bindings on one hot-key back-end, which is opened at
 * the first registration and then kept. The constructor fills a command table whose entries read
 * their arguments through shared helpers and call the same methods that code uses. Registering
 * answers through a callback, since the desktop may reply later; the other calls return their
 * result directly. initialize() has to come before a registration, because opening the back-end
 * needs the application it stores.
 */
#include "platform/services/hotkey/global_shortcut_plugin.h"

#include <utility>
#include <vector>

namespace platform::services {

using hotkey::Shortcut;

namespace {

Result<Shortcut> shortcut_argument(const bridge::Args& args) {
  const Json* found = args.find("shortcut");
  if (!found || !found->is_string())
    return make_error("argument \"shortcut\" must be a string");
  return Shortcut::parse(found->get<std::string>());
}

// "shortcuts": [..] or, when `single_allowed`, "shortcut": "..". A member that is there, even
// null, counts as given.
Result<std::vector<Shortcut>> shortcuts_argument(const bridge::Args& args, bool single_allowed) {
  std::vector<Shortcut> shortcuts;
  if (single_allowed && args.json().contains("shortcut") && !args.json().contains("shortcuts")) {
    auto one = shortcut_argument(args);
    if (!one)
      return one.error();
    shortcuts.push_back(*one);
    return shortcuts;
  }
  const Json* found = args.find("shortcuts");
  if (!found || !found->is_array())
    return make_error(single_allowed
                          ? "argument \"shortcut\" (a string) or \"shortcuts\" (an array) missing"
                          : "argument \"shortcuts\" must be an array of strings");
  // One bad item fails the whole list before a single shortcut is bound or released; an empty
  // array passes and gives an empty list.
  for (const Json& item : *found) {
    if (!item.is_string())
      return make_error("argument \"shortcuts\" must be an array of strings");
    auto parsed = Shortcut::parse(item.get<std::string>());
    if (!parsed)
      return parsed.error();
    shortcuts.push_back(*parsed);
  }
  return shortcuts;
}

CommandResult null_or_error(const Status& status) {
  if (!status)
    return status.error();
  return Json(nullptr);
}

}  // namespace

GlobalShortcutPlugin::GlobalShortcutPlugin(Handler handler) : handler_(std::move(handler)) {
  for (const char* name : {"register", "register_all"}) {
    const bool single_allowed = std::string_view(name) == "register";
    // Deferred, because the answer may come after this handler has returned; the callback holds
    // its own copy of `reply` for that reason.
    commands_.on_deferred(
        name, [this, single_allowed](App&, const bridge::Args& args, Reply reply) {
          auto shortcuts = shortcuts_argument(args, single_allowed);
          if (!shortcuts)
            return reply(shortcuts.error());
          register_all(std::move(shortcuts).value(),
                       [reply](const Status& status) { reply(null_or_error(status)); });
        });
  }
  commands_.on("unregister", [this](const bridge::Args& args) -> CommandResult {
    auto shortcuts = shortcuts_argument(args, true);
    if (!shortcuts)
      return shortcuts.error();
    // Stops at the first error: if the second of three shortcuts fails, the first stays released
    // and the third is not tried.
    for (const Shortcut& shortcut : *shortcuts) {
      if (Status status = unregister(shortcut); !status)
        return status.error();
    }
    return Json(nullptr);
  });
  commands_.on("unregister_all",
               [this](const bridge::Args&) { return null_or_error(unregister_all()); });
  commands_.on("is_registered", [this](const bridge::Args& args) -> CommandResult {
    auto shortcut = shortcut_argument(args);
    if (!shortcut)
      return shortcut.error();
    return Json(is_registered(*shortcut));
  });
}

GlobalShortcutPlugin::~GlobalShortcutPlugin() = default;

Status GlobalShortcutPlugin::initialize(App& app) {
  app_ = &app;
  return ok_status();
}

// The back-end is owned here and callers get a borrowed pointer. A failed opening stores nothing,
// so the next registration tries again.
Result<hotkey::HotkeyBackend*> GlobalShortcutPlugin::service() {
  if (service_)
    return service_.get();
  if (app_ == nullptr)
    return make_error("the global-shortcut service is not initialised");
  // A plug-in built without a handler can still bind shortcuts; their events are dropped here.
  auto report = [this](const Shortcut& shortcut, const hotkey::ShortcutEvent& event) {
    if (handler_)
      handler_(*app_, shortcut, event);
  };
  auto opened = app_->open_hotkeys(std::move(report));
  if (!opened)
    return opened.error();
  service_ = std::move(opened.value());
  return service_.get();
}

void GlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut, Done done,
                                             std::string description) {
  auto service = this->service();
  if (!service)
    return done(service.error());
  (*service)->bind(shortcut, description, std::move(done));
}

void GlobalShortcutPlugin::register_all(std::vector<Shortcut> shortcuts, Done done) {
  auto service = this->service();
  if (!service)
    return done(service.error());
  // One after the other; the first refusal releases those bound before it.
  struct Chain {
    std::vector<Shortcut> shortcuts;
    size_t next = 0;
    Done done;
  };
  // Shared, because the back-end may answer after this method has returned and its locals are
  // gone.
  auto chain = std::make_shared<Chain>(Chain{std::move(shortcuts), 0, std::move(done)});
  auto step = std::make_shared<std::function<void(Status)>>();
  *step = [this, chain, weak_step = std::weak_ptr(step)](Status status) {
    if (!status) {
      // `next` already counts the refused shortcut, which has no binding to release. If the third
      // of four is refused, `next` is 3 and the loop releases 0 and 1.
      for (size_t i = 0; i + 1 < chain->next; ++i)
        (void)unregister(chain->shortcuts[i]);
      return chain->done(std::move(status));
    }
    if (chain->next == chain->shortcuts.size())
      return chain->done(ok_status());
    // `next` moves on before the call, as the back-end may answer inside it and run the next step
    // at once.
    const Shortcut shortcut = chain->shortcuts[chain->next++];
    // The step refers to itself weakly, since a strong reference would make it own itself and
    // leak. The waiting callback holds the strong one, which keeps the chain alive until the
    // answer.
    auto again = weak_step.lock();
    register_shortcut(shortcut, [again](Status s) { (*again)(std::move(s)); });
  };
  (*step)(ok_status());
}

Status GlobalShortcutPlugin::unregister(const Shortcut& shortcut) {
  // Without a back-end nothing has been bound: releasing one shortcut is then an error, while
  // unregister_all() succeeds.
  if (!service_)
    return make_error(shortcut.to_string() + " is not registered");
  return service_->unregister(shortcut);
}

Status GlobalShortcutPlugin::unregister_all() {
  if (!service_)
    return ok_status();
  return service_->unregister_all();
}

bool GlobalShortcutPlugin::is_registered(const Shortcut& shortcut) const {
  return service_ && service_->is_registered(shortcut);
}

std::optional<hotkey::Route> GlobalShortcutPlugin::route(const Shortcut& shortcut) const {
  if (!service_)
    return std::nullopt;
  return service_->route(shortcut);
}

bool GlobalShortcutPlugin::handle_command(App& app, std::string_view command,
                                          const Invocation& invocation, Reply& reply) {
  return commands_.handle(app, command, invocation, reply);
}

// A temporary plug-in supplies the command names; it needs no application, because the constructor
// opens nothing.
access::ComponentDescription GlobalShortcutPlugin::component() {
  return {std::string(kName),
          GlobalShortcutPlugin(nullptr).commands_.commands(),
          access::DefaultSet{},
          {}};
}

}  // namespace platform::services
