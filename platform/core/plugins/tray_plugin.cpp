// "plugin:tray|...": trays as resources of the calling web view; the state follows the model
// onto the desktop after each command.

#include <utility>

#include "platform/core/plugins/ui_plugins.h"

namespace platform::plugins {

namespace {

// The caller's tray with that id; null when it has none.
ui::TrayPtr find_by_id(UiState& state, const bridge::Args& args, std::string_view id) {
  // A web view without a table has no trays. The table mixes kinds of resources, so get_if skips
  // those that are not trays. Only the caller's table is searched: two web views may each have a
  // tray with the same id.
  if (const auto* table = state.model().tables().table(args.invocation().caller.webview_label))
    for (const auto& [rid, resource] : *table)
      if (const ui::TrayPtr* tray = std::get_if<ui::TrayPtr>(&resource); tray && (*tray)->id == id)
        return *tray;
  return nullptr;
}

// The caller's tray by "rid", and what `change` does to it.
template <typename Change>
CommandResult change_tray(UiState& state, const bridge::Args& args, Change change) {
  auto tray = state.model().tray(args.invocation(), "rid");
  if (!tray)
    return tray.error();
  // `change` runs first, as the argument; its outcome then passes through changed(), also when it
  // is an error.
  return changed(state, change(**tray));
}

// Sets a text of the tray from the argument `arg` (null or absent: "").
template <std::string ui::Tray::*field, const char* arg>
CommandResult set_text(UiState& state, const bridge::Args& args) {
  return change_tray(state, args, [&](ui::Tray& tray) -> CommandResult {
    auto value = string_or_empty(args, arg);
    if (!value)
      return value.error();
    tray.*field = *value;
    return Json(nullptr);
  });
}

template <bool ui::Tray::*field, const char* arg>
CommandResult set_flag(UiState& state, const bridge::Args& args) {
  return change_tray(state, args, [&](ui::Tray& tray) -> CommandResult {
    auto value = args.boolean(arg);
    if (!value)
      return value.error();
    tray.*field = *value;
    return Json(nullptr);
  });
}

// The icon {icon} (null or absent: none); with `as_template`, also {as_template}.
template <bool with_template>
CommandResult set_icon(UiState& state, const bridge::Args& args) {
  return change_tray(state, args, [&](ui::Tray& tray) -> CommandResult {
    // Held in a local until all arguments are read. If the image is found but "as_template" is
    // bad, the tray keeps both its old icon and its old flag.
    ui::ImagePtr icon;
    if (args.find("icon")) {
      auto image = state.model().image(args.invocation(), "icon");
      if (!image)
        return image.error();
      icon = *image;
    }
    if constexpr (with_template) {
      auto as_template = args.boolean("as_template");
      if (!as_template)
        return as_template.error();
      tray.icon_as_template = *as_template;
    }
    tray.icon = icon;
    return Json(nullptr);
  });
}

constexpr char kTitle[] = "title";
constexpr char kTooltip[] = "tooltip";
// Argument names differ between commands: "new" takes "temp_dir_path" and
// "show_menu_on_left_click", while the setters for the same fields take "path" and "enabled".
constexpr char kPath[] = "path";
constexpr char kVisible[] = "visible";
constexpr char kAsTemplate[] = "as_template";
constexpr char kEnabled[] = "enabled";

constexpr bridge::Command<UiState> kCommands[] = {
    {"new",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       // Filled in privately and put into the table only at the end, so any early return below
       // drops it and leaves no half-made tray behind.
       auto tray = std::make_shared<ui::Tray>();
       auto id = string_or_empty(args, "id");
       if (!id)
         return id.error();
       // Only an id that was given is checked; an empty one is replaced further down. Without this
       // check, a lookup by id could find just the first of two trays.
       if (!id->empty() && find_by_id(state, args, *id))
         return args.error("a tray with the id \"" + *id + "\" exists already");
       // Pairs each argument with the field it fills. A text that is absent becomes "".
       for (auto [name, field] : {std::pair{"title", &tray->title},
                                  {"tooltip", &tray->tooltip},
                                  {"temp_dir_path", &tray->temp_dir}}) {
         auto value = string_or_empty(args, name);
         if (!value)
           return value.error();
         *field = *value;
       }
       // Flags are handled differently from the texts: an absent one is skipped, so the default
       // from ui::Tray stays.
       for (auto [name, field] : {std::pair{"visible", &tray->visible},
                                  {"show_menu_on_left_click", &tray->show_menu_on_left_click},
                                  {"icon_as_template", &tray->icon_as_template}}) {
         if (args.find(name)) {
           auto value = args.boolean(name);
           if (!value)
             return value.error();
           *field = *value;
         }
       }
       const Invocation& inv = args.invocation();
       if (args.find("icon")) {
         auto image = state.model().image(inv, "icon");
         if (!image)
           return image.error();
         tray->icon = *image;
       }
       if (args.find("menu")) {
         auto menu = state.model().menu(inv, "menu");
         if (!menu)
           return menu.error();
         // The tray holds the menu itself, so closing the menu's rid later does not take it from
         // the tray.
         tray->menu = *menu;
       }
       ui::ResourceTables& tables = state.model().tables();
       // Taken only after all arguments have passed, so a refused call uses up no rid.
       tray->rid = tables.next_id();
       // The rid must be set first, since the made-up id contains it: rid 7 without an id gives
       // "tray-7".
       tray->id = id->empty() ? "tray-" + std::to_string(tray->rid) : *id;
       tables.put(inv.caller.webview_label, tray->rid, tray);
       return changed(state, Json{{"rid", tray->rid}, {"id", tray->id}});
     }},
    {"get_by_id",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       auto id = args.string("id");
       if (!id)
         return id.error();
       // An unknown id answers null here, whereas "remove_by_id" makes it an error.
       ui::TrayPtr tray = find_by_id(state, args, *id);
       return tray ? Json(tray->rid) : Json(nullptr);
     }},
    {"remove_by_id",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       auto id = args.string("id");
       if (!id)
         return id.error();
       // Finds the tray in the caller's own table, so a page cannot remove another web view's tray
       // by guessing its id. The local pointer also keeps the tray alive while its table entry is
       // closed.
       ui::TrayPtr tray = find_by_id(state, args, *id);
       if (!tray)
         return args.error("no tray has the id \"" + *id + "\"");
       (void)state.model().tables().close(args.invocation().caller.webview_label, tray->rid);
       return changed(state, Json(nullptr));
     }},
    {"set_title", set_text<&ui::Tray::title, kTitle>},
    {"set_tooltip", set_text<&ui::Tray::tooltip, kTooltip>},
    {"set_temp_dir_path", set_text<&ui::Tray::temp_dir, kPath>},
    {"set_visible", set_flag<&ui::Tray::visible, kVisible>},
    {"set_icon_as_template", set_flag<&ui::Tray::icon_as_template, kAsTemplate>},
    {"set_show_menu_on_left_click", set_flag<&ui::Tray::show_menu_on_left_click, kEnabled>},
    {"set_menu",
     [](UiState& state, const bridge::Args& args) {
       return change_tray(state, args, [&](ui::Tray& tray) -> CommandResult {
         // No menu given takes the present one off. A "menu" that is given but not found returns
         // an error before the assignment, so the old menu stays.
         if (!args.find("menu")) {
           tray.menu = nullptr;
           return Json(nullptr);
         }
         auto menu = state.model().menu(args.invocation(), "menu");
         if (!menu)
           return menu.error();
         tray.menu = *menu;
         return Json(nullptr);
       });
     }},
    {"set_icon", set_icon<false>},
    {"set_icon_with_as_template", set_icon<true>},
};

}  // namespace

UiTable tray_table() {
  return {"tray", kCommands};
}

}  // namespace platform::plugins
