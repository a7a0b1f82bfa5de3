// "plugin:image|...": images as resources of the calling web view, made from RGBA, or decoded
// by the back-end from encoded bytes or a file.

#include "platform/core/plugins/ui_plugins.h"

namespace platform::plugins {

namespace {

// {rid, width, height}
Json add_image(UiState& state, const Invocation& inv, ui::Image image) {
  const uint32_t width = image.width, height = image.height;
  const uint64_t rid = state.model().add_image(inv.caller.webview_label, std::move(image));
  return Json{{"rid", rid}, {"width", width}, {"height", height}};
}

// An image of the caller by "rid", and what `answer` makes of it.
template <typename Answer>
CommandResult with_image(UiState& state, const bridge::Args& args, Answer answer) {
  auto image = state.model().image(args.invocation(), "rid");
  if (!image)
    return image.error();
  return answer(**image);
}

constexpr bridge::Command<UiState> kCommands[] = {
    {"new",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       const Invocation& inv = args.invocation();
       const Json* rgba = args.find("rgba");
       if (!rgba)
         return args.arg_error("rgba", "is missing");
       auto bytes = ui::bytes_from_json(*rgba, inv.command + ": \"rgba\"");
       if (!bytes)
         return bytes.error();
       auto width = args.id("width");
       if (!width)
         return width.error();
       auto height = args.id("height");
       if (!height)
         return height.error();
       auto image = ui::make_image(std::move(*bytes), *width, *height);
       if (!image)
         return args.error(image.error().message);
       return add_image(state, inv, std::move(*image));
     }},
    {"rgba",
     [](UiState& state, const bridge::Args& args) {
       return with_image(state, args, [&args](const ui::Image& image) -> CommandResult {
         const Json* encoding = args.find("encoding");
         if (encoding && *encoding == "base64")
           return Json(ui::encode_base64(image.rgba));
         return Json(image.rgba);
       });
     }},
    {"size",
     [](UiState& state, const bridge::Args& args) {
       return with_image(state, args, [](const ui::Image& image) -> CommandResult {
         return Json{{"width", image.width}, {"height", image.height}};
       });
     }},
    {"from_bytes",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       const Json* found = args.find("bytes");
       if (!found)
         return args.arg_error("bytes", "is missing");
       auto bytes = ui::bytes_from_json(*found, args.invocation().command + ": \"bytes\"");
       if (!bytes)
         return bytes.error();
       auto image = state.backend().decode_image(*bytes);
       if (!image)
         return args.error(image.error().message);
       return add_image(state, args.invocation(), std::move(*image));
     }},
    {"from_path",
     [](UiState& state, const bridge::Args& args) -> CommandResult {
       auto path = args.string("path");
       if (!path)
         return path.error();
       // One answer for every file that cannot be used, so that a page learns nothing of files
       // it cannot read (whether they exist, what they are). The reason goes to the log only.
       auto image = state.backend().read_image(*path);
       if (!image) {
         state.host().logger().debug(
             "ui", args.invocation().command + ": \"" + *path + "\": " + image.error().message);
         return args.error("cannot read an image from \"" + *path + "\"");
       }
       return add_image(state, args.invocation(), std::move(*image));
     }},
};

}  // namespace

UiTable image_table() {
  return {"image", kCommands};
}

}  // namespace platform::plugins
