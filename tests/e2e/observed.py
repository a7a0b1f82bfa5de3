"""build/tessamo-observed: the real shell that prints what its web views do on stdout, one JSON
line each ({"event": "page" | "menu", "window": "main" | "quick", ...}), and each diagnostic
written to the logging facade ({"event": "log", "target", "level", "message"})."""

import json

import harness

BINARY = harness.build_dir() / "tessamo-observed"


def events(shell: harness.Shell, kind: str, window: str | None = None) -> list[dict]:
    out = []
    for line in shell.stdout().splitlines():
        try:
            e = json.loads(line)
        except ValueError:
            continue
        if e.get("event") == kind and (window is None or e.get("window") == window):
            out.append(e)
    return out
