#!/usr/bin/env python3
"""`make run`: serves the demo site, runs the shell on it on this desktop, and stops the site
when the shell exits. Exits with the shell's status."""

import argparse
import os
import signal
import subprocess
import sys

from demo_site import DemoSite


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", required=True, help="the shell, e.g. build/tessamo-local")
    parser.add_argument("--port", type=int, default=18431, help="the port it has built in")
    args = parser.parse_args()
    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        print("make run needs a graphical session (no DISPLAY set); try make shots",
              file=sys.stderr)
        return 2
    try:
        # The site's access log would bury the shell's own messages in the terminal.
        site = DemoSite(args.port, quiet=True)
    except RuntimeError as e:
        print(f"run: {e}", file=sys.stderr)
        return 1
    try:
        print(f"run: demo site on {site.url}; starting {args.binary}", flush=True)
        shell = subprocess.Popen([args.binary])
        # Ctrl+C in the terminal reaches the shell as well; wait for it to go.
        signal.signal(signal.SIGINT, lambda *_: shell.send_signal(signal.SIGINT))
        status = shell.wait()
    finally:
        site.stop()
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
