"""Drops from another program onto the site's page: a real GTK drag source (tools/drag_source.py,
GTK's own XDND) driven by real pointer motion and button presses through XTest. A file dragged
onto a drop target arrives there as a File the page can read; dragged text arrives as text; a
file dropped where the page takes no drop leaves the window on its page."""

import json
import os
from pathlib import Path

import harness
from harness import loaded, wait_until

SYSTEM_PYTHON = "/usr/bin/python3"
DRAG_SOURCE = Path(__file__).parent / "tools" / "drag_source.py"

# A drop target over the top half of the page; the bottom half takes no drop, but for its right
# half, which accepts a drag and stops its drop there without cancelling it (so only the engine
# is left to act on it).
PAGE = """
<style>
  html, body { margin: 0; height: 100%; }
  #target { position: fixed; left: 0; top: 0; width: 100%; height: 50%; background: #cde; }
</style>
<div id="target">drop here</div>
<div id="through" style="position: fixed; left: 50%; top: 50%; width: 50%; height: 50%">through</div>
<script>
  const target = document.getElementById('target');
  const through = document.getElementById('through');
  through.addEventListener('dragover', e => e.preventDefault());
  through.addEventListener('drop', e => e.stopPropagation());
  let overs = 0;
  target.addEventListener('dragover', e => {
    e.preventDefault();
    if (overs++ === 0)
      harness.report('dragover', {types: [...e.dataTransfer.types]});
  });
  target.addEventListener('drop', async e => {
    e.preventDefault();
    overs = 0;
    const dt = e.dataTransfer;
    const files = [];
    for (const f of dt.files)
      files.push({name: f.name, size: f.size, type: f.type,
                  bytes: [...new Uint8Array(await f.arrayBuffer())]});
    const items = [...dt.items].map(i => [i.kind, i.type, i.kind === 'file' && i.getAsFile().name]);
    harness.report('drop', {types: [...dt.types], files, items, text: dt.getData('text/plain'),
                            uris: dt.getData('text/uri-list')});
  });
  // The first drag seen anywhere in the page, and whether it was over the target.
  let seen = 0;
  document.addEventListener('dragover', e => {
    if (seen++ === 0) harness.report('dragged', {over_target: target.contains(e.target)});
  }, true);
  document.addEventListener('dragleave', e => { if (!e.relatedTarget) seen = 0; });
</script>
"""


class DragSource:
    """tools/drag_source.py offering `offer` (["--uri", URI] or ["--text", TEXT])."""

    def __init__(self, test: "DropTest", offer: list[str]):
        self.test = test
        self.watch = harness.LineWatch([SYSTEM_PYTHON, str(DRAG_SOURCE), *offer],
                                       test.display.env(), test.logs, "drag-source")
        test.addCleanup(self.watch.stop)
        self.window = self.wait_for("ready")["window"]

    def events(self) -> list[dict]:
        return [json.loads(line) for line in self.watch.snapshot() if line.startswith("{")]

    def wait_for(self, event: str, timeout: float = 60) -> dict:
        def seen():
            if not self.watch.process.alive():
                raise harness.Abort(f"the drag source exited\n{self.watch.process.output_tail()}")
            return next((e for e in self.events() if e["event"] == event), None)
        return wait_until(seen, timeout, what=f"the drag source's {event!r}")


class DropTest(harness.ShellTestCase):
    args: tuple[str, ...] = ()

    def prepare(self):
        self.site.add_page("/", PAGE)
        self.site.add_page("/other", "<p>another page</p>")

    def setUp(self):
        super().setUp()
        self.main = self.main_window()
        self.page = self.wait_for_report(loaded("/"))["page"]

    def drag(self, source: DragSource, to: tuple[int, int], until=None, quick=False) -> None:
        """Press on the source, move past GTK's drag threshold, then over `to` (a point in the
        main window) until `until()` holds (the pointer there, without one), and release; or,
        `quick`, move there and release in one go."""
        g = self.x.geometry(source.window)
        sx, sy = g.x + g.width // 2, g.y + g.height // 2
        self.x.run("xdotool", "mousemove", str(sx), str(sy))
        self.x.run("xdotool", "mousedown", "1")
        try:
            step = [0]

            def begun():  # a few pixels at a time until GTK sees a drag
                step[0] += 4
                self.x.run("xdotool", "mousemove", str(sx + step[0]), str(sy))
                return any(e["event"] == "begin" for e in source.events())
            wait_until(begun, 30, interval=0.1, what="the drag to begin")
            m = self.x.geometry(self.main)
            tx, ty = m.x + to[0], m.y + to[1]
            if quick:
                self.x.run("xdotool", "mousemove", str(tx), str(ty), "mouseup", "1")
                source.wait_for("end")
                return
            wiggle = [0]

            def arrived():  # each motion is an XDND position the target answers
                wiggle[0] = 1 - wiggle[0]
                self.x.run("xdotool", "mousemove", str(tx + wiggle[0]), str(ty))
                if until:
                    return until()
                return f"x:{tx + wiggle[0]} y:{ty} " in self.x.run("xdotool", "getmouselocation")
            wait_until(arrived, 30, interval=0.2, what="the drag to arrive over the page")
        finally:
            self.x.run("xdotool", "mouseup", "1")
        source.wait_for("end")

    def start_source(self, offer: list[str]) -> DragSource:
        """The source beside the main window, so that the drag crosses from one to the other."""
        source = DragSource(self, offer)
        m = self.x.outer_geometry(self.main)
        self.x.move(source.window, m.x + m.width + 40, m.y + 40)
        wait_until(lambda: self.x.geometry(source.window).x > m.x + m.width, 30,
                   what="the drag source beside the main window")
        return source

    def seen_since(self, kind: str, seq: int):
        return lambda: self.site.find_reports(lambda r: r["kind"] == kind and r["seq"] > seq)

    def drop_on_target(self, offer: list[str]) -> dict:
        source = self.start_source(offer)
        m = self.x.geometry(self.main)
        seq = self.site.last_seq()
        self.drag(source, (m.width // 2, m.height // 4), self.seen_since("dragover", seq))
        drop = self.wait_for_report("drop", after=seq)["data"]
        source.watch.stop()
        return drop

    def assert_still_on_the_page(self, seq: int) -> None:
        """No load since `seq`, and the page that was shown answers (twice: a load the drop
        started has had a round trip of the page to show itself)."""
        for _ in range(2):
            self.assertEqual(self.run_js("return [location.pathname, harness.pageId]"),
                             ["/", self.page])
        self.assertEqual(self.site.find_reports(lambda r: r["kind"] == "loaded" and r["seq"] > seq),
                         [])
        self.assertFalse([r for r in self.site.requests if r.path.startswith("/other")])


class DropOnTargetTest(DropTest):
    def test_text_arrives_as_text(self):
        drop = self.drop_on_target(["--text", "Befund: o.B."])
        self.assertIn("text/plain", drop["types"])
        self.assertEqual((drop["text"], drop["files"]), ("Befund: o.B.", []))

    def test_dropped_files_arrive_as_files(self):
        """One file or several from the file manager: each a File with its name, size, type and
        content, in files and in items, and "Files" among the types."""
        report = ("Befund: unauffällig\n" * 3).encode()
        image = bytes(range(256)) * 4  # binary content, every byte value
        cases = {"one file": {"befund.txt": (report, "text/plain")},
                 "two files": {"befund.txt": (report, "text/plain"),
                               "schnitt.png": (image, "image/png")}}
        for name, files in cases.items():
            with self.subTest(name):
                offer = []
                for file_name, (content, _) in files.items():
                    path = self.home.home / file_name
                    path.write_bytes(content)
                    offer += ["--uri", path.as_uri()]
                drop = self.drop_on_target(offer)
                self.assertEqual(drop["files"], [
                    {"name": n, "size": len(c), "type": t, "bytes": list(c)}
                    for n, (c, t) in files.items()])
                self.assertIn("Files", drop["types"])
                self.assertEqual([i for i in drop["items"] if i[0] == "file"],
                                 [["file", t, n] for n, (_, t) in files.items()])
                self.assert_still_on_the_page(self.site.last_seq())

    def test_only_regular_files_are_given(self):
        """A file manager's selection may hold a folder, a named pipe, a link and a file of
        another host beside a file: the page gets the file, and the file a link leads to under
        the link's name; the rest is left out, and a pipe never holds the window."""
        home = self.home.home
        (home / "befund.txt").write_text("Befund\n")
        (home / "Schnitte").mkdir()
        (home / "Schnitte" / "a.txt").write_text("a\n")
        os.mkfifo(home / "pipe")
        (home / "link.txt").symlink_to(home / "befund.txt")
        (home / "to-folder").symlink_to(home / "Schnitte")
        offer = []
        for name in ("Schnitte", "pipe", "befund.txt", "to-folder", "link.txt"):
            offer += ["--uri", (home / name).as_uri()]
        offer += ["--uri", "file://elsewhere.example" + str(home / "befund.txt")]
        drop = self.drop_on_target(offer)
        self.assertEqual([(f["name"], bytes(f["bytes"])) for f in drop["files"]],
                         [("befund.txt", b"Befund\n"), ("link.txt", b"Befund\n")])

    def test_a_file_too_large_is_left_out(self):
        """Past the bound of one drop the file is not read, and the drop carries no File."""
        path = self.home.home / "scan.tif"
        with open(path, "wb") as f:
            f.truncate(64 * 1024 * 1024 + 1)
        drop = self.drop_on_target(["--uri", path.as_uri()])
        self.assertEqual(drop["files"], [])


# The page above with something of its own to drag, which claims to be a file of the user's.
OWN_DRAG_PAGE = PAGE + """
<div id="own" draggable="true" style="position: fixed; left: 0; bottom: 0; width: 25%; height: 25%;
     background: #edc">drag me</div>
<script>
  document.getElementById('own').addEventListener('dragstart', e => {
    e.dataTransfer.setData('text/uri-list', window.claimed);
    e.dataTransfer.setData('text/plain', window.claimed);
    harness.report('dragstart', {});
  });
</script>
"""


class PageOwnDragTest(DropTest):
    """A drag a page starts names whatever addresses the page chose: dropped onto the page's own
    target, a file address in it gives no file."""

    def prepare(self):
        self.site.add_page("/", OWN_DRAG_PAGE)
        self.site.add_page("/other", "<p>another page</p>")

    def test_a_file_the_page_names_is_not_given(self):
        secret = self.home.home / "befund.txt"
        secret.write_text("Befund: vertraulich\n")
        self.wait_for_report(loaded("/quick"))  # so that no load of it counts as the drop's
        self.run_js(f"window.claimed = {json.dumps(secret.as_uri())}")
        m = self.x.geometry(self.main)
        sx, sy = m.x + m.width // 8, m.y + m.height * 7 // 8
        tx, ty = m.x + m.width // 2, m.y + m.height // 4
        seq = self.site.last_seq()
        self.x.run("xdotool", "mousemove", str(sx), str(sy))
        self.x.run("xdotool", "mousedown", "1")
        try:
            step = [0]

            def begun():
                step[0] += 4
                self.x.run("xdotool", "mousemove", str(sx + step[0]), str(sy - step[0]))
                return self.site.find_reports(lambda r: r["kind"] == "dragstart" and
                                              r["seq"] > seq)
            wait_until(begun, 30, interval=0.1, what="the page's drag to begin")
            wiggle = [0]

            def arrived():
                wiggle[0] = 1 - wiggle[0]
                self.x.run("xdotool", "mousemove", str(tx + wiggle[0]), str(ty))
                return self.seen_since("dragover", seq)()
            wait_until(arrived, 30, interval=0.2, what="the page's drag over its target")
        finally:
            self.x.run("xdotool", "mouseup", "1")
        drop = self.wait_for_report("drop", after=seq)["data"]
        self.assertEqual(drop["files"], [])
        self.assertNotIn("Files", drop["types"])
        self.assert_still_on_the_page(seq)


# The page above in two frames side by side: the site's own on the left, another origin's on the
# right.
FRAMED_PAGE = f"""
<style>
  html, body {{ margin: 0; height: 100%; }}
  iframe {{ position: fixed; top: 0; width: 50%; height: 100%; border: 0; }}
</style>
<iframe id="site" style="left: 0" src="{harness.SITE_URL}target"></iframe>
<iframe id="other" style="left: 50%" src="{harness.OTHER_ORIGIN_URL}target"></iframe>
"""


class DropInFramesTest(DropTest):
    """A frame of another origin inside the site's page gets no file dropped on its target; a
    frame of the site's own origin does, and only the file of its own drop."""

    def prepare(self):
        self.site.add_page("/", FRAMED_PAGE)
        self.site.add_page("/target", PAGE)
        self.site.add_page("/other", "<p>another page</p>")

    def setUp(self):
        super().setUp()
        self.wait_for_report(loaded("/target", origin=harness.SITE_URL))
        self.wait_for_report(loaded("/target", origin=harness.OTHER_ORIGIN_URL))

    def drop_in_frame(self, left: bool, path: Path) -> dict:
        source = self.start_source(["--uri", path.as_uri()])
        m = self.x.geometry(self.main)
        seq = self.site.last_seq()
        x = m.width // 4 if left else m.width * 3 // 4
        self.drag(source, (x, m.height // 4), self.seen_since("dragover", seq))
        report = self.site.wait_for_report(lambda r: r["kind"] == "drop" and r["seq"] > seq)
        source.watch.stop()
        return report

    def test_only_the_sites_frame_gets_the_file(self):
        secret = self.home.home / "befund.txt"
        secret.write_text("Befund: vertraulich\n")
        other = self.drop_in_frame(False, secret)
        self.assertTrue(other["href"].startswith(harness.OTHER_ORIGIN_URL), other["href"])
        self.assertEqual(other["data"]["files"], [])
        self.assertNotIn("Files", other["data"]["types"])

        mine = self.home.home / "eigen.txt"
        mine.write_text("eigen\n")
        own = self.drop_in_frame(True, mine)
        self.assertTrue(own["href"].startswith(harness.SITE_URL), own["href"])
        self.assertEqual([f["name"] for f in own["data"]["files"]], ["eigen.txt"])


class DropOutsideTargetTest(DropTest):
    """Outside a drop target the engine would load what was dropped in the window: a file
    address (which the navigation guard refuses) or a link of the site itself (which it
    admits)."""

    def test_a_drop_outside_a_target_navigates_nowhere(self):
        """Dragged until the page sees the drag and released where no target is, or where the
        page lets the drop through to the engine; or released at once over the window."""
        path = self.home.home / "befund.txt"
        path.write_text("Befund\n")
        offers = {"file": ["--uri", path.as_uri()],
                  "site link": ["--uri", harness.SITE_URL + "other"]}
        # (where, in quarters of the window's width, and whether released at once)
        ways = {"no target": (1, False), "let through": (3, False), "quick release": (1, True)}
        for name, offer in offers.items():
            for way, (quarter, quick) in ways.items():
                with self.subTest(name, way=way):
                    source = self.start_source(offer)
                    m = self.x.geometry(self.main)
                    seq = self.site.last_seq()
                    self.drag(source, (m.width * quarter // 4, m.height * 3 // 4),
                              self.seen_since("dragged", seq), quick=quick)
                    self.assert_still_on_the_page(seq)
                    source.watch.stop()


class DropsOffTest(DropTest):
    """A window defined with drops turned off is no drop site at all."""
    binary = "tessamo-observed"
    launch = False

    def setUp(self):
        harness.ShellTestCase.setUp(self)
        self.shell = self.start_shell(args=["--no-drops"])
        self.main = self.main_window()
        self.page = self.wait_for_report(loaded("/"))["page"]

    def test_the_page_gets_no_drop(self):
        source = self.start_source(["--text", "Befund"])
        m = self.x.geometry(self.main)
        seq = self.site.last_seq()
        self.drag(source, (m.width // 2, m.height // 4))
        self.assertEqual(source.wait_for("failed")["result"], "no-target")
        self.assertFalse([e for e in source.events() if e["event"] == "get"])
        self.assertEqual(self.site.find_reports(lambda r: r["kind"] in ("dragged", "drop") and
                                                r["seq"] > seq), [])
        self.assert_still_on_the_page(seq)


del DropTest
