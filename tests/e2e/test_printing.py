"""window.print() in the site's pages: GTK's print dialog at once, although the page has an
event stream open (the engine alone would hold the print until the stream ends), printing to a
PDF in the Downloads folder when the desktop has no printer (as here: no print server runs),
under a free name, never over an existing file. A frame of the site prints the page, as the
engine itself does; an off-site frame's print() shows nothing."""

from __future__ import annotations

import subprocess
import sys
import threading
import time
from pathlib import Path

import harness
from harness import OTHER_ORIGIN_URL, Response, loaded

TITLE = "Case 12 report"
# The page keeps an event stream open, as the hosted application does for its live updates.
STREAMING = """<h1>Case 12</h1><p>Wedge resection, right upper lobe.</p>
<iframe id="slip" src="/slip"></iframe>
<iframe id="widget" src="%sframe"></iframe>
<script>
const events = new EventSource('/events');
events.onmessage = (e) => harness.report('streaming', e.data);
</script>""" % OTHER_ORIGIN_URL
# Printing takes longer than a second on a loaded machine; the engine alone takes until the
# stream ends, which here is never.
DIALOG_WITHIN = 10


def pdf_text(path: Path) -> str:
    return subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True,
                          check=True, timeout=60 * harness.timeout_scale()).stdout


class PrintingTest(harness.ShellTestCase):

    def prepare(self) -> None:
        harness.require_tools("pdftotext")
        self.streams_end = threading.Event()
        self.addCleanup(self.streams_end.set)
        self.open_streams = 0

        def events(_request: harness.Request) -> Response:
            def chunks():
                self.open_streams += 1
                try:
                    yield b"retry: 600000\ndata: open\n\n"
                    while not self.streams_end.wait(1):
                        yield b": still open\n\n"
                finally:
                    self.open_streams -= 1
            return Response(content_type="text/event-stream", stream=chunks())
        self.site.add("/events", events)
        self.site.add_page("/", STREAMING, title=TITLE)
        self.site.add_page("/slip", "<p>Specimen slip 7</p>", title="Slip 7")
        self.site.add_page("/frame", "<p>another origin's frame</p>", title="Not ours")
        # A report of the same name from earlier.
        self.earlier = self.home.downloads / f"{TITLE}.pdf"
        self.earlier.write_bytes(b"an earlier report")

    # --- helpers

    def dialogs(self, main: int) -> list[int]:
        return [w for w in self.shell.windows()
                if w != main and self.x.title(w) == "Print" and self.x.info(w).viewable]

    def dialog(self, main: int, timeout: float = 60) -> int:
        return harness.wait_until(lambda: self.dialogs(main), timeout, what="a print dialog")[0]

    def answer(self, main: int, dialog: int, key: str) -> None:
        """A key in the dialog (Return prints, Escape cancels); waits for it to close."""
        self.x.activate(dialog)
        harness.wait_until(lambda: self.x.active_window() == dialog, what="the dialog focused")
        self.x.key(key)
        harness.wait_until(lambda: not self.dialogs(main), what="the dialog to close")

    def printed(self, name: str) -> str:
        path = self.home.downloads / name

        def text() -> str:
            return path.is_file() and path.stat().st_size > 0 and pdf_text(path)
        try:
            return harness.wait_until(text, what=f"{name} to be printed")
        except harness.WaitTimeout as e:
            raise AssertionError(f"{e}; the Downloads folder has {self.downloads()}") from None

    def downloads(self) -> list[str]:
        return sorted(p.name for p in self.home.downloads.iterdir())

    # --- tests

    def test_print_opens_at_once_beside_an_open_event_stream_and_prints_to_a_pdf(self):
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report("streaming")
        after = self.site.last_seq()
        called = self.run_js("const called = Date.now(); print(); return called")
        # The dialog takes the focus from the page.
        blurred = self.wait_for_report(lambda r: r["kind"] == "blur" and r["href"] == self.site.url,
                                       timeout=DIALOG_WITHIN, after=after)
        elapsed = (blurred["time"] - called) / 1000
        print(f"\n{self.id()}: print dialog {elapsed:.2f} s after print()", file=sys.stderr)
        dialog = self.dialog(main)
        self.assertLess(elapsed, DIALOG_WITHIN * harness.timeout_scale())
        self.assertEqual(self.open_streams, 1)  # still open
        self.answer(main, dialog, "Return")
        text = self.printed(f"{TITLE} (2).pdf")
        self.assertIn("Wedge resection, right upper lobe.", text)
        self.assertEqual(self.earlier.read_bytes(), b"an earlier report")

        # Again, printed to a file as chosen, under the next free name.
        self.run_js("print()")
        self.answer(main, self.dialog(main), "Return")
        self.assertIn("Wedge resection", self.printed(f"{TITLE} (3).pdf"))
        # A cancelled print leaves no file behind.
        self.run_js("print()")
        self.answer(main, self.dialog(main), "Escape")
        self.assertEqual(self.downloads(),
                         [f"{TITLE} (2).pdf", f"{TITLE} (3).pdf", f"{TITLE}.pdf"])

    def test_a_frame_of_the_site_prints_the_page_and_an_off_site_frame_nothing(self):
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/slip"))
        widget = self.wait_for_report(loaded("/frame", origin=OTHER_ORIGIN_URL))
        in_widget = lambda href: href == widget["href"]  # noqa: E731
        # The engine's own print() is out of the frame's reach too.
        self.assertEqual(self.run_js("""
            print();
            delete window.print;
            return typeof window.print;""", page=in_widget), "undefined")
        # Then the site's frame, under another title: had the off-site frame's print() been let
        # through, its dialog (offering a file named after the first title) would be the one.
        self.run_js("""
            document.title = 'Case 12 slips';
            document.getElementById('slip').contentWindow.print();""")
        dialog = self.dialog(main)
        self.assertEqual(self.dialogs(main), [dialog])
        self.answer(main, dialog, "Return")
        text = self.printed("Case 12 slips.pdf")  # named after the page it is in
        self.assertIn("Specimen slip 7", text)
        self.assertIn("Wedge resection", text)
        self.assertEqual(self.dialogs(main), [])
        self.assertEqual(self.downloads(), [f"{TITLE}.pdf", "Case 12 slips.pdf"])


if __name__ == "__main__":
    import unittest
    unittest.main()
