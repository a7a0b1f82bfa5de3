// "plugin:menu|...": menus as resources of the calling web view: built from a description,
// changed item by item, popped up in a window or shown as its menu bar.

#include <algorithm>

#include "platform/core/coordinates.h"
#include "platform/core/plugins/ui_plugins.h"

namespace platform::plugins {

namespace {

Json menu_answer(const ui::MenuNode& menu) {
  return Json{{"rid", menu.rid}, {"id", menu.id}};
}

// The caller's menu (or submenu) by "rid", and what `answer` does with it.
template <typename Answer>
CommandResult with_menu(UiState& state, const bridge::Args& args, Answer answer) {
  // A Result around a pointer, hence the two stars below. `answer` runs only when the menu was
  // found.
  auto menu = state.model().menu(args.invocation(), "rid");
  if (!menu)
    return menu.error();
  return answer(**menu);
}

// The caller's menu item by "rid", and what `answer` does with it.
template <typename Answer>
CommandResult with_item(UiState& state, const bridge::Args& args, Answer answer) {
  auto item = state.model().item(args.invocation(), "rid");
  if (!item)
    return item.error();
  return answer(**item);
}

Error not_a(const bridge::Args& args, const ui::MenuItem& item, std::string_view kind) {
  return args.error("item " + std::to_string(item.rid) + " is not " + std::string(kind));
}

// Where append, prepend and insert put the new items.
enum class Where { start, end, at_position };

// Builds the new items first, then inserts them as one block, so prepending B and C to a menu of A
// gives B, C, A. The answer is the list of their rids in the same order.
template <Where where>
CommandResult add_items(UiState& state, const bridge::Args& args) {
  return with_menu(state, args, [&](ui::MenuNode& menu) -> CommandResult {
    size_t at = where == Where::start ? 0 : menu.items.size();
    if constexpr (where == Where::at_position) {
      auto position = args.id("position");
      if (!position)
        return position.error();
      // The end itself is allowed: with 3 items, position 3 appends and 4 is refused. The check
      // comes before the cast to size_t and keeps the insert iterator within the list.
      if (*position > menu.items.size())
        return args.arg_error("position", "is past the end (the menu has " +
                                              std::to_string(menu.items.size()) + " items)");
      at = static_cast<size_t>(*position);
    }
    const Invocation& inv = args.invocation();
    // A failure returns before the insert below, which therefore puts in the whole list or
    // nothing.
    auto items = state.model().build_items(inv.caller.webview_label, inv.args, inv.command, menu);
    if (!items)
      return items.error();
    menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at), items->begin(),
                      items->end());
    Json rids = Json::array();
    for (const ui::ItemPtr& item : *items)
      rids.push_back(item->rid);
    return changed(state, Json(std::move(rids)));
  });
}

// A yes-or-no state of an item that only items of one kind may have (none: every item has it).
template <bool ui::MenuItem::*flag, ui::ItemKind... kind>
CommandResult read_flag(UiState& state, const bridge::Args& args) {
  return with_item(state, args, [&](ui::MenuItem& item) -> CommandResult {
    // With no kind given, the fold over || is false and every item passes. With one, it is a plain
    // comparison. Do not give two different kinds: an item differs from at least one of them, so
    // all items would be refused.
    if (((item.kind != kind) || ...))
      return not_a(args, item, "a check item");
    return Json(item.*flag);
  });
}

template <bool ui::MenuItem::*flag, const char* arg, ui::ItemKind... kind>
CommandResult set_flag(UiState& state, const bridge::Args& args) {
  return with_item(state, args, [&](ui::MenuItem& item) -> CommandResult {
    if (((item.kind != kind) || ...))
      return not_a(args, item, "a check item");
    // Read before the item is touched, so a bad value leaves the flag as it was.
    auto value = args.boolean(arg);
    if (!value)
      return value.error();
    item.*flag = *value;
    return changed(state, Json(nullptr));
  });
}

// Named arrays, because a string literal cannot be a template argument and set_flag takes its
// argument's name as one.
constexpr char kEnabled[] = "enabled";
constexpr char kChecked[] = "checked";

// The bar of the window `label` gets the menu {rid}.
CommandResult show_as_bar(UiState& state, const bridge::Args& args, const std::string& label) {
  // `label` only picks the window; the menu's "rid" is still read from the invocation, so both
  // callers share the same arguments for it.
  return state.set_window_menu(args.invocation(), label);
}

constexpr bridge::Command<UiState> kCommands[] = {
    {"new",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       const Invocation& inv = args.invocation();
       auto menu = state.model().build_menu(inv.caller.webview_label, inv.args, inv.command);
       if (!menu)
         return menu.error();
       return menu_answer(**menu);
     }},
    {"create_default",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       const Invocation& inv = args.invocation();
       return menu_answer(*state.model().default_menu(inv.caller.webview_label, inv.command));
     }},
    {"append", add_items<Where::end>},
    {"prepend", add_items<Where::start>},
    {"insert", add_items<Where::at_position>},
    {"remove",
     [](UiState& state, const bridge::Args& args) {
       return with_menu(state, args, [&](ui::MenuNode& menu) -> CommandResult {
         auto rid = args.id("item");
         if (!rid)
           return rid.error();
         auto& list = menu.items;
         // Looks only at this menu's own list, not into submenus: an item of a submenu is removed
         // by calling with the submenu's rid.
         auto it = std::find_if(list.begin(), list.end(),
                                [&](const ui::ItemPtr& item) { return item->rid == *rid; });
         if (it == list.end())
           return args.error("item " + std::to_string(*rid) + " is not in menu " +
                             std::to_string(menu.rid));
         // Takes the item out of the menu only. Its rid is not closed here; that is what the
         // resources plug-in's "close" is for.
         list.erase(it);
         return changed(state, Json(nullptr));
       });
     }},
    {"remove_at",
     [](UiState& state, const bridge::Args& args) {
       return with_menu(state, args, [&](ui::MenuNode& menu) -> CommandResult {
         auto position = args.id("position");
         if (!position)
           return position.error();
         auto& list = menu.items;
         // Unlike "insert" and "remove", a position outside the list is no error: in a menu of 3
         // items, 3 answers null, and changed() is not called because nothing moved.
         if (*position >= list.size())
           return Json(nullptr);
         // Copied out first, since the erase ends the list's own entry and the answer still has to
         // describe the item.
         ui::ItemPtr removed = list[static_cast<size_t>(*position)];
         list.erase(list.begin() + static_cast<std::ptrdiff_t>(*position));
         return changed(state, ui::describe(*removed));
       });
     }},
    {"items",
     [](UiState& state, const bridge::Args& args) {
       return with_menu(state, args, [](ui::MenuNode& menu) -> CommandResult {
         Json out = Json::array();
         for (const ui::ItemPtr& item : menu.items)
           out.push_back(ui::describe(*item));
         return out;
       });
     }},
    {"get",
     [](UiState& state, const bridge::Args& args) {
       return with_menu(state, args, [&](ui::MenuNode& menu) -> CommandResult {
         auto id = args.string("id");
         if (!id)
           return id.error();
         // Searches by the item's text id, not by its rid as "remove" does. No match answers null,
         // so a page can use this to ask whether an item exists.
         ui::ItemPtr item = ui::find_item(menu, *id);
         return item ? ui::describe(*item) : Json(nullptr);
       });
     }},

    {"text",
     [](UiState& state, const bridge::Args& args) {
       return with_item(state, args,
                        [](ui::MenuItem& item) -> CommandResult { return Json(item.text); });
     }},
    {"set_text",
     [](UiState& state, const bridge::Args& args) {
       return with_item(state, args, [&](ui::MenuItem& item) -> CommandResult {
         auto text = args.string("text");
         if (!text)
           return text.error();
         // Edits the item in place. A menu holds pointers to its items, so no menu has to be
         // rebuilt here; changed() follows each edit that went through.
         item.text = *text;
         return changed(state, Json(nullptr));
       });
     }},
    {"is_enabled", read_flag<&ui::MenuItem::enabled>},
    {"set_enabled", set_flag<&ui::MenuItem::enabled, kEnabled>},
    {"is_checked", read_flag<&ui::MenuItem::checked, ui::ItemKind::check>},
    {"set_checked", set_flag<&ui::MenuItem::checked, kChecked, ui::ItemKind::check>},
    {"set_accelerator",
     [](UiState& state, const bridge::Args& args) {
       return with_item(state, args, [&](ui::MenuItem& item) -> CommandResult {
         auto accel = string_or_empty(args, "accelerator");
         if (!accel)
           return accel.error();
         // An empty accelerator means none. Both spellings are cleared together, as they must
         // describe the same keys.
         if (accel->empty()) {
           item.accelerator.clear();
           item.gtk_accelerator.clear();
           return changed(state, Json(nullptr));
         }
         // Converted before either field is written: text that cannot be converted returns an
         // error and the item keeps its old pair of accelerators.
         auto gtk = ui::gtk_accelerator(*accel);
         if (!gtk)
           return args.error(gtk.error().message);
         item.accelerator = *accel;
         item.gtk_accelerator = *gtk;
         return changed(state, Json(nullptr));
       });
     }},
    {"set_icon",
     [](UiState& state, const bridge::Args& args) {
       return with_item(state, args, [&](ui::MenuItem& item) -> CommandResult {
         if (item.kind != ui::ItemKind::icon)
           return not_a(args, item, "an icon item");
         // No icon given takes the present one away; it is not an error.
         if (!args.find("icon")) {
           item.icon = nullptr;
           return changed(state, Json(nullptr));
         }
         // The icon is named by the rid of an image that the caller holds, so the picture has to
         // be made through the image plug-in first.
         auto image = state.model().image(args.invocation(), "icon");
         if (!image)
           return image.error();
         // The item keeps the pointer and not the rid, so closing the image later does not take
         // the icon from the item.
         item.icon = *image;
         return changed(state, Json(nullptr));
       });
     }},

    {"popup",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       auto menu = state.model().menu(args.invocation(), "rid");
       if (!menu)
         return menu.error();
       auto window = state.window_arg(args);
       if (!window)
         return window.error();
       // Stays empty when "at" is not given, and the back-end is then called without a point.
       std::optional<ui::MenuPoint> at;
       if (const Json* where = args.find("at")) {
         // The contains checks must precede the lookups: the object is const, so looking up a
         // missing key cannot add it. {x: 10} alone is refused here.
         if (!where->is_object() || !where->contains("x") || !where->contains("y") ||
             !(*where)["x"].is_number() || !(*where)["y"].is_number())
           return args.error("\"at\" is not a position {x, y}");
         // The numbers may be fractional or far too large, so each goes through clamp_coordinate
         // before it becomes a menu point.
         at = ui::MenuPoint{clamp_coordinate((*where)["x"].get<double>()),
                            clamp_coordinate((*where)["y"].get<double>())};
       }
       const std::string& label = (*window)->label();
       const std::string& owner = args.invocation().caller.webview_label;
       // The chooser gets two labels: the web view that owns the menu, and the window it pops up
       // in. They differ when a page opens its menu in another window.
       if (!state.backend().popup_menu(**window, **menu, at, state.chooser(owner, label)))
         return args.error("the window \"" + label + "\" is not shown");
       return Json(nullptr);
     }},
    {"set_as_window_menu",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       auto label = args.optional_string("label");
       if (!label)
         return label.error();
       // Without a label, the calling window gets the bar, which is the same result as
       // "set_as_app_menu".
       return show_as_bar(state, args, label->value_or(args.invocation().caller.window_label));
     }},
    // No application-wide menu bar here: the calling window gets it.
    {"set_as_app_menu",
     [](UiState& state, const bridge::Args& args) {
       return show_as_bar(state, args, args.invocation().caller.window_label);
     }},
    // macOS's application menu roles: nothing to do elsewhere.
    {"set_as_help_menu_for_nsapp",
     [](UiState&, const bridge::Args&) -> CommandResult { return Json(nullptr); }},
    {"set_as_windows_menu_for_nsapp",
     [](UiState&, const bridge::Args&) -> CommandResult { return Json(nullptr); }},
};

}  // namespace

UiTable menu_table() {
  return {"menu", kCommands};
}

}  // namespace platform::plugins
