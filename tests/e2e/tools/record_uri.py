#!/usr/bin/env python3
"""Stands in for the system browser and mail program in the end-to-end tests: a desktop entry
runs it as `record_uri.py LOG %u`, and each launch appends the addresses it was given to LOG as
one JSON line (a list, so a launch with none or with several shows as such)."""

import json
import os
import sys


def main() -> int:
    if len(sys.argv) < 2:
        print("usage: record_uri.py LOG [ADDRESS...]", file=sys.stderr)
        return 2
    line = (json.dumps(sys.argv[2:]) + "\n").encode()
    # One write on an O_APPEND descriptor: launches that overlap never mix their lines.
    fd = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
    try:
        os.write(fd, line)
    finally:
        os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
