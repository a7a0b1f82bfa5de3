#include "platform/gtk/families/families.h"

namespace platform::gtk {

void register_core_families(bridge::Router&, GtkApplicationImpl&) {}

}  // namespace platform::gtk
