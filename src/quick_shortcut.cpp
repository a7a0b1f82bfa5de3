#include "src/quick_shortcut.h"

namespace tessamo {

void register_quick_shortcut(platform::App&) {}

}  // namespace tessamo
