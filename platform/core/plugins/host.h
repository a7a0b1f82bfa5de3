#pragma once
// What the platform's own plug-ins see of the shell: what they read (the application's identity,
// its windows, the desktop's monitors and folders, the event subscriptions) and what they do
// (send events, end the application, set the theme, time later work, hear of windows going).
// Nothing else of the shell or its back-end reaches them.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/backend.h"
#include "platform/core/config.h"
#include "platform/core/geometry.h"
#include "platform/core/log.h"

namespace platform::bridge {
class EventRegistry;
}

namespace platform::ui {
class UiBackend;
}

namespace platform::plugins {

class Host {
 public:
  using TimerId = Backend::TimerId;
  using WindowGone = std::function<void(const std::string& label)>;

  virtual ~Host() = default;

  // What they read.
  virtual const Context& context() const = 0;
  virtual const Logger& logger() const = 0;
  // The live windows in the order they were built; one by its label (null: none).
  virtual std::vector<NativeWindow*> windows() = 0;
  virtual NativeWindow* window(std::string_view label) = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual Result<PhysicalPosition> cursor_position() = 0;
  // A folder that the user or the system has: "Download", "AppData", ...
  virtual Result<std::string> user_folder(const Json& directory) = 0;
  virtual bridge::EventRegistry& events() = 0;
  // What only the toolkit does for images, menus and trays.
  virtual ui::UiBackend& ui() = 0;

  // What they do.
  virtual Status emit_to(std::string_view target, std::string_view event, const Json& payload) = 0;
  virtual void request_exit(int status) = 0;
  // "light", "dark", or nullopt for the desktop's own choice.
  virtual Status set_theme(std::optional<std::string> theme) = 0;
  virtual TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  virtual void cancel_timer(TimerId id) = 0;
  // `listener` runs whenever a window is being destroyed, before the application's own window
  // listeners hear of it.
  virtual void on_window_gone(WindowGone listener) = 0;
};

}  // namespace platform::plugins
