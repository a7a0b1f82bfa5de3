"""window.print() in the site's pages: GTK's print dialog at once, although the page has an
event stream open (the engine alone would hold the print until the stream ends), with the
desktop's default printer chosen (a CUPS server of the test's own, whose printer keeps the jobs
it gets), or printing to a PDF in the Downloads folder when the desktop has no printer (no print
server), under a free name, never over an existing file. A frame of the site prints the page,
as the engine itself does; an off-site frame's print() shows nothing."""

from __future__ import annotations

import os
import subprocess
import sys
import threading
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


class PrintServer:
    """cupsd with a configuration of its own, on a socket in the test's folder: one printer,
    `Lab`, the server's default, whose backend writes every job it gets into `jobs`."""

    def __init__(self, root: Path, log_dir: Path):
        harness.require_tools("cupsd", "lpadmin", "lpstat")
        self.root = root
        self.jobs = root / "jobs"
        self.socket = root / "cups.sock"
        for d in ("etc", "state", "cache", "spool", "tmp", "bin/backend", "jobs"):
            (root / d).mkdir(parents=True, exist_ok=True)
        (root / "tmp").chmod(0o1777)  # filters run as the server's own user
        # The system's filters and tools, and a backend of our own.
        for entry in Path("/usr/lib/cups").iterdir():
            if entry.name != "backend":
                (root / "bin" / entry.name).symlink_to(entry)
        backend = root / "bin" / "backend" / "keep"
        backend.write_text(f"""#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct keep "Unknown" "Keeps each job"'; exit 0; fi
if [ -n "$6" ]; then cat "$6"; else cat; fi > {self.jobs}/job-$1.prn
""")
        backend.chmod(0o700)  # not for others to run: the server runs it as the test's user
        (root / "etc" / "cupsd.conf").write_text(f"""Listen {self.socket}
LogLevel info
WebInterface No
Browsing Off
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
""")
        (root / "etc" / "cups-files.conf").write_text(f"""ServerRoot {root}/etc
StateDir {root}/state
CacheDir {root}/cache
RequestRoot {root}/spool
TempDir {root}/tmp
ServerBin {root}/bin
DataDir /usr/share/cups
AccessLog {log_dir}/cups-access.txt
ErrorLog {log_dir}/cups-error.txt
PageLog {log_dir}/cups-page.txt
Printcap {root}/printcap
""")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.process = harness.Process(
            ["cupsd", "-f", "-c", str(root / "etc" / "cupsd.conf"),
             "-s", str(root / "etc" / "cups-files.conf")], env, log_dir, "cupsd")
        self.env = {"CUPS_SERVER": str(self.socket)}

        def lpstat(*args: str) -> str:
            if not self.process.alive():
                raise harness.Abort(f"cupsd exited\n{self.process.output_tail()}")
            return harness.X(env).run("lpstat", "-h", str(self.socket), *args)
        harness.wait_until(lambda: lpstat("-r").strip() == "scheduler is running",
                           what="cupsd to serve")
        # A queue that passes the job on as it comes (no driver).
        harness.X(env).run("lpadmin", "-h", str(self.socket), "-p", "Lab", "-E",
                           "-v", "keep:/lab", "-m", "raw")
        harness.X(env).run("lpadmin", "-h", str(self.socket), "-d", "Lab")
        harness.wait_until(lambda: "Lab" in lpstat("-d"), what="Lab to be the default printer")

    def kept(self) -> list[Path]:
        return sorted(p for p in self.jobs.iterdir() if p.stat().st_size > 0)

    def stop(self) -> None:
        self.process.stop(grace=2)


def pdf_text(path: Path) -> str:
    return subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True,
                          check=True, timeout=60 * harness.timeout_scale()).stdout


class PrintingCase(harness.ShellTestCase):
    """The site's page with an event stream open, a frame of the site and an off-site one."""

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

    def answer(self, main: int, dialog: int, *keys: str) -> None:
        """Keys in the dialog (Return prints, Escape cancels); waits for it to close."""
        self.x.activate(dialog)
        harness.wait_until(lambda: self.x.active_window() == dialog, what="the dialog focused")
        self.x.key(*keys)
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



class WithoutPrinterTest(PrintingCase):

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


class DefaultPrinterTest(PrintingCase):
    """On a desktop with a printer."""

    def prepare(self) -> None:
        self.cups = PrintServer(self.workdir / "cups", self.logs)
        self.addCleanup(self.cups.stop)
        self.shell_env = {**self.shell_env, **self.cups.env}
        super().prepare()

    def test_the_default_printer_is_chosen_then_the_users_choice(self):
        main = self.main_window()
        self.wait_for_report("streaming")
        self.run_js("print()")
        self.answer(main, self.dialog(main), "Return")
        job = harness.wait_until(self.cups.kept, what="Lab to get the job")[0]
        text = harness.wait_until(lambda: pdf_text(job), what="the job to be a whole document")
        self.assertIn("Wedge resection, right upper lobe.", text)
        self.assertEqual(self.downloads(), [f"{TITLE}.pdf"])  # nothing to a file

        # The user picks the file printer (the list's first) once; it is chosen from then on.
        self.run_js("print()")
        dialog = self.dialog(main)
        self.x.activate(dialog)
        harness.wait_until(lambda: self.x.active_window() == dialog, what="the dialog focused")
        size = self.x.geometry(dialog)
        self.x.click(dialog, size.width // 2, size.height * 45 // 100)  # the printers' list
        self.answer(main, dialog, "Home", "Return")
        self.assertIn("Wedge resection", self.printed(f"{TITLE} (2).pdf"))
        self.run_js("print()")
        self.answer(main, self.dialog(main), "Return")
        self.assertIn("Wedge resection", self.printed(f"{TITLE} (3).pdf"))
        self.assertEqual(len(self.cups.kept()), 1)


if __name__ == "__main__":
    import unittest
    unittest.main()
