// "plugin:resources|close": a resource of the calling web view goes; what still uses it (a menu
// bar, a menu holding the item) keeps it.

#include "platform/core/plugins/ui_plugins.h"

namespace platform::plugins {

namespace {

constexpr bridge::Command<UiState> kCommands[] = {
    {"close",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       auto rid = args.id("rid");
       if (!rid)
         return rid.error();
       ui::UiModel& model = state.model();
       if (Status s = model.tables().close(args.invocation().caller.webview_label, *rid); !s)
         return args.error(s.error().message);
       model.touch();
       return Json(nullptr);
     }},
};

}  // namespace

UiTable resources_table() {
  return {"resources", kCommands};
}

}  // namespace platform::plugins
