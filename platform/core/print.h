#pragma once
// A page's window.print(), and the web view's hook that decides it: whether the document may
// print, and where it goes when it is printed to a file.

#include <functional>
#include <optional>
#include <string>

#include "platform/core/window.h"
#include "platform/url/url.h"

namespace platform {

struct PrintRequest {
  // The origin of the document that asks, as the engine gave it to the document; none when the
  // engine did not say.
  std::optional<url::Url> origin;
  WebviewRef webview;
  std::string title;  // the page's title (what prints is the whole page); may be empty
};

// The file that the document goes into when it is printed to a file (there is no printer, or
// the user chooses so).
struct PrintFile {
  std::string path;  // absolute
  // Set by a hook that created the file itself (exclusively, empty) to hold the name; the
  // back-end removes it again when nothing is printed into it.
  bool reserved = false;
};

struct PrintTarget {
  std::string proposed;  // a free file name now, absolute: what the print dialog offers
  // Called when the user prints to the file proposed: the file to print into, chosen again at
  // that moment (the proposal, unless something has taken that name meanwhile).
  std::function<PrintFile()> reserve;
};

// None: the document may not print, and nothing is shown. Called on the main thread, once for
// each print the back-end is about to offer.
using PrintHook = std::function<std::optional<PrintTarget>(const PrintRequest&)>;

}  // namespace platform
