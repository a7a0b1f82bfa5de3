#include "platform/os/file_name.h"

namespace platform::os {

std::string safe_file_name(std::string_view name) {
  // A POSIX name is any bytes but the folder separator and the NUL that ends it.
  std::string safe(name);
  for (char& c : safe) {
    if (c == '/' || c == '\0')
      c = '-';
  }
  return safe;
}

}  // namespace platform::os
