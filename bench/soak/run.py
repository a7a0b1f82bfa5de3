#!/usr/bin/env python3
"""Soak benchmark: the memory of the shell's whole process tree (the shell, its web process and
network process) before and after a long stretch of bridge traffic.

One private desktop (Xvfb, openbox, a session bus, an isolated home) and the end-to-end test
site (tests/e2e/harness.py). The site's main page is soak.js: after a warm-up of the same
traffic it waits; the tree's PSS is taken ("before"); the page then makes 10,000 null invokes
("plugin:app|name") and emits 1,000 events of 64 KiB to its own listener; the PSS is taken again
("after"). Each figure is taken the same way after the same amount of traffic: the median of the
samples of an idle page once they stop going down (see settled_pss).

soak.bridge: ours = PSS after, baseline = PSS before (MiB), ratio = after / before; goal <= 1.05.

Python standard library only.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent

GOAL = 1.05


def log(message: str) -> None:
    print(f"[soak] {message}", file=sys.stderr, flush=True)


# The PSS that the processes' own allocations make: anonymous memory and shared memory (which
# the shell's processes share among themselves). File-backed pages (the libraries' code) are
# left out: their share moves with how many other programs on the machine map the same files.
PSS_PARTS = ("Pss_Anon:", "Pss_Shmem:")


def pss_kib(pids: list[int]) -> int:
    """The summed PSS of the processes' own memory, from /proc/<pid>/smaps_rollup."""
    total = 0
    for pid in pids:
        try:
            text = Path(f"/proc/{pid}/smaps_rollup").read_text()
        except OSError:
            continue  # gone meanwhile
        for line in text.splitlines():
            if line.startswith(PSS_PARTS):
                total += int(line.split()[1])
    return total


def settled_pss(tree, window: float, limit: float = 120) -> tuple[int, list[int]]:
    """The tree's PSS once it has settled: samples every half second while the page is idle,
    until the median of the last `window` seconds is no longer lower than that of the window
    before it (the engine's garbage collector and the allocators give memory back on their own
    time), or `limit` seconds passed. Answers that median and every sample."""
    per_window = max(2, int(window / 0.5))
    samples: list[int] = []
    deadline = time.monotonic() + limit
    while True:
        pids = tree()
        samples.append(pss_kib(pids))
        if os.environ.get("SOAK_DEBUG"):
            log(" ".join(str(pss_kib([pid]) // 1024) for pid in pids))
        if len(samples) >= 2 * per_window:
            last = statistics.median(samples[-per_window:])
            previous = statistics.median(samples[-2 * per_window:-per_window])
            if last >= 0.995 * previous or time.monotonic() >= deadline:
                return int(last), samples
        time.sleep(0.5)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--shell", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--settle", type=float, default=10,
                        help="seconds of samples whose median is a figure, once settled")
    parser.add_argument("--config", default="{}", help="JSON that overrides the page's counts")
    args = parser.parse_args()

    os.environ["TESSAMO_BUILD_DIR"] = str(args.build.resolve())
    sys.path.insert(0, str(ROOT / "tests" / "e2e"))
    sys.path.insert(0, str(ROOT / "bench"))
    import harness  # noqa: PLC0415 - needs the environment above
    import page_desktop  # noqa: PLC0415

    work = Path(tempfile.mkdtemp(prefix="tessamo-bench-soak-"))
    stops = []
    go = threading.Event()
    try:
        display, home, bus, site = page_desktop.start(
            harness, work, stops, HERE / "soak.js", "__soakConfig", json.loads(args.config),
            "soak bench")
        # Answered when the soak may start: one request held open, so that the page is idle
        # while the "before" figure is taken.
        site.add("/soak/go", lambda _request: harness.Response(200 if go.wait(900) else 204))

        shell = harness.Shell(args.shell, display, home, work / "logs", bus=bus, name="shell")
        stops.append(shell.stop)
        failed = lambda r: r["kind"] == "soak-error"  # noqa: E731
        warm = site.wait_for_report(lambda r: r["kind"] in ("soak-warm", "soak-error"), timeout=600)
        if failed(warm):
            raise RuntimeError(f"the page failed: {warm['data']}")
        processes = shell.tree
        log(f"warm; the tree: {len(processes())} processes")
        before, before_samples = settled_pss(processes, args.settle)
        go.set()
        done = site.wait_for_report(lambda r: r["kind"] in ("soak-done", "soak-error"),
                                    timeout=1200)
        if failed(done):
            raise RuntimeError(f"the page failed: {done['data']}")
        after, after_samples = settled_pss(processes, args.settle)
        by_process = {f"{Path(f'/proc/{pid}/comm').read_text().strip()} {pid}": pss_kib([pid])
                      for pid in processes()}
        log(f"after, by process (KiB): {by_process}")
        log(f"soak took {done['data']['ms'] / 1000:.1f} s; PSS before {before / 1024:.1f} MiB, "
            f"after {after / 1024:.1f} MiB")
    finally:
        for stop in reversed(stops):
            try:
                stop()
            except Exception as e:  # noqa: BLE001 - keep stopping the rest
                log(f"stopping: {e!r}")
        shutil.rmtree(work, ignore_errors=True)

    ours, base = after / 1024, before / 1024
    part = {"soak.bridge": {
        "ours": round(ours, 2), "baseline": round(base, 2), "ratio": round(ours / base, 4),
        "unit": "MiB PSS (anon + shmem)", "goal": GOAL, "growth_mib": round(ours - base, 2),
        "samples_before_kib": before_samples, "samples_after_kib": after_samples,
        "note": "PSS of the shell's process tree after 10,000 null invokes and 1,000 events of "
                "64 KiB (ours) against before them (baseline)"}}
    args.out.parent.mkdir(parents=True, exist_ok=True)
    args.out.write_text(json.dumps(part, indent=2) + "\n")
    entry = part["soak.bridge"]
    log(f"soak.bridge: after {entry['ours']} MiB, before {entry['baseline']} MiB, "
        f"ratio {entry['ratio']} (goal <= {GOAL})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
