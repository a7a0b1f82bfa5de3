#pragma once
// A file name that came from outside (a site's suggested name, a page's title) made into one
// that this system writes as a visible file of about that name, in the folder it is written
// into. Part of the seam to the operating system: on POSIX only '/' and NUL are not name
// characters; Windows forbids more and reads some names as devices (platform/os/windows).

#include <string>
#include <string_view>

namespace platform::os {

// `name` (one component, UTF-8) as this system can hold it: every character the system does not
// allow in a name replaced with '-', and on Windows also no dot or space at the end (the system
// would drop them) and no device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, in any case, with or
// without an extension) but one altered after the device's word ("CON.pdf" is "CON-.pdf"). The
// extension stays. Empty when nothing of the name is left (Windows: only dots and spaces); the
// caller chooses a name of its own then. A name already safe comes back as it is.
std::string safe_file_name(std::string_view name);

}  // namespace platform::os
