#!/usr/bin/env python3
"""`make shots`: runs the shell on the demo site under Xvfb and openbox and writes
<out>/main.png (the main window once its page has painted) and, after Ctrl+Shift+Space,
<out>/quick.png with the quick window shown."""

import argparse
import hashlib
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from demo_site import ROOT, DemoSite

sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402


def wait_painted(x: harness.X, window: int, what: str, timeout: float = 90,
                 settle: float = 10) -> None:
    """Wait until the window shows more than one colour and then until its pixels hold still
    (three equal captures), or for settle seconds if something on the page keeps moving."""
    samples: list[str] = []
    first_drawn: list[float] = []

    def done() -> bool:
        raw = capture(x, window)
        pixels = {raw[i:i + 3] for i in range(0, len(raw) - 2, 3 * 101)}
        if len(pixels) <= 1:
            samples.clear()
            return False
        if not first_drawn:
            first_drawn.append(time.monotonic())
        samples.append(hashlib.sha256(raw).hexdigest())
        del samples[:-3]
        stable = len(samples) == 3 and len(set(samples)) == 1
        return stable or time.monotonic() - first_drawn[0] > settle
    harness.wait_until(done, timeout=timeout, interval=0.3, what=what)


def capture(x: harness.X, window: int) -> bytes:
    return subprocess.run(["import", "-window", hex(window), "-depth", "8", "rgb:-"],
                          env=x.env, capture_output=True, check=True, timeout=60).stdout


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", required=True, help="the shell, e.g. build/tessamo-local")
    parser.add_argument("--port", type=int, default=18431, help="the port it has built in")
    parser.add_argument("--out", default="build/shots", help="folder for the pictures")
    args = parser.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="tessamo-shots-"))
    logs = work / "logs"
    logs.mkdir()
    stops = []
    try:
        display = harness.Display(logs, 1920, 1080)
        stops.append(display.stop)
        site = DemoSite(args.port, quiet=True)
        stops.append(site.stop)
        home = harness.Home(work / "user")
        # A user who turned animations off: pages see prefers-reduced-motion and hold still.
        (home.config / "gtk-3.0").mkdir(parents=True, exist_ok=True)
        (home.config / "gtk-3.0" / "settings.ini").write_text(
            "[Settings]\ngtk-enable-animations=false\n")
        bus = harness.SessionBus(logs, display.env(**home.env()))
        stops.append(bus.stop)
        shell = harness.Shell(Path(args.binary).resolve(), display, home, logs, bus=bus)
        stops.append(shell.stop)
        x = display.x

        def shown_windows() -> list[int]:
            if not shell.alive():
                raise harness.Abort(f"the shell exited with {shell.returncode}\n"
                                    f"{shell.output_tail()}")
            return [w for w in shell.windows() if x.info(w).viewable]

        main_window = harness.wait_until(lambda: (s := shown_windows()) and s[0],
                                         what="the main window")
        wait_painted(x, main_window, "the main page to paint")
        x.screenshot(out / "main.png")
        print(f"shots: wrote {out / 'main.png'}")

        quick_png = out / "quick.png"
        quick_png.unlink(missing_ok=True)
        others = [w for w in shell.windows() if w != main_window]
        x.key("ctrl+shift+space")
        try:
            quick = harness.wait_until(
                lambda: next((w for w in shown_windows() if w != main_window), None),
                timeout=20, what="the quick window")
        except harness.WaitTimeout:
            print("shots: ctrl+shift+space did not show the quick window; quick.png skipped"
                  + ("" if others else " (the shell made no quick window)"))
            return 0
        wait_painted(x, quick, "the quick page to paint")
        x.screenshot(quick_png)
        print(f"shots: wrote {quick_png}")
        return 0
    except (harness.WaitTimeout, harness.Abort, RuntimeError, FileNotFoundError) as e:
        print(f"shots: {e}", file=sys.stderr)
        kept = out / "logs"
        shutil.rmtree(kept, ignore_errors=True)
        shutil.copytree(logs, kept, ignore=shutil.ignore_patterns("wm-home"))
        print(f"shots: logs in {kept}", file=sys.stderr)
        return 1
    finally:
        for stop in reversed(stops):
            stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
