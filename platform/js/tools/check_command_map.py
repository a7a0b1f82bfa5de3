#!/usr/bin/env python3
"""Checks the client's command map (the `Commands` interface of shell.d.ts) against the commands
an application grants: run with the declaration file and a program that prints the granted
commands, one a line. Every granted command must be typed, and nothing typed that is not granted;
the differences are listed and the exit status is 1."""

import re
import subprocess
import sys
from pathlib import Path

START = re.compile(r"^export interface Commands \{\s*$")
ENTRY = re.compile(r'^  "([^"]+)": ')


def typed_commands(declarations: str) -> set[str]:
    lines = declarations.splitlines()
    try:
        first = next(i for i, line in enumerate(lines) if START.match(line))
    except StopIteration:
        raise SystemExit("no `export interface Commands {` in the declarations")
    names = set()
    for line in lines[first + 1:]:
        if line.startswith("}"):
            return names
        if found := ENTRY.match(line):
            names.add(found.group(1))
    raise SystemExit("the `Commands` interface does not end")


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print(f"usage: {argv[0]} shell.d.ts <program printing the granted commands>",
              file=sys.stderr)
        return 2
    typed = typed_commands(Path(argv[1]).read_text(encoding="utf-8"))
    listed = subprocess.run([argv[2]], capture_output=True, text=True, check=True).stdout
    granted = {line.strip() for line in listed.splitlines() if line.strip()}
    untyped = sorted(granted - typed)
    ungranted = sorted(typed - granted)
    for name in untyped:
        print(f"{argv[1]}: granted command {name} has no entry in `Commands`", file=sys.stderr)
    for name in ungranted:
        print(f"{argv[1]}: `Commands` types {name}, which is not granted", file=sys.stderr)
    return 1 if untyped or ungranted else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
