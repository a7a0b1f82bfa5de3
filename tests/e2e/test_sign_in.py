"""Sign-in through the system browser: the main page starts the loopback listener, a real
browser (Debian's headless chromium) or curl is sent to it, and the page gets the address the
browser was sent to as "oauth://url". Only the main window may do so."""

import json
import os
import shutil
import socket
import subprocess
import unittest

import harness
from harness import loaded

CHROMIUM = "chromium"

START = """
try { return {ok: true, value: await harness.invoke("plugin:oauth|start", %s)}; }
catch (e) { return {ok: false, error: harness.describe(e)}; }
"""

CANCEL = """
try { return {ok: true, value: await harness.invoke("plugin:oauth|cancel", {port: %d})}; }
catch (e) { return {ok: false, error: harness.describe(e)}; }
"""

SUBSCRIBE = """
for (const name of ["oauth://url", "oauth://invalid-url"]) {
  await harness.listen(name, (e) => harness.report("oauth", {event: e.event, payload: e.payload}));
}
return true;
"""


def listening(port: int) -> bool:
    """Whether something accepts connections on 127.0.0.1:port."""
    with socket.socket() as s:
        s.settimeout(5)
        try:
            s.connect(("127.0.0.1", port))
            return True
        except (ConnectionRefusedError, socket.timeout):
            return False


def chromium_flags(profile: str) -> list[str]:
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # chromium refuses to run as root otherwise
    return flags


class SignInTestCase(harness.ShellTestCase):
    def setUp(self) -> None:
        super().setUp()
        self.main_window()
        self.wait_for_report(loaded("/"))
        self.assertTrue(self.run_js(SUBSCRIBE))

    def start(self, config: dict | None = None, page: str = "/") -> dict:
        args = "undefined" if config is None else json.dumps({"config": config})
        return self.run_js(START % args, page=page)

    def start_port(self, config: dict | None = None) -> int:
        answer = self.start(config)
        self.assertTrue(answer["ok"], answer)
        port = answer["value"]
        self.assertIsInstance(port, int)
        self.assertTrue(0 < port < 65536, port)
        return port

    def cancel(self, port: int, page: str = "/") -> dict:
        return self.run_js(CANCEL % port, page=page)

    def oauth_events(self) -> list[dict]:
        return [r["data"] for r in self.site.find_reports("oauth")]

    def expect_only_event(self, url: str) -> None:
        """Waits for the first sign-in event, checks that it is "oauth://url" with exactly url,
        and, after a round trip through the page, that no other came."""
        self.wait_for_report("oauth", timeout=90)
        self.run_js("return 1")
        self.assertEqual(self.oauth_events(), [{"event": "oauth://url", "payload": url}])

    def wait_stopped(self, port: int) -> None:
        harness.wait_until(lambda: not listening(port),
                           what=f"the listener on port {port} to stop")

    def browse(self, url: str) -> harness.Process:
        """Sends Debian's headless chromium, in a profile of its own, to url."""
        if shutil.which(CHROMIUM) is None:
            self.fail("chromium is missing (apt-get install chromium)")
        profile = self.workdir / "chromium-profile"
        env = {**self.display.env(), **self.home.env()}
        env.pop("DISPLAY")
        browser = harness.Process([CHROMIUM, *chromium_flags(str(profile)), url], env, self.logs,
                                  "chromium")
        self.addCleanup(browser.stop)
        return browser


class BrowserRedirectTest(SignInTestCase):
    def test_the_page_gets_the_address_with_its_fragment_once(self):
        port = self.start_port()
        url = f"http://127.0.0.1:{port}/cb?code=abc#state=xyz"
        browser = self.browse(url)
        try:
            self.expect_only_event(url)
        except harness.WaitTimeout:
            print(browser.output_tail())
            raise
        self.wait_stopped(port)


class RedirectUriTest(SignInTestCase):
    def test_the_browser_is_sent_on_and_the_event_has_path_and_query(self):
        landing = harness.SITE_URL + "signed-in?from=listener"
        port = self.start_port({"redirect_uri": landing})
        asked = f"http://127.0.0.1:{port}/done?code=1&state=two"
        out = subprocess.run(["curl", "-sS", "--max-time", "30", "-D", "-", "-o", os.devnull,
                              asked], capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        # The whole answer's head, as curl received it (curl does not follow the redirect).
        self.assertEqual(out.stdout.decode(), "HTTP/1.1 302 Found\r\n"
                                              f"Location: {landing}\r\n"
                                              "Content-Length: 0\r\n\r\n")
        self.expect_only_event(asked)
        self.wait_stopped(port)


class CancelTest(SignInTestCase):
    def test_cancel_stops_without_an_event_and_a_later_cancel_fails(self):
        port = self.start_port()
        self.assertEqual(self.cancel(port), {"ok": True, "value": None})
        self.wait_stopped(port)
        again = self.cancel(port)
        self.assertFalse(again["ok"], again)
        self.assertIsInstance(again["error"], str)
        self.assertNotEqual(again["error"], "")
        # Barrier: the first event is the second listener's, so the cancelled one sent none.
        second = self.start_port()
        url = f"http://127.0.0.1:{second}/cb?code=after-cancel#state=2"
        out = subprocess.run(["curl", "-sS", "--max-time", "30", "-o", os.devnull,
                              "-H", f"Full-Url: {url}",
                              f"http://127.0.0.1:{second}/cb"],
                             capture_output=True, text=True, timeout=60)
        # The listener closes the connection without an answer once it has the address.
        self.assertIn(out.returncode, (0, 52), out.stderr)
        self.expect_only_event(url)


def send_raw(port: int, request: bytes) -> bytes:
    """Sends request as a local program would and returns what came back before the close."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(request)
        received = b""
        while chunk := s.recv(4096):
            received += chunk
        return received


class LocalProgramTest(SignInTestCase):
    """What any local program can send the listener: only a real redirect reaches the page."""

    def genuine_capture_after(self) -> None:
        """Barrier: a genuine redirect to a new listener is the first and only event."""
        port = self.start_port()
        url = f"http://localhost:{port}/cb?code=genuine#state=1"
        send_raw(port, f"GET /cb HTTP/1.1\r\nHost: localhost:{port}\r\n"
                       f"Full-Url: {url}\r\n\r\n".encode())
        self.expect_only_event(url)

    def test_forged_captures_never_reach_the_page(self):
        for full_url in ("javascript:alert(1)//?code=X", "http://evil.example:{port}/?code=X",
                         "http://127.0.0.1:{port}@evil.example/?code=X", "not an address"):
            with self.subTest(full_url=full_url):
                port = self.start_port()
                forged = full_url.format(port=port)
                send_raw(port, f"GET /cb HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                               f"Full-Url: {forged}\r\n\r\n".encode())
                self.wait_stopped(port)
        # With redirect_uri, a target that is not "/path?query" would name another host.
        landing = harness.SITE_URL + "signed-in"
        port = self.start_port({"redirect_uri": landing})
        for target in ("@evil.example/cb?code=X", "http://evil.example/cb?code=X"):
            with self.subTest(target=target):
                self.assertEqual(send_raw(port, f"GET {target} HTTP/1.1\r\n"
                                                f"Host: 127.0.0.1:{port}\r\n\r\n".encode()), b"")
                self.assertTrue(listening(port))
        answer = send_raw(port, f"GET /cb?code=Y HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n"
                          .encode())
        self.assertTrue(answer.startswith(b"HTTP/1.1 302 Found\r\n"), answer)
        self.expect_only_event(f"http://127.0.0.1:{port}/cb?code=Y")

    def test_cancel_never_connects_to_a_port_the_shell_did_not_start(self):
        with socket.socket() as foreign:
            foreign.bind(("127.0.0.1", 0))
            foreign.listen(8)
            foreign.setblocking(False)
            answer = self.cancel(foreign.getsockname()[1])
            self.assertFalse(answer["ok"], answer)
            self.assertNotEqual(answer["error"], "")
            # Barrier: a cancel of the shell's own listener, asked later, has taken effect.
            own = self.start_port()
            self.assertEqual(self.cancel(own), {"ok": True, "value": None})
            self.wait_stopped(own)
            with self.assertRaises(BlockingIOError, msg="cancel connected to a foreign port"):
                foreign.accept()
        self.genuine_capture_after()


class QuickWindowTest(SignInTestCase):
    def test_the_quick_page_may_neither_start_nor_cancel(self):
        self.wait_for_report(loaded("/quick"))
        # A listener that the main page started, so a cancel that went through would show.
        port = self.start_port()
        for what, answer in (("start", self.start(None, page="/quick")),
                             ("cancel", self.cancel(port, page="/quick"))):
            with self.subTest(what):
                self.assertFalse(answer["ok"], answer)
                self.assertNotEqual(answer["error"], "")
        self.assertTrue(listening(port))
        self.assertEqual(self.cancel(port), {"ok": True, "value": None})


if __name__ == "__main__":
    unittest.main()
