#include "platform/core/families/ui_families.h"

#include <chrono>
#include <utility>
#include <vector>

#include "platform/core/coordinates.h"
#include "platform/core/shell/shell.h"

namespace platform::families {

namespace {

// The commands whose work is all in the model, by family.
constexpr std::string_view kResourceCommands[] = {"close"};
constexpr std::string_view kImageCommands[] = {"new", "rgba", "size"};
constexpr std::string_view kMenuCommands[] = {
    "new",         "create_default", "append",      "prepend",
    "insert",      "remove",         "remove_at",   "items",
    "get",         "text",           "set_text",    "is_enabled",
    "set_enabled", "is_checked",     "set_checked", "set_accelerator",
    "set_icon"};
constexpr std::string_view kTrayCommands[] = {"new",
                                              "get_by_id",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_icon_as_template",
                                              "set_icon_with_as_template",
                                              "set_menu",
                                              "set_show_menu_on_left_click",
                                              "set_temp_dir_path",
                                              "set_title",
                                              "set_tooltip",
                                              "set_visible"};
// macOS's application menu roles: nothing to do elsewhere.
constexpr std::string_view kMacOnlyMenuCommands[] = {"set_as_help_menu_for_nsapp",
                                                     "set_as_windows_menu_for_nsapp"};

}  // namespace

UiState::UiState(Shell& shell, ui::UiBackend& backend) : shell_(shell), backend_(backend) {}

UiState::~UiState() {
  close();
}

void UiState::close() {
  if (refresh_timer_)
    shell_.backend().cancel_timer(*std::exchange(refresh_timer_, std::nullopt));
  bars_.clear();
  for (const std::string& label : callers_)
    model_.tables().forget_webview(label);
  callers_.clear();
}

CommandResult UiState::run(const bridge::Args& args,
                           const std::function<CommandResult(const Invocation&)>& command) {
  const Invocation& inv = args.invocation();
  callers_.insert(inv.caller.webview_label);
  const uint64_t before = model_.revision();
  CommandResult result = command(inv);
  if (model_.revision() != before)
    refresh();
  return result;
}

std::optional<CommandResult> UiState::run_model(std::string_view family, std::string_view command,
                                                const Invocation& inv) {
  return model_.run(family, command, inv);
}

// ---- images

CommandResult UiState::from_bytes(const Invocation& inv) {
  const bridge::Args args(inv);
  const Json* found = args.find("bytes");
  if (!found)
    return args.arg_error("bytes", "is missing");
  auto bytes = ui::bytes_from_json(*found, inv.command + ": \"bytes\"");
  if (!bytes)
    return bytes.error();
  auto image = backend_.decode_image(*bytes);
  if (!image)
    return make_error(inv.command + ": " + image.error().message);
  return add_image(inv, std::move(*image));
}

CommandResult UiState::from_path(const Invocation& inv) {
  auto path = bridge::Args(inv).string("path");
  if (!path)
    return path.error();
  // One answer for every file that cannot be used, so that a page learns nothing of files it
  // cannot read (whether they exist, what they are). The reason goes to the log only.
  auto image = backend_.read_image(*path);
  if (!image) {
    shell_.logger().debug("ui", inv.command + ": \"" + *path + "\": " + image.error().message);
    return make_error(inv.command + ": cannot read an image from \"" + *path + "\"");
  }
  return add_image(inv, std::move(*image));
}

Json UiState::add_image(const Invocation& inv, ui::Image image) {
  const uint32_t width = image.width, height = image.height;
  const uint64_t rid = model_.add_image(inv.caller.webview_label, std::move(image));
  return Json{{"rid", rid}, {"width", width}, {"height", height}};
}

// ---- menus on screen

Result<NativeWindow*> UiState::window_arg(const bridge::Args& args) {
  auto label = args.optional_string("label");
  if (!label)
    return label.error();
  const std::string wanted = label->value_or(args.invocation().caller.window_label);
  if (NativeWindow* window = shell_.native_window(wanted))
    return window;
  return args.error("there is no window labelled \"" + wanted + "\"");
}

CommandResult UiState::popup(const bridge::Args& args) {
  const Invocation& inv = args.invocation();
  auto menu = model_.menu(inv, "rid");
  if (!menu)
    return menu.error();
  auto window = window_arg(args);
  if (!window)
    return window.error();
  std::optional<ui::MenuPoint> at;
  if (const Json* where = args.find("at")) {
    if (!where->is_object() || !where->contains("x") || !where->contains("y") ||
        !(*where)["x"].is_number() || !(*where)["y"].is_number())
      return args.error("\"at\" is not a position {x, y}");
    at = ui::MenuPoint{clamp_coordinate((*where)["x"].get<double>()),
                       clamp_coordinate((*where)["y"].get<double>())};
  }
  const std::string& label = (*window)->label();
  if (!backend_.popup_menu(**window, **menu, at, chooser(inv.caller.webview_label, label)))
    return args.error("the window \"" + label + "\" is not shown");
  return Json(nullptr);
}

CommandResult UiState::set_window_menu(const Invocation& inv, const std::string& label) {
  NativeWindow* window = shell_.native_window(label);
  if (!window)
    return make_error(inv.command + ": there is no window labelled \"" + label + "\"");
  // {rid: null} takes the bar away.
  ui::MenuPtr menu;
  if (bridge::Args(inv).find("rid")) {
    auto found = model_.menu(inv, "rid");
    if (!found)
      return found.error();
    menu = *found;
  }
  auto existing = bars_.find(label);
  Json previous = existing != bars_.end() ? Json(existing->second.menu->rid) : Json(nullptr);
  if (!menu) {
    if (existing != bars_.end()) {
      bars_.erase(existing);
      backend_.set_menu_bar(*window, nullptr, {});
    }
    return previous;
  }
  Bar& bar = bars_[label];
  bar = Bar{menu, inv.caller.webview_label, model_.revision()};
  backend_.set_menu_bar(*window, menu.get(), chooser(bar.owner, label));
  return previous;
}

void UiState::refresh() {
  for (auto& [label, bar] : bars_) {
    if (bar.built == model_.revision())
      continue;
    bar.built = model_.revision();
    if (NativeWindow* window = shell_.native_window(label))
      backend_.set_menu_bar(*window, bar.menu.get(), chooser(bar.owner, label));
  }
  sync_trays();
}

void UiState::refresh_soon() {
  if (refresh_timer_)
    return;
  refresh_timer_ =
      shell_.backend().start_timer(std::chrono::milliseconds(0), [self = weak_from_this()] {
        if (auto state = self.lock()) {
          state->refresh_timer_.reset();
          state->refresh();
        }
      });
}

void UiState::sync_trays() {
  for (const std::string& label : callers_) {
    const auto* table = model_.tables().table(label);
    if (!table)
      continue;
    for (const auto& [rid, resource] : *table) {
      const ui::TrayPtr* tray = std::get_if<ui::TrayPtr>(&resource);
      if (!tray)
        continue;
      if ((*tray)->shown) {
        (*tray)->shown->update(model_.revision());
        continue;
      }
      // The icon lives in the tray: the tray outlives its input.
      const ui::Tray* shown = tray->get();
      auto input = [self = weak_from_this(), owner = label, shown](Json event) {
        event["id"] = shown->id;
        event["rid"] = shown->rid;
        if (auto state = self.lock())
          (void)state->shell_.emit_to(owner, kTrayEvent, event);
      };
      (*tray)->shown =
          backend_.show_tray(**tray, model_.revision(), chooser(label, label), std::move(input));
    }
  }
}

// ---- choosing an item

ui::ItemChosen UiState::chooser(const std::string& owner, const std::string& shown_in) {
  return [self = weak_from_this(), owner, shown_in](const ui::ItemPtr& item,
                                                    std::optional<bool> checked) {
    if (auto state = self.lock())
      state->chosen(owner, shown_in, item, checked);
  };
}

void UiState::chosen(const std::string& owner, const std::string& shown_in, const ui::ItemPtr& item,
                     std::optional<bool> checked) {
  if (!item || !item->enabled)
    return;
  if (item->kind == ui::ItemKind::check) {
    item->checked = checked.value_or(!item->checked);
    model_.touch();
    refresh_soon();  // not now: the toolkit is still inside the menu that would be rebuilt
  }
  if (item->kind == ui::ItemKind::predefined) {
    if (item->predefined == "quit") {
      shell_.request_exit(0);
      return;
    }
    if (NativeWindow* window = shell_.native_window(shown_in))
      backend_.run_predefined(*window, item->predefined);
    return;
  }
  Json payload = {{"id", item->id}, {"rid", item->rid}};
  if (item->kind == ui::ItemKind::check)
    payload["checked"] = item->checked;
  (void)shell_.emit_to(owner, kMenuEvent, payload);
}

void UiState::window_gone(const std::string& label) {
  backend_.window_gone(label);
  bars_.erase(label);  // what it showed goes with the window
  callers_.erase(label);
  model_.tables().forget_webview(label);
  model_.touch();
  refresh_soon();
}

// ---- the families

UiFamily::UiFamily(std::shared_ptr<UiState> state, std::string_view family,
                   std::span<const std::string_view> model_commands)
    : state_(std::move(state)) {
  // The model's errors already name the command.
  name_errors(false);
  for (std::string_view name : model_commands) {
    on(name, [state = state_.get(), family = std::string(family),
              name = std::string(name)](const bridge::Args& args) {
      return state->run(args, [&](const Invocation& inv) -> CommandResult {
        auto answer = state->run_model(family, name, inv);
        return answer ? std::move(*answer) : CommandResult(args.error("is not a command here"));
      });
    });
  }
}

std::vector<std::pair<std::string, std::unique_ptr<UiFamily>>> make_ui_families(
    std::shared_ptr<UiState> state) {
  UiState* s = state.get();

  auto image = std::make_unique<UiFamily>(state, "image", kImageCommands);
  image->on("from_bytes", [s](const bridge::Args& args) {
    return s->run(args, [s](const Invocation& inv) { return s->from_bytes(inv); });
  });
  image->on("from_path", [s](const bridge::Args& args) {
    return s->run(args, [s](const Invocation& inv) { return s->from_path(inv); });
  });

  auto menu = std::make_unique<UiFamily>(state, "menu", kMenuCommands);
  menu->on("popup", [s](const bridge::Args& args) {
    return s->run(args, [&](const Invocation&) { return s->popup(args); });
  });
  menu->on("set_as_window_menu", [s](const bridge::Args& args) {
    return s->run(args, [&](const Invocation& inv) -> CommandResult {
      auto label = args.optional_string("label");
      if (!label)
        return label.error();
      return s->set_window_menu(inv, label->value_or(inv.caller.window_label));
    });
  });
  // No application-wide menu bar here: the calling window gets it.
  menu->on("set_as_app_menu", [s](const bridge::Args& args) {
    return s->run(args, [s](const Invocation& inv) {
      return s->set_window_menu(inv, inv.caller.window_label);
    });
  });
  for (std::string_view name : kMacOnlyMenuCommands)
    menu->on(name, [](const bridge::Args&) -> CommandResult { return Json(nullptr); });

  std::vector<std::pair<std::string, std::unique_ptr<UiFamily>>> families;
  families.emplace_back("image", std::move(image));
  families.emplace_back("menu", std::move(menu));
  families.emplace_back("tray", std::make_unique<UiFamily>(state, "tray", kTrayCommands));
  families.emplace_back("resources",
                        std::make_unique<UiFamily>(state, "resources", kResourceCommands));
  return families;
}

std::shared_ptr<UiState> register_ui_families(bridge::Router& router, Shell& shell,
                                              ui::UiBackend& backend) {
  auto state = std::make_shared<UiState>(shell, backend);
  for (auto& [name, family] : make_ui_families(state))
    router.add_family(name, std::move(family));
  return state;
}

std::vector<access::ComponentDescription> ui_components() {
  std::vector<access::ComponentDescription> out;
  // Tables without a state: only their names are read.
  for (const auto& [name, family] : make_ui_families(nullptr))
    out.push_back({"core:" + name, family->commands(), access::DefaultSet{true, {}, {}}, {}});
  return out;
}

}  // namespace platform::families
