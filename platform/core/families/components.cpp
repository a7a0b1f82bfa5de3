/*
 * Lists the "core" component first, then the description that each family gives of itself.
 */
#include "platform/core/families/components.h"

#include "platform/core/bridge/events.h"
#include "platform/core/bridge/path.h"
#include "platform/core/families/app_family.h"
#include "platform/core/families/ui_families.h"
#include "platform/core/families/webview_family.h"
#include "platform/core/families/window_family.h"

namespace platform::families {

std::vector<access::ComponentDescription> core_components() {
  // "core" has no commands of its own and refers to the families' default sets by name. The nine
  // names match the five components and four table-driven ones added below, so a new family needs
  // an entry in both places.
  access::DefaultSet core{false,
                          {},
                          {"core:path:default", "core:event:default", "core:window:default",
                           "core:webview:default", "core:app:default", "core:image:default",
                           "core:resources:default", "core:menu:default", "core:tray:default"}};
  std::vector<access::ComponentDescription> out;
  out.push_back({"core", {}, std::move(core), {}});
  out.push_back(AppFamily::component());
  out.push_back(bridge::EventFamily::component());
  out.push_back(bridge::PathFamily::component());
  out.push_back(WebviewFamily::component());
  out.push_back(WindowFamily::component());
  // The loop keeps the returned temporary vector alive, so its elements can be moved out.
  for (access::ComponentDescription& family : ui_components())
    out.push_back(std::move(family));
  return out;
}

}  // namespace platform::families
