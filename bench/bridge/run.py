#!/usr/bin/env python3
"""Bridge benchmark: invoke round trips and event delivery, the shell against a bare WebKitGTK
program, on the same page in the same run.

One private desktop (Xvfb, openbox, a session bus, an isolated home) and the end-to-end test
site (tests/e2e/harness.py) on the address the build has built in. The site's main page is
bench.js; the shell shows it in its main window, the baseline program (baseline.cpp) in its only
window. The page times, with performance.now():

  null     page promise -> handler -> resolved, for "plugin:app|name" (a query without work)
  payload  the same with a 64 KiB JSON payload ("plugin:event|emit" with no listener)
  events   one call that makes the program push N events into the page, until the last one ran

Programs alternate run by run so that slow moments of the machine fall on both alike; the
figure of each is the median over all its rounds. <out> gets the part for the summary,
<detail> every round.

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
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent

GOALS = {"bridge.invoke_null": 1.3, "bridge.invoke_64k": 1.5}


def log(message: str) -> None:
    print(f"[bridge] {message}", file=sys.stderr, flush=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--shell", required=True, type=Path)
    parser.add_argument("--baseline", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--detail", type=Path)
    parser.add_argument("--runs", type=int, default=3, help="runs of each program")
    parser.add_argument("--config", default="{}", help="JSON that overrides the page's counts")
    args = parser.parse_args()

    # The harness reads the site address from the build under test.
    os.environ["TESSAMO_BUILD_DIR"] = str(args.build.resolve())
    sys.path.insert(0, str(ROOT / "tests" / "e2e"))
    sys.path.insert(0, str(ROOT / "bench"))
    import harness  # noqa: PLC0415 - needs the environment above
    import page_desktop  # noqa: PLC0415

    work = Path(tempfile.mkdtemp(prefix="tessamo-bench-bridge-"))
    logs = work / "logs"
    logs.mkdir()
    stops = []
    samples: dict[str, dict[str, list[float]]] = {"shell": {}, "baseline": {}}
    runs: list[dict] = []
    try:
        display, home, bus, site = page_desktop.start(
            harness, work, stops, HERE / "bench.js", "__benchConfig", json.loads(args.config),
            "bridge bench")

        order = ["shell", "baseline"]
        for run in range(args.runs):
            for name in order if run % 2 == 0 else reversed(order):
                after = site.last_seq()
                if name == "shell":
                    process = harness.Shell(args.shell, display, home, logs, bus=bus,
                                            name=f"shell-{run}")
                else:
                    env = display.env(NO_AT_BRIDGE="1", **home.env())
                    if bus.address:
                        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
                    process = harness.Process([str(args.baseline), harness.SITE_URL], env, logs,
                                              f"baseline-{run}")
                try:
                    report = site.wait_for_report(
                        lambda r: r["seq"] > after and r["kind"] in ("bench-result", "bench-error"),
                        timeout=600)
                finally:
                    process.stop()
                if report["kind"] == "bench-error":
                    raise RuntimeError(f"{name}: the page failed: {report['data']}")
                data = report["data"]
                if data["transport"] != name:
                    raise RuntimeError(f"{name} run measured {data['transport']!r}")
                runs.append({"program": name, "run": run, **data})
                for key in ("null_us", "payload_us", "event_us"):
                    samples[name].setdefault(key, []).extend(data[key])
                log(f"{name} run {run}: null {statistics.median(data['null_us']):.1f} us, "
                    f"64 KiB {statistics.median(data['payload_us']):.1f} us, "
                    f"event {statistics.median(data['event_us']):.2f} us")
    finally:
        for stop in reversed(stops):
            try:
                stop()
            except Exception as e:  # noqa: BLE001 - keep stopping the rest
                log(f"stopping: {e!r}")
        shutil.rmtree(work, ignore_errors=True)

    def median(name: str, key: str) -> float:
        return statistics.median(samples[name][key])

    part = {}
    for entry, key, note in (
            ("bridge.invoke_null", "null_us",
             "invoke round trip of a query without work (page promise -> handler -> resolved)"),
            ("bridge.invoke_64k", "payload_us", "invoke round trip with a 64 KiB JSON payload"),
            ("bridge.event_delivery", "event_us",
             "time per event pushed from the program into a page listener")):
        ours, base = median("shell", key), median("baseline", key)
        part[entry] = {"ours": round(ours, 2), "baseline": round(base, 2),
                       "ratio": round(ours / base, 3), "unit": "us", "note": note}
        if entry in GOALS:
            part[entry]["goal"] = GOALS[entry]
    for entry in ("bridge.event_delivery",):
        part[entry]["ours_events_per_s"] = round(1e6 / part[entry]["ours"])
        part[entry]["baseline_events_per_s"] = round(1e6 / part[entry]["baseline"])

    args.out.parent.mkdir(parents=True, exist_ok=True)
    args.out.write_text(json.dumps(part, indent=2) + "\n")
    if args.detail:
        args.detail.write_text(json.dumps({"runs": runs}, indent=1) + "\n")
    for name, entry in part.items():
        goal = f" (goal <= {entry['goal']})" if "goal" in entry else ""
        log(f"{name}: ours {entry['ours']} us, baseline {entry['baseline']} us, "
            f"ratio {entry['ratio']}{goal}")
    log(f"events per second: ours {part['bridge.event_delivery']['ours_events_per_s']}, "
        f"baseline {part['bridge.event_delivery']['baseline_events_per_s']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
