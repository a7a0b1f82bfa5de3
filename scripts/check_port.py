#!/usr/bin/env python3
"""Says, before the tests start, whether the local test site's port is free: the end-to-end and
package tests serve the site on 127.0.0.1:PORT, and when another checkout's tests or `make run`
hold it, dozens of them would fail with "Address already in use"."""

import errno
import socket
import sys


def main() -> int:
    if len(sys.argv) != 3:
        print(f"usage: {sys.argv[0]} PORT TARGET", file=sys.stderr)
        return 2
    port, target = int(sys.argv[1]), sys.argv[2]
    # As the test site binds it (address reuse on), so that a socket left in TIME_WAIT by the
    # last run does not count as taken.
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", port))
        except OSError as error:
            if error.errno != errno.EADDRINUSE:
                raise
            print(f"make {target}: 127.0.0.1:{port}, the local test site's port, is in use "
                  f"(another checkout's `make test` or `make run`?).\n"
                  f"Move it with LOCAL_PORT: make {target} LOCAL_PORT={port + 100 if port < 65000 else port - 100} (any free "
                  f"port; the build is reconfigured for it).", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
