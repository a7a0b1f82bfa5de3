#!/usr/bin/env python3
"""Merges the benchmark results in <bench dir>/parts/*.json into <bench dir>/summary.json and
prints them as a table.

Each part is {"name": {"ours": x, "baseline": y, "ratio": r, "unit": "..."}} with
ratio = ours / baseline; an entry may add "goal" (the highest ratio that meets its goal) and
other fields, which are kept.

    python3 bench/summarize.py build/bench
"""

import json
import math
import sys
from pathlib import Path


def load_parts(parts: Path) -> tuple[dict, list[str]]:
    summary: dict = {}
    problems: list[str] = []
    for path in sorted(parts.glob("*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError) as e:
            problems.append(f"{path.name}: unreadable ({e})")
            continue
        if not isinstance(data, dict):
            # Not a result (a benchmark's input data, say): skipped, not an error.
            print(f"summarize: {path.name}: not a JSON object of results; skipped", file=sys.stderr)
            continue
        for name, entry in data.items():
            error = check_entry(entry)
            if error:
                problems.append(f"{path.name}: {name}: {error}")
                continue
            if name in summary:
                print(f"summarize: {path.name}: {name} is also in an earlier part; this one is kept",
                      file=sys.stderr)
            entry = dict(entry)
            if "ratio" not in entry:
                entry["ratio"] = entry["ours"] / entry["baseline"]
            summary[name] = entry
    return summary, problems


def check_entry(entry: object) -> str | None:
    if not isinstance(entry, dict):
        return "not an object"
    for key in ("ours", "baseline"):
        value = entry.get(key)
        if not isinstance(value, (int, float)) or isinstance(value, bool) or not math.isfinite(value):
            return f"{key} is not a number"
    if "ratio" not in entry and entry["baseline"] == 0:
        return "no ratio and a zero baseline"
    if "ratio" in entry and not isinstance(entry["ratio"], (int, float)):
        return "ratio is not a number"
    return None


def number(value: float) -> str:
    if value == 0:
        return "0"
    if abs(value) >= 1000:
        return f"{value:,.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.3g}"


def table(summary: dict) -> str:
    with_goals = any("goal" in e for e in summary.values())
    header = ["benchmark", "ours", "baseline", "ratio", "unit"] + (["goal", ""] if with_goals else [])
    rows = []
    for name in sorted(summary):
        e = summary[name]
        row = [name, number(e["ours"]), number(e["baseline"]), f"{e['ratio']:.3f}",
               str(e.get("unit", ""))]
        if with_goals:
            goal = e.get("goal")
            if isinstance(goal, (int, float)):
                row += [f"<= {goal:g}", "ok" if e["ratio"] <= goal else "MISSED"]
            else:
                row += ["", ""]
        rows.append(row)
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    right = {1, 2, 3}

    def fmt(row: list[str]) -> str:
        cells = [c.rjust(w) if i in right else c.ljust(w) for i, (c, w) in enumerate(zip(row, widths))]
        return "  ".join(cells).rstrip()
    lines = [fmt(header), "  ".join("-" * w for w in widths)]
    lines += [fmt(r) for r in rows]
    return "\n".join(lines)


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    bench = Path(argv[1])
    summary, problems = load_parts(bench / "parts")
    for p in problems:
        print(f"summarize: {p}", file=sys.stderr)
    bench.mkdir(parents=True, exist_ok=True)
    out = bench / "summary.json"
    out.write_text(json.dumps(summary, indent=2, sort_keys=True) + "\n")
    if not summary:
        print(f"summarize: no benchmark results in {bench / 'parts'}", file=sys.stderr)
        return 1
    print(table(summary))
    print(f"\n{len(summary)} results in {out}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
