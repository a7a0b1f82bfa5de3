"""A private desktop for the benchmarks that measure a page in the shell: Xvfb, openbox, a
session bus, an isolated home and the end-to-end test site (tests/e2e/harness.py), whose main
page runs one benchmark script and nothing else."""

from __future__ import annotations

import json
from pathlib import Path
from typing import Any, Callable


def start(harness: Any, work: Path, stops: list[Callable[[], None]], script: Path,
          config_name: str, config: dict, title: str) -> tuple[Any, Any, Any, Any]:
    """Starts the desktop and the site in `work`, adding what stops them to `stops`; the site's
    "/" runs `script` with window.<config_name> = config set before it. Answers
    (display, home, bus, site)."""
    logs = work / "logs"
    logs.mkdir(exist_ok=True)
    display = harness.Display(logs, 1920, 1080)
    stops.append(display.stop)
    home = harness.Home(work / "user")
    bus = harness.SessionBus(logs, display.env(**home.env()))
    stops.append(bus.stop)
    site = harness.Site(logs)
    stops.append(site.stop)
    page = harness.page("", head=f"<script>window.{config_name} = {json.dumps(config)};</script>"
                                 f"<script>{script.read_text()}</script>", title=title)
    # No /harness.js: nothing else runs in the page while it measures.
    page = page.replace('<script src="/harness.js"></script>', "")
    site.add("/", page)
    site.add("/quick", "<!doctype html><title>quick</title>")
    return display, home, bus, site
