/*
 * Runs the pages' commands against one shared model and then brings the native menu bars and trays
 * up to date with it. The model's revision number ties this together: run() compares it before and
 * after a command, and each bar remembers the revision it was built from. Choices made in a menu
 * come back through chooser() to chosen(), which may change the model and then emits an event to
 * the web view that owns the menu. Callbacks given to the host and back-end hold weak pointers, so
 * the state must be owned by a shared_ptr, as make() arranges.
 */
#include "platform/core/plugins/ui_state.h"

#include <chrono>
#include <utility>

namespace platform::plugins {

std::shared_ptr<UiState> UiState::make(Host& host) {
  auto state = std::make_shared<UiState>(host);
  // A weak pointer, so that the host's callback does not keep the state alive; once the state is
  // gone the callback does nothing.
  host.on_window_gone([weak = std::weak_ptr(state)](const std::string& label) {
    if (auto alive = weak.lock())
      alive->window_gone(label);
  });
  return state;
}

UiState::UiState(Host& host) : host_(host), backend_(host.ui()) {}

UiState::~UiState() {
  close();
}

// Can run twice, first explicitly and then from the destructor: the second pass finds no timer, no
// bars and no callers.
void UiState::close() {
  if (refresh_timer_)
    host_.cancel_timer(*std::exchange(refresh_timer_, std::nullopt));
  bars_.clear();
  for (const std::string& label : callers_)
    model_.tables().forget_webview(label);
  callers_.clear();
}

CommandResult UiState::run(const bridge::Command<UiState>& command, const Invocation& invocation) {
  callers_.insert(invocation.caller.webview_label);
  // A query leaves the revision as it was and costs no refresh; a command that takes it from 7 to
  // 8 gets one before its result is returned.
  const uint64_t before = model_.revision();
  CommandResult result = command.now(*this, bridge::Args(invocation));
  if (model_.revision() != before)
    refresh();
  return result;
}

Result<NativeWindow*> UiState::window_arg(const bridge::Args& args) {
  auto label = args.optional_string("label");
  // This tests whether reading the argument failed; a label that is merely absent passes and falls
  // back to the caller's window below.
  if (!label)
    return label.error();
  const std::string wanted = label->value_or(args.invocation().caller.window_label);
  if (NativeWindow* window = host_.window(wanted))
    return window;
  return args.error("there is no window labelled \"" + wanted + "\"");
}

CommandResult UiState::set_window_menu(const Invocation& inv, const std::string& label) {
  NativeWindow* window = host_.window(label);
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
  // Taken before the bar is replaced or erased, since the old menu's rid is the answer in both
  // cases.
  Json previous = existing != bars_.end() ? Json(existing->second.menu->rid) : Json(nullptr);
  if (!menu) {
    if (existing != bars_.end()) {
      bars_.erase(existing);
      backend_.set_menu_bar(*window, nullptr, {});
    }
    return previous;
  }
  Bar& bar = bars_[label];
  // Storing the current revision keeps refresh() from building this bar again until the model
  // changes.
  bar = Bar{menu, inv.caller.webview_label, model_.revision()};
  backend_.set_menu_bar(*window, menu.get(), chooser(bar.owner, label));
  return previous;
}

void UiState::refresh() {
  for (auto& [label, bar] : bars_) {
    if (bar.built == model_.revision())
      continue;
    // Marked even if the window cannot be found, so the bar is not tried again before the next
    // change.
    bar.built = model_.revision();
    if (NativeWindow* window = host_.window(label))
      backend_.set_menu_bar(*window, bar.menu.get(), chooser(bar.owner, label));
  }
  sync_trays();
}

void UiState::refresh_soon() {
  if (refresh_timer_)
    return;
  // A zero delay runs the refresh after the current callback has returned. While the timer is
  // pending, further calls return early, so several changes share one refresh.
  refresh_timer_ = host_.start_timer(std::chrono::milliseconds(0), [self = weak_from_this()] {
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
      // A tray already on the desktop is updated in place; only one not yet shown gets a new icon
      // and callbacks.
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
          (void)state->host_.emit_to(owner, kTrayEvent, event);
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
    // The toolkit's own state wins when it reports one; otherwise the mark is flipped. The event
    // below then carries the new value.
    item->checked = checked.value_or(!item->checked);
    model_.touch();
    refresh_soon();  // not now: the toolkit is still inside the menu that would be rebuilt
  }
  if (item->kind == ui::ItemKind::predefined) {
    // Quitting needs no window, so it is handled before the lookup. Predefined items emit no event
    // to the page.
    if (item->predefined == "quit") {
      host_.request_exit(0);
      return;
    }
    if (NativeWindow* window = host_.window(shown_in))
      backend_.run_predefined(*window, item->predefined);
    return;
  }
  Json payload = {{"id", item->id}, {"rid", item->rid}};
  if (item->kind == ui::ItemKind::check)
    payload["checked"] = item->checked;
  (void)host_.emit_to(owner, kMenuEvent, payload);
}

void UiState::window_gone(const std::string& label) {
  backend_.window_gone(label);
  bars_.erase(label);  // what it showed goes with the window
  // Must precede the refresh, because sync_trays() walks callers_ to find trays.
  callers_.erase(label);
  model_.tables().forget_webview(label);
  model_.touch();
  refresh_soon();
}

bool UiPlugin::handle_command(App& /*app*/, std::string_view command, const Invocation& invocation,
                              Reply& reply) {
  const bridge::Command<UiState>* declared = bridge::find_command(commands_, command);
  if (!declared)
    return false;
  reply(state_->run(*declared, invocation));
  return true;
}

CommandResult changed(UiState& state, CommandResult result) {
  // Touching the model raises the revision that run() compares, which is what triggers the
  // refresh. A failed command leaves it alone.
  if (result.ok())
    state.model().touch();
  return result;
}

Result<std::string> string_or_empty(const bridge::Args& args, std::string_view name) {
  auto value = args.optional_string(name);
  if (!value)
    return value.error();
  return value->value_or("");
}

}  // namespace platform::plugins
