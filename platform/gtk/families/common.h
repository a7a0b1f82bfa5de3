#pragma once
// What the GTK command families share: finding the window a call is about, reading optional
// arguments, and geometry as JSON in physical pixels.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/command.h"
#include "platform/core/geometry.h"
#include "platform/base/json.h"
#include "platform/base/result.h"

namespace platform::gtk {

class GtkApplicationImpl;
class GtkShellWindow;

// The window named by the optional "label" argument, else the calling window. Errors: the
// label is not a string, or no live window has it.
Result<GtkShellWindow*> target_window(GtkApplicationImpl& app, const Invocation& invocation);
// The same for web views: "label" names a web view (each window has one, with its label).
Result<GtkShellWindow*> target_webview(GtkApplicationImpl& app, const Invocation& invocation);

// An optional argument that must be a boolean / finite number / string when present (null and
// absent read as none).
Result<std::optional<bool>> optional_bool(const Invocation& invocation, std::string_view name);
Result<std::optional<double>> optional_number(const Invocation& invocation, std::string_view name);
Result<std::optional<std::string>> optional_string(const Invocation& invocation,
                                                   std::string_view name);
// A required finite number.
Result<double> number_arg(const Invocation& invocation, std::string_view name);

// "<command>: <message>"
Error command_error(const Invocation& invocation, std::string_view message);
// Answers `result`; an error that does not name the command yet gets its name in front.
void reply_naming_command(Reply& reply, const Invocation& invocation, Result<Json> result);

Json to_json(PhysicalSize size);
Json to_json(PhysicalPosition position);
// {name, size, position, workArea: {position, size}, scaleFactor}; name is null when the
// display does not know it.
Json to_json(const Monitor& monitor);

// GTK reports geometry in its logical units; the bridge answers in physical pixels.
int widget_scale(GtkWidget* widget);
PhysicalPosition physical_position(int x, int y, int scale);
PhysicalSize physical_size(int width, int height, int scale);

}  // namespace platform::gtk
