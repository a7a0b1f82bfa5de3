/*
 * Builds both the router's families and the catalogue entries from the same four tables, so a
 * command added to a table is registered and described together.
 */
#include "platform/core/families/ui_families.h"

#include <array>

namespace platform::families {

namespace {

std::array<UiTable, 4> ui_tables() {
  return {image_table(), menu_table(), tray_table(), resources_table()};
}

}  // namespace

std::shared_ptr<UiState> register_ui_families(bridge::Router& router, Shell& shell,
                                              ui::UiBackend& backend) {
  // The four families share this one state, and the caller receives a further reference to it.
  auto state = std::make_shared<UiState>(shell, backend);
  for (const UiTable& table : ui_tables())
    router.add_family(std::string(table.family), std::make_unique<UiFamily>(state, table.commands));
  return state;
}

std::vector<access::ComponentDescription> ui_components() {
  std::vector<access::ComponentDescription> out;
  // A table for "image" becomes "core:image"; the true in its default set stands for all its
  // commands.
  for (const UiTable& table : ui_tables())
    out.push_back({"core:" + std::string(table.family),
                   bridge::declared(table.commands).commands,
                   access::DefaultSet{true, {}, {}},
                   {}});
  return out;
}

}  // namespace platform::families
