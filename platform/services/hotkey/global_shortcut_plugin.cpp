#include "platform/services/hotkey/global_shortcut_plugin.h"

#include <utility>
#include <vector>

namespace platform::services {

using hotkey::Shortcut;

namespace {

Result<Shortcut> shortcut_argument(const Json& args) {
  const auto found = args.find("shortcut");
  if (found == args.end() || !found->is_string())
    return make_error("argument \"shortcut\" must be a string");
  return Shortcut::parse(found->get<std::string>());
}

// "shortcuts": [..] or, when `single_allowed`, "shortcut": "..".
Result<std::vector<Shortcut>> shortcuts_argument(const Json& args, bool single_allowed) {
  std::vector<Shortcut> shortcuts;
  if (single_allowed && args.contains("shortcut") && !args.contains("shortcuts")) {
    auto one = shortcut_argument(args);
    if (!one)
      return one.error();
    shortcuts.push_back(*one);
    return shortcuts;
  }
  const auto found = args.find("shortcuts");
  if (found == args.end() || !found->is_array())
    return make_error(single_allowed
                          ? "argument \"shortcut\" (a string) or \"shortcuts\" (an array) missing"
                          : "argument \"shortcuts\" must be an array of strings");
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

GlobalShortcutPlugin::GlobalShortcutPlugin(Handler handler) : handler_(std::move(handler)) {}

GlobalShortcutPlugin::~GlobalShortcutPlugin() = default;

Status GlobalShortcutPlugin::initialize(App& app) {
  app_ = &app;
  return ok_status();
}

Result<hotkey::HotkeyService*> GlobalShortcutPlugin::service() {
  if (service_)
    return service_.get();
  if (app_ == nullptr)
    return make_error("the global-shortcut service is not initialised");
  auto opened =
      app_->open_hotkeys([this](const Shortcut& shortcut, const hotkey::ShortcutEvent& event) {
        if (handler_)
          handler_(*app_, shortcut, event);
      });
  if (!opened)
    return opened.error();
  service_ = std::move(opened.value());
  return service_.get();
}

Status GlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut) {
  auto service = this->service();
  if (!service)
    return service.error();
  return (*service)->register_shortcut(shortcut);
}

Status GlobalShortcutPlugin::register_all(std::span<const Shortcut> shortcuts) {
  auto service = this->service();
  if (!service)
    return service.error();
  std::vector<Shortcut> done;
  for (const Shortcut& shortcut : shortcuts) {
    Status status = (*service)->register_shortcut(shortcut);
    if (!status) {
      for (const Shortcut& registered : done)
        (void)(*service)->unregister(registered);
      return status;
    }
    done.push_back(shortcut);
  }
  return ok_status();
}

Status GlobalShortcutPlugin::unregister(const Shortcut& shortcut) {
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

bool GlobalShortcutPlugin::handle_command(App& /*app*/, std::string_view command,
                                          const Invocation& invocation, Reply& reply) {
  const Json& args = invocation.args;
  if (command == "register" || command == "register_all") {
    auto shortcuts = shortcuts_argument(args, command == "register");
    if (!shortcuts) {
      reply(shortcuts.error());
    } else {
      reply(null_or_error(register_all(*shortcuts)));
    }
    return true;
  }
  if (command == "unregister") {
    auto shortcuts = shortcuts_argument(args, true);
    if (!shortcuts) {
      reply(shortcuts.error());
      return true;
    }
    for (const Shortcut& shortcut : *shortcuts) {
      Status status = unregister(shortcut);
      if (!status) {
        reply(status.error());
        return true;
      }
    }
    reply(Json(nullptr));
    return true;
  }
  if (command == "unregister_all") {
    reply(null_or_error(unregister_all()));
    return true;
  }
  if (command == "is_registered") {
    auto shortcut = shortcut_argument(args);
    if (!shortcut) {
      reply(shortcut.error());
    } else {
      reply(Json(is_registered(*shortcut)));
    }
    return true;
  }
  return false;
}

}  // namespace platform::services
