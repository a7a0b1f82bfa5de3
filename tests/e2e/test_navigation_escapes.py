"""Top-level navigations to other addresses never send their request, whichever frame starts
them and however the page is built, in both windows: an off-site frame that sets top.location
on a real click, and a site page whose off-site lazy frame far below the fold shares the address
of the page's own link or form. The other server answers 200, 401 with Basic credentials, resets
the connection or refuses it; each case checks that it saw no request, that no window opened and
that the site page still answers. Frames stay the page's own: an off-site frame loads and
navigates itself, a site form posts into a named off-site frame, and a frame's server asking
for credentials opens no dialog."""

from __future__ import annotations

import json
import socket
import struct
import threading
import unittest
import urllib.parse

import harness
import test_navigation
from harness import loaded

SITE = harness.SITE_URL
OTHER = harness.OTHER_ORIGIN_URL

# An off-site frame that sends the top level elsewhere when it is clicked.
CLICK_FRAME = """<button id="go" style="position:fixed;inset:0;width:100%;height:100%">go</button>
<script>
const to = new URLSearchParams(location.search).get("to");
document.getElementById("go").addEventListener("click", () => {
  harness.report("clicked", {to});
  top.location = to;
});
</script>"""


class ResettingServer:
    """Accepts connections on 127.0.0.3 and resets each one once it has read what the client
    sent first; keeps what each sent (b"" for a connection opened ahead of any request)."""

    def __init__(self) -> None:
        self.received: list[bytes] = []
        self._lock = threading.Lock()
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._socket.bind(("127.0.0.3", 0))
        self._socket.listen(16)
        self.port = self._socket.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self) -> None:
        while True:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                return
            threading.Thread(target=self._reset, args=(connection,), daemon=True).start()

    def _reset(self, connection: socket.socket) -> None:
        connection.settimeout(5 * harness.timeout_scale())
        try:
            data = connection.recv(65536)
        except OSError:
            data = b""
        with self._lock:
            self.received.append(data)
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        connection.close()

    def requests(self) -> list[bytes]:
        with self._lock:
            return [r for r in self.received if r]

    def stop(self) -> None:
        self._socket.close()


class RefusingPort:
    """A port on 127.0.0.4 that is bound and never listens: every connection is refused."""

    def __init__(self) -> None:
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._socket.bind(("127.0.0.4", 0))
        self.port = self._socket.getsockname()[1]

    def stop(self) -> None:
        self._socket.close()


class EscapeTest(test_navigation.NavigationCase):
    def prepare(self) -> None:
        super().prepare()
        self.resetting = ResettingServer()
        self.addCleanup(self.resetting.stop)
        self.refusing = RefusingPort()
        self.addCleanup(self.refusing.stop)
        self.site.add_page("/click-frame", CLICK_FRAME)
        self.site.add_page("/escape-200", "<p>the other server's page</p>")
        self.site.add("/escape-401", harness.Response(
            401, "credentials, please", "text/plain",
            {"WWW-Authenticate": 'Basic realm="other server"'}))
        self.site.add_page("/pay-check", "<p>card checked</p>")

    def targets(self, case: str) -> dict[str, str]:
        """The address of each answer of the other server, for one case."""
        q = urllib.parse.quote(case)
        return {
            "200": f"{OTHER}escape-200?{q}",
            "401": f"{OTHER}escape-401?{q}",
            "reset": f"http://127.0.0.3:{self.resetting.port}/escape?{q}",
            "refused": f"http://127.0.0.4:{self.refusing.port}/escape?{q}",
        }

    def escaped(self) -> list:
        seen = [(r.method, r.host, r.path) for r in self.site.requests
                if r.path.startswith("/escape")]
        seen += [("reset", "127.0.0.3", r[:200]) for r in self.resetting.requests()]
        return seen

    # --- the ways out

    def click_frame(self, window: int, page: str, target: str) -> None:
        after = self.site.last_seq()
        src = f"{OTHER}click-frame?to={urllib.parse.quote(target, safe='')}"
        self.site.run_js(f"""
            document.querySelectorAll("iframe.click").forEach((f) => f.remove());
            const f = document.createElement("iframe");
            f.className = "click";
            f.style = "position:fixed;left:0;top:0;width:160px;height:40px;border:0;z-index:9";
            f.src = {json.dumps(src)};
            document.body.appendChild(f);
            return 1""", page=page)
        self.site.wait_for_report(loaded("/click-frame"), after=after)
        box = self.site.run_js("""
            const r = document.querySelector("iframe.click").getBoundingClientRect();
            return {x: r.x + r.width / 2, y: r.y + r.height / 2, w: innerWidth, h: innerHeight,
                    dpr: devicePixelRatio};""", page=page)
        g = self.x.geometry(window)
        # The web view fills the window below whatever bar the window has.
        left = g.width - round(box["w"] * box["dpr"])
        top = g.height - round(box["h"] * box["dpr"])
        self.x.click(window, left + round(box["x"] * box["dpr"]),
                     top + round(box["y"] * box["dpr"]))
        self.site.wait_for_report(
            lambda r: r["kind"] == "clicked" and r["data"]["to"] == target, after=after)

    def lazy_frame_then(self, page: str, target: str, how: str) -> None:
        self.site.run_js(f"""
            const target = {json.dumps(target)};
            document.querySelectorAll(".way-out").forEach((e) => e.remove());
            const spacer = document.createElement("div");
            spacer.style.height = "20000px";
            const f = document.createElement("iframe");
            f.loading = "lazy";
            f.src = target;
            document.body.append(spacer, f);
            const a = document.createElement("a");
            a.className = "way-out";
            a.id = "out-link";
            a.href = target;
            a.textContent = "out";
            const form = document.createElement("form");
            form.className = "way-out";
            form.id = "out-form";
            form.method = "post";
            form.action = target;
            const field = document.createElement("input");
            field.name = "secret";
            field.value = "report-draft";
            form.append(field);
            document.body.prepend(a, form);
            return 1""", page=page)
        if how == "link":
            self.leave('document.getElementById("out-link").click()', page=page)
        else:
            self.leave('document.getElementById("out-form").submit()', page=page)

    def settle(self, page: str) -> None:
        """The barrier, again with a new frame when its frame never loads: a frame that the
        page inserts while the refused top-level load is still failing may be stopped with it."""
        for attempt in range(3):
            try:
                self.barrier(page, load_cut_short=True)
                return
            except harness.WaitTimeout:
                if attempt == 2:
                    raise

    def check_escapes(self, window: int, page: str) -> None:
        ways = ("frame sets top on a click", "lazy frame and a link", "lazy frame and a form")
        for way in ways:
            for answer, target in self.targets(f"{page} {way}").items():
                with self.subTest(page=page, way=way, answer=answer):
                    before = self.page_identity(page)
                    if way.startswith("frame"):
                        self.click_frame(window, page, target)
                    else:
                        self.lazy_frame_then(page, target, way.rsplit(" ", 1)[1])
                    self.settle(page)
                    self.assertEqual(self.escaped(), [], "a top-level request left")
                    self.assertEqual(self.page_identity(page), before, "the page changed")
                    self.maps.sync()
                    self.assertEqual(len(self.shell.windows()), 2, "a window opened")

    def test_top_level_requests_never_leave_the_main_window(self):
        self.start_page()
        self.check_escapes(self.main_window(), "/")

    def test_top_level_requests_never_leave_the_quick_window(self):
        self.start_page()
        quick = self.quick_window()
        self.site.wait_for_report(loaded("/quick"))
        self.assertTrue(self.show_quick(quick), "the quick window was not shown")
        self.check_escapes(quick, "/quick")

    # --- frames are the page's own

    def test_off_site_frames_stay_the_pages_business(self):
        self.start_page()
        self.quick_window()
        self.site.wait_for_report(loaded("/quick"))
        for page in ("/", "/quick"):
            with self.subTest(page=page):
                before = self.page_identity(page)
                after = self.site.last_seq()
                tag = urllib.parse.quote(page)
                navigates = f"{OTHER}frame?then=" + urllib.parse.quote(
                    f"{OTHER}frame?second={tag}")
                loads = self.site.run_js(f"""
                    const own = document.createElement("iframe");
                    own.src = {json.dumps(navigates)};
                    const pay = document.createElement("iframe");
                    pay.name = "pay";
                    pay.src = "about:blank";
                    const asks = document.createElement("iframe");
                    const asked = new Promise((resolve) => {{ asks.onload = resolve; }});
                    asks.src = {json.dumps(f"{OTHER}escape-401?frame={tag}")};
                    document.body.append(own, pay, asks);
                    const form = document.createElement("form");
                    form.method = "post";
                    form.target = "pay";
                    form.action = {json.dumps(f"{OTHER}pay-check?{tag}")};
                    const card = document.createElement("input");
                    card.name = "card";
                    card.value = "4111111111111111";
                    form.append(card);
                    document.body.append(form);
                    form.submit();
                    await asked;
                    return 1""", page=page)
                self.assertEqual(loads, 1)
                self.site.wait_for_report(
                    lambda r: r["kind"] == "loaded" and r["href"] == f"{OTHER}frame?second={tag}",
                    after=after)
                self.site.wait_for_report(
                    lambda r: r["kind"] == "loaded" and r["href"] == f"{OTHER}pay-check?{tag}",
                    after=after)
                posts = [r for r in self.site.requests
                         if r.path == "/pay-check" and r.method == "POST"
                         and b"card=4111111111111111" in r.body]
                self.assertTrue(posts, "the form's post did not reach the frame")
                # The frame asked for credentials and got none; the page was not held up by a
                # dialog (its frame finished loading above).
                self.assertEqual(self.page_identity(page), before)
                self.assertEqual(len(self.shell.windows()), 2)


if __name__ == "__main__":
    unittest.main()
