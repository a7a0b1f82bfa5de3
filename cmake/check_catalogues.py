#!/usr/bin/env python3
"""Checks that each catalogue (.po) translates every message that the sources pass to the given
keywords: present, not fuzzy, every plural form filled, the same {placeholders} as the English,
and no message that no source uses any more. Prints each problem; exits 1 when there is any."""

import argparse
import ast
import pathlib
import re
import subprocess
import sys
import tempfile

PLACEHOLDER = re.compile(r"\{[A-Za-z_]+\}")


def parse_po(text: str) -> list[dict]:
    """The entries of a PO file: msgid, msgid_plural, msgstr (a list), fuzzy, obsolete."""
    entries, entry, field = [], None, None

    def finish():
        if entry is not None and "msgid" in entry:
            entries.append(entry)

    for line in text.splitlines() + [""]:
        line = line.strip()
        obsolete = line.startswith("#~")
        if obsolete:
            line = line[2:].strip()
        if not line:
            finish()
            entry, field = None, None
            continue
        if entry is None:
            entry = {"msgstr": {}, "fuzzy": False, "obsolete": False}
        if line.startswith("#,"):
            entry["fuzzy"] = entry["fuzzy"] or "fuzzy" in [f.strip() for f in line[2:].split(",")]
            continue
        if line.startswith("#"):
            continue
        entry["obsolete"] = entry["obsolete"] or obsolete
        match = re.match(r'(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(".*")$', line)
        if match:
            keyword, index, value = match.groups()
            if keyword.startswith("msgstr"):
                field = ("msgstr", int(index or 0))
            else:
                field = (keyword, None)
            line = value
        value = ast.literal_eval(line)  # a C string: the same escapes as Python's
        name, index = field
        if name == "msgstr":
            entry["msgstr"][index] = entry["msgstr"].get(index, "") + value
        else:
            entry[name] = entry.get(name, "") + value
    return entries


def plural_count(header: str) -> int:
    match = re.search(r"nplurals\s*=\s*(\d+)", header)
    return int(match.group(1)) if match else 2


def problems(template: list[dict], catalogue: list[dict]) -> list[str]:
    found = []
    wanted = {e["msgid"]: e for e in template if e["msgid"]}
    header = next((e["msgstr"].get(0, "") for e in catalogue if e["msgid"] == ""), "")
    forms = plural_count(header)
    have = {}
    for entry in catalogue:
        if entry["msgid"] and not entry["obsolete"]:
            have[entry["msgid"]] = entry
    for msgid, source in wanted.items():
        entry = have.get(msgid)
        if entry is None:
            found.append(f"missing: {msgid!r}")
            continue
        if entry["fuzzy"]:
            found.append(f"fuzzy: {msgid!r}")
        plural = "msgid_plural" in source
        if plural and "msgid_plural" not in entry:
            found.append(f"not given its plural forms: {msgid!r}")
        translations = [entry["msgstr"].get(i, "") for i in range(forms if plural else 1)]
        if any(not t for t in translations):
            found.append(f"untranslated: {msgid!r}")
        english = set(PLACEHOLDER.findall(msgid + source.get("msgid_plural", "")))
        for translation in translations:
            if translation and set(PLACEHOLDER.findall(translation)) != english:
                found.append(f"placeholders differ from {sorted(english)}: {msgid!r} -> "
                             f"{translation!r}")
    for msgid in have:
        if msgid not in wanted:
            found.append(f"used by no source: {msgid!r}")
    return found


def extract(xgettext: str, keywords: list[str], sources: list[str]) -> list[dict]:
    # Tests may pass made-up messages; only what the program itself says needs translating.
    files = sorted(str(p) for root in map(pathlib.Path, sources) for p in root.rglob("*")
                   if p.suffix in (".cpp", ".h") and "tests" not in p.relative_to(root).parts)
    with tempfile.TemporaryDirectory() as folder:
        template = pathlib.Path(folder) / "messages.pot"
        subprocess.run([xgettext, "--language=C++", "--from-code=UTF-8", "-k",
                        *[f"--keyword={k}" for k in keywords], "--force-po",
                        "-o", str(template), *files], check=True)
        return parse_po(template.read_text(encoding="utf-8"))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--xgettext", default="xgettext")
    parser.add_argument("--keyword", action="append", required=True)
    parser.add_argument("--sources", nargs="+", required=True)
    parser.add_argument("--catalogues", nargs="+", required=True)
    args = parser.parse_args()
    template = extract(args.xgettext, args.keyword, args.sources)
    if not any(e["msgid"] for e in template):
        print("no messages found in the sources: the keywords match nothing", file=sys.stderr)
        return 1
    failed = False
    for path in args.catalogues:
        for problem in problems(template, parse_po(pathlib.Path(path).read_text("utf-8"))):
            print(f"{path}: {problem}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
