// Scripts that the web process runs in a frame's own world: each evaluates to a function that is
// handed one native function (the frame's way back to this process) and installs what the page
// sees around it.
#pragma once

#include <jsc/jsc.h>

namespace platform::gtk::webext {

// Evaluates `source` (named `uri` in the engine's messages) in `context` and, when it yields a
// function, calls it with `native`. The caller keeps its own reference to `native`.
void run_installer(JSCContext* context, const char* source, const char* uri, JSCValue* native);

}  // namespace platform::gtk::webext
