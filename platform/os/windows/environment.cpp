/*
 * Sets a variable in this process's environment through the C runtime; an empty value removes it.
 */
#include "platform/os/environment.h"

#include <cstdlib>

namespace platform::os {

void set_environment_variable(const std::string& name, const std::string& value) {
  ::_putenv_s(name.c_str(), value.c_str());
}

}  // namespace platform::os
