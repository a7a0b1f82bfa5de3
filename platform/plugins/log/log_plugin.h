#pragma once
// The "log" plug-in's description: its one command, "log", granted by its default set. No plug-in
// here carries it out; a program lists it in its catalogue when its grants are written against
// it, and the bridge then knows the command (and refuses it unless it is granted and a plug-in is
// registered for it).

#include "platform/core/access/description.h"

namespace platform::plugins {

inline access::PluginDescription log_description() {
  return {"log", {"log"}, access::DefaultSet{true, {}, {}}, {}};
}

}  // namespace platform::plugins
