"""Report downloads in the real shell: a site page makes a report as a blob and downloads it;
the file lands in the user's Downloads folder (the XDG one of a temporary home) under the
proposed name, made unique, never over an existing file. Every other download is refused: not a
blob, a blob made by a page of another origin, any download from the quick window.

Every "nothing written" is closed by a barrier: a report downloaded afterwards from the main
window lands, and the folder holds that report and nothing else (the shell decides downloads
in the order they start)."""

from __future__ import annotations

import base64
import hashlib
import json
import os
import unittest
from pathlib import Path

import harness
from harness import loaded

SITE = harness.SITE_URL
OTHER = harness.OTHER_ORIGIN_URL

# Makes a blob of the given bytes (base64) and downloads it under `name` (null: no download
# name proposed) from this frame. Defined in every page and frame of these tests.
DOWNLOAD_SCRIPT = """<script>
window.downloadReport = (b64, name, type) => {
  const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const blob = new Blob([bytes], {type: type || "application/pdf"});
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name === null ? "" : name;
  document.body.appendChild(a);
  a.click();
  return a.href;
};
</script>"""

# A frame that downloads one report when its parent says "go" (frames download independently
# of each other, so many at once really are at once).
BATCH_FRAME = DOWNLOAD_SCRIPT + """<script>
window.addEventListener("message", (e) => {
  if (e.data && e.data.go) window.downloadReport(e.data.b64, e.data.name);
});
parent.postMessage({ready: true}, "*");
</script>"""

# A page of another origin, shown in a frame of a site page, that downloads a report it made.
FOREIGN_FRAME = DOWNLOAD_SCRIPT + """<script>
window.addEventListener("load", () => {
  const href = window.downloadReport(btoa("foreign report"), "Foreign.pdf");
  harness.report("foreign-download", {href});
});
</script>"""


def content(tag: str, size: int = 3000) -> bytes:
    """Bytes that are not text (every byte value), different for each tag."""
    seed = hashlib.sha256(tag.encode()).digest()
    out = bytearray(b"%PDF-1.7\n")
    while len(out) < size:
        seed = hashlib.sha256(seed).digest()
        out += seed
    return bytes(out[:size])


class DownloadTestCase(harness.ShellTestCase):
    DOWNLOADS = "Reports-e2e"

    def prepare(self) -> None:
        # The XDG Downloads folder of this user is not $HOME/Downloads.
        self.folder = self.home.home / self.DOWNLOADS
        self.folder.mkdir()
        (self.home.config / "user-dirs.dirs").write_text(
            f'XDG_DOWNLOAD_DIR="$HOME/{self.DOWNLOADS}"\n')
        self.site.add_page("/reports", DOWNLOAD_SCRIPT + "<p>reports</p>")
        # Without the harness script: fifty of its long polls would take every connection.
        self.site.add("/batch-frame", "<!doctype html><meta charset=utf-8><body>" + BATCH_FRAME)
        self.site.add_page("/foreign-frame", FOREIGN_FRAME)
        self.site.add("/direct.pdf", harness.Response(
            200, content("direct"), "application/pdf",
            {"Content-Disposition": 'attachment; filename="Direct.pdf"'}))

    # --- helpers

    def reports_page(self) -> None:
        self.main_window()
        self.site.wait_for_report(loaded("/"))
        self.site.run_js(f"location.href = {json.dumps(SITE + 'reports')}; return 1")
        self.site.wait_for_report(loaded("/reports"))

    def download(self, data: bytes, name: str | None, page: str = "/reports") -> str:
        return self.site.run_js(
            f"return window.downloadReport({json.dumps(base64.b64encode(data).decode())}, "
            f"{json.dumps(name)})", page=page)

    def files(self) -> dict[str, bytes]:
        """Every entry of the Downloads folder: file name -> content."""
        return {p.name: (p.read_bytes() if p.is_file() else b"<dir>")
                for p in self.folder.iterdir()}

    def wait_for_files(self, expected: dict[str, bytes], what: str) -> None:
        """Until the folder holds exactly these files with exactly these contents."""
        self.wait_for_folder(lambda files: files == expected, what)

    def wait_for_folder(self, done, what: str) -> None:
        try:
            harness.wait_until(lambda: done(self.files()), what=what)
        except harness.WaitTimeout as e:
            sizes = {n: len(b) for n, b in sorted(self.files().items())}
            raise harness.WaitTimeout(f"{e}\nthe folder holds: {sizes}") from None

    def everything_under_home(self) -> set[str]:
        found = set()
        for root, _dirs, names in os.walk(self.home.root):
            for n in names:
                found.add(os.path.relpath(os.path.join(root, n), self.home.root))
        return found


class ReportDownloadTest(DownloadTestCase):
    def test_a_report_lands_under_its_name_and_a_second_one_beside_it(self):
        self.reports_page()
        first, second = content("first"), content("second")
        href = self.download(first, "Report 2024.pdf")
        self.assertTrue(href.startswith(f"blob:{SITE.rstrip('/')}/"), href)
        self.wait_for_files({"Report 2024.pdf": first}, "the first report")
        self.download(second, "Report 2024.pdf")
        self.wait_for_files({"Report 2024.pdf": first, "Report 2024 (2).pdf": second},
                            "the second report beside the first")
        third = content("third")
        self.download(third, "Report 2024.pdf")
        self.wait_for_files({"Report 2024.pdf": first, "Report 2024 (2).pdf": second,
                             "Report 2024 (3).pdf": third}, "the third report")
        self.assertFalse((self.home.home / "Downloads").exists()
                         and any((self.home.home / "Downloads").iterdir()),
                         "a report went to $HOME/Downloads instead of the XDG folder")

    def test_names_the_page_cannot_use(self):
        self.reports_page()
        expected: dict[str, bytes] = {}
        # No name, or names that are no file name, give the fallback name.
        for i, name in enumerate([None, "..", "."]):
            data = content(f"fallback {i}")
            self.download(data, name)
            expected["Tessamo report.pdf" if i == 0 else f"Tessamo report ({i + 1}).pdf"] = data
            self.wait_for_files(dict(expected), f"the report proposed as {name!r}")
        # A name with a path keeps only its last part, inside the folder.
        data = content("escape")
        self.download(data, "../../escape.pdf")
        expected["escape.pdf"] = data
        self.wait_for_files(dict(expected), "the report proposed with a path")
        outside = {p for p in self.everything_under_home() if "escape" in p}
        self.assertEqual(outside, {f"home/{self.DOWNLOADS}/escape.pdf"})

    def test_a_directory_of_that_name_counts_as_taken(self):
        (self.folder / "Report.pdf").mkdir()
        self.reports_page()
        data = content("beside the directory")
        self.download(data, "Report.pdf")
        self.wait_for_files({"Report.pdf": b"<dir>", "Report (2).pdf": data},
                            "the report beside the directory")


class RefusedDownloadTest(DownloadTestCase):
    def barrier(self, already: dict[str, bytes] | None = None) -> None:
        data = content("barrier")
        self.download(data, "Barrier.pdf")
        self.wait_for_files({**(already or {}), "Barrier.pdf": data}, "the barrier report")

    def test_a_direct_download_from_the_site_is_refused(self):
        self.reports_page()
        self.site.run_js(f"""
            const a = document.createElement("a");
            a.href = {json.dumps(SITE + "direct.pdf")};
            a.download = "Direct.pdf";
            document.body.appendChild(a);
            a.click();
            return 1""", page="/reports")
        self.site.wait_for_request(lambda r: r.path == "/direct.pdf")
        self.barrier()
        # An address that answers with an attachment, reached by a plain navigation (of a frame:
        # the top-level document's own loads would be cut short when its navigation turns into
        # a download, and with them the page's answers to the test).
        self.site.run_js(f"""
            const f = document.createElement("iframe");
            f.src = {json.dumps(SITE + "direct.pdf?navigated=1")};
            document.body.appendChild(f);
            return 1""", page="/reports")
        self.site.wait_for_request(lambda r: r.path == "/direct.pdf" and "navigated" in r.query)
        data = content("barrier 2")
        self.download(data, "Barrier 2.pdf")
        self.wait_for_files({"Barrier.pdf": content("barrier"), "Barrier 2.pdf": data},
                            "the second barrier report")

    def test_a_blob_made_by_a_page_of_another_origin_is_refused(self):
        self.reports_page()
        after = self.site.last_seq()
        self.site.run_js(f"""
            const f = document.createElement("iframe");
            f.src = {json.dumps(OTHER + "foreign-frame")};
            document.body.appendChild(f);
            return 1""", page="/reports")
        started = self.site.wait_for_report("foreign-download", after=after)
        self.assertTrue(started["data"]["href"].startswith(f"blob:{OTHER.rstrip('/')}/"),
                        started["data"])
        self.barrier()

    def test_the_quick_window_writes_nothing(self):
        self.reports_page()
        self.site.wait_for_report(loaded("/quick"))
        before = self.everything_under_home()
        self.site.run_js(f"""
            const a = document.createElement("a");
            a.href = URL.createObjectURL(new Blob([{json.dumps("quick report")}],
                                                  {{type: "application/pdf"}}));
            a.download = "Quick.pdf";
            document.body.appendChild(a);
            a.click();
            return a.href""", page="/quick")
        self.barrier()
        created = self.everything_under_home() - before
        self.assertEqual({p for p in created if "Quick" in p}, set())


class ConcurrentDownloadTest(DownloadTestCase):
    def start_together(self, count: int, name: str) -> dict[str, bytes]:
        """`count` frames of the site, each downloading its own report under `name`, all told
        to start in the same task."""
        payloads = [content(f"{name} {i}") for i in range(count)]
        self.site.run_js(f"""
            const count = {count};
            let ready = 0;
            const frames = [];
            const allReady = new Promise((resolve) => {{
              window.addEventListener("message", (e) => {{
                if (e.data && e.data.ready && ++ready === count) resolve();
              }});
            }});
            for (let i = 0; i < count; i++) {{
              const f = document.createElement("iframe");
              f.src = {json.dumps(SITE + "batch-frame")} + "?" + i;
              f.style.width = f.style.height = "4px";
              document.body.appendChild(f);
              frames.push(f);
            }}
            await allReady;
            const payloads = {json.dumps([base64.b64encode(p).decode() for p in payloads])};
            frames.forEach((f, i) =>
              f.contentWindow.postMessage({{go: true, b64: payloads[i], name: {json.dumps(name)}}}, "*"));
            return 1""", page="/reports")
        return {hashlib.sha256(p).hexdigest(): p for p in payloads}

    def check(self, count: int, name: str) -> None:
        self.reports_page()
        by_hash = self.start_together(count, name)
        stem, dot, suffix = name.rpartition(".")
        names = [name] + [f"{stem} ({n}).{suffix}" for n in range(2, count + 1)]

        def all_there(files: dict[str, bytes]) -> bool:
            return (len(files) == count
                    and {hashlib.sha256(b).hexdigest() for b in files.values()} == set(by_hash))
        self.wait_for_folder(all_there, f"{count} distinct reports")
        files = self.files()
        self.assertEqual(sorted(files), sorted(names))
        self.assertFalse(any("(1)" in n for n in files))

    def test_two_reports_of_the_same_name_at_once(self):
        self.check(2, "Same.pdf")

    def test_fifty_reports_of_the_same_name_at_once(self):
        self.check(50, "Batch.pdf")


if __name__ == "__main__":
    unittest.main()
