/*
 * Compile-time tables that pair a family's name with a view over its command names. A reader walks
 * kUiFamilies and, for each entry, its commands; the separate arrays serve code that needs one
 * family alone. Nothing is built or changed at run time, so there is no order of calls to respect.
 */
#pragma once
// The commands of the image, menu, tray and resources families, whichever back-end carries them
// out: the permission catalogue is generated from these lists before any family exists, and a
// family's table is to hold exactly the commands of its list.

#include <span>
#include <string_view>

namespace platform::ui {

// Names are bare and sorted alphabetically. They are unique only within a family: "new" is also in
// the menu and tray lists, so a command is identified by family and name together.
inline constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba",
                                                      "size"};

inline constexpr std::string_view kMenuCommands[] = {"append",
                                                     "create_default",
                                                     "get",
                                                     "insert",
                                                     "is_checked",
                                                     "is_enabled",
                                                     "items",
                                                     "new",
                                                     "popup",
                                                     "prepend",
                                                     "remove",
                                                     "remove_at",
                                                     "set_accelerator",
                                                     "set_as_app_menu",
                                                     "set_as_help_menu_for_nsapp",
                                                     "set_as_window_menu",
                                                     "set_as_windows_menu_for_nsapp",
                                                     "set_checked",
                                                     "set_enabled",
                                                     "set_icon",
                                                     "set_text",
                                                     "text"};

// "set_icon" is in the menu list as well; the two are separate commands.
inline constexpr std::string_view kTrayCommands[] = {"get_by_id",
                                                     "new",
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

inline constexpr std::string_view kResourcesCommands[] = {"close"};

// Both members are views that own nothing. They stay valid because they point at string literals
// and arrays that live as long as the program.
struct UiFamilyCommands {
  std::string_view family;  // as on the bridge: "image", "menu", "tray", "resources"
  // The length comes from the array's type, so a name added to a list needs no count kept in step;
  // kImageCommands gives 5.
  std::span<const std::string_view> commands;
};

// A loop over the families reaches only what is entered here, so a new list needs its own entry as
// well.
inline constexpr UiFamilyCommands kUiFamilies[] = {{"image", kImageCommands},
                                                   {"menu", kMenuCommands},
                                                   {"tray", kTrayCommands},
                                                   {"resources", kResourcesCommands}};

}  // namespace platform::ui
