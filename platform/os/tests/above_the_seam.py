#!/usr/bin/env python3
"""Nothing above the operating-system seam talks to the system itself.

No source of platform/base, platform/url, platform/core, the seam's own interface
(platform/os/*.h) and what its systems share (platform/os/common), the plug-ins, the headless
back-end or src/ includes a system header (POSIX, Linux, GLib/GIO/GTK, X11 or Windows) or reads
/proc or dpkg's files: that is what platform/os/<system>/ and the toolkit back-ends are for. Tests are left out: they drive real
systems as instruments. Usage: above_the_seam.py <project root>; exit status 1 names each find.
"""

import pathlib
import re
import sys

ABOVE = ["platform/base", "platform/url", "platform/core", "platform/os", "platform/plugins",
         "platform/headless", "src"]
SYSTEM_HEADER = re.compile(
    r"#\s*include\s*<("
    r"unistd\.h|fcntl\.h|pthread\.h|poll\.h|dirent\.h|dlfcn\.h|pwd\.h|grp\.h|termios\.h|"
    r"netdb\.h|syslog\.h|sched\.h|spawn\.h|"
    r"sys/.*|netinet/.*|arpa/.*|linux/.*|"
    r"glib.*|gio/.*|gtk/.*|gdk/.*|webkit.*|X11/.*|dbus/.*|"
    r"windows\.h|winsock2?\.h|ws2tcpip\.h|shlobj\.h|shellapi\.h|io\.h|direct\.h|process\.h"
    r")>")
SYSTEM_FILES = re.compile(r'"/proc/|/var/lib/dpkg')


def sources(root: pathlib.Path):
    for folder in ABOVE:
        base = root / folder
        if folder == "platform/os":
            yield from sorted(base.glob("*.h"))  # the interface; the systems' folders below it
            yield from sorted(p for p in (base / "common").glob("*") if p.suffix in (".h", ".cpp"))
            continue
        for path in sorted(base.rglob("*")):
            parts = path.relative_to(base).parts
            if path.suffix in (".h", ".cpp", ".c") and "tests" not in parts and "fuzz" not in parts:
                yield path


def main() -> int:
    root = pathlib.Path(sys.argv[1]).resolve()
    finds = []
    checked = 0
    for path in sources(root):
        checked += 1
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if SYSTEM_HEADER.search(line) or SYSTEM_FILES.search(line):
                finds.append(f"{path.relative_to(root)}:{number}: {line.strip()}")
    if checked == 0:
        print("no sources found above the seam: is the project root right?", file=sys.stderr)
        return 1
    for find in finds:
        print(find, file=sys.stderr)
    if finds:
        print(f"{len(finds)} use(s) of the system above the seam (platform/os)", file=sys.stderr)
        return 1
    print(f"{checked} sources above the seam, none of them talks to the system itself")
    return 0


if __name__ == "__main__":
    sys.exit(main())
