#pragma once
// A page's window.print(), and the web view's print hook, called synchronously with each step.

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/core/window.h"
#include "platform/url/url.h"

namespace platform {

// A document called print(); what prints is the whole page.
struct PrintRequested {
  // The origin of the document that asks, as the engine gave it to the document; none when the
  // engine did not say.
  std::optional<url::Url> origin;
  std::string title;  // the page's title; may be empty
  // Set by the hook: the file (absolute path) that printing to a file offers in the dialog.
  std::string offered;
};

// The user prints to the file offered.
struct PrintToFile {
  std::string offered;
  // Set by the hook: where the engine writes instead (a file that does not exist yet); the
  // engine never writes over anything there.
  std::string destination;
};

// The print to a file ended.
struct PrintFinished {
  std::string path;  // the destination: the whole file on success, else whatever was left
  bool success = false;
  std::string error;  // the engine's words, when it failed
};

using PrintEvent = std::variant<PrintRequested, PrintToFile, PrintFinished>;

// false to a request: the document may not print, and nothing is shown; false to a print to a
// file: it does not happen. The answer to a finished notice has no effect.
using PrintHook = std::function<bool(const WebviewRef&, PrintEvent&)>;

}  // namespace platform
