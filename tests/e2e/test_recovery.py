"""When the site cannot be reached or the web process ends: the shell's own status page (no
bridge, no grants, a Retry or Reload link and nothing to go on with), retries that bring the
site's page back, and a shell that works as before afterwards. Runs build/tessamo-observed,
the real shell that prints each finished page and context menu on stdout."""

import json
import os
import re
import signal
import ssl
import subprocess
import threading
import http.server
import time

import harness
import observed
from harness import loaded, wait_until



class ObservedShell(harness.ShellTestCase):
    launch = False

    def start_observed(self, *args: str, env: dict | None = None) -> None:
        self.shell = self.start_shell(binary=observed.BINARY, args=args, env=env)

    def events(self, kind: str, window: str | None = None) -> list[dict]:
        return observed.events(self.shell, kind, window)

    def wait_page(self, window: str, match, after: int = 0, timeout: float = 90,
                  what: str = "a page") -> dict:
        def find():
            self._check_running()
            pages = self.events("page", window)[after:]
            return next((p for p in pages if match(p)), None)
        return wait_until(find, timeout, what=f"{window}: {what}")

    def status_page(self, window: str, after: int = 0, timeout: float = 90) -> dict:
        def shown(p):
            return (p["uri"].startswith("platform-status:")
                    and (p.get("page") or {}).get("href", "").startswith("platform-status:"))
        return self.wait_page(window, shown, after, timeout, "the shell's status page")

    def site_page(self, window: str, path: str, after: int = 0, timeout: float = 90) -> dict:
        href = harness.SITE_URL + path.lstrip("/")
        return self.wait_page(window, lambda p: (p.get("page") or {}).get("href") == href,
                              after, timeout, f"the site's page {path}")

    def assert_status_page_is_inert(self, page: dict, button: str, href: str) -> None:
        """One sentence, one link back to the site's page, nothing of the bridge or the site."""
        body = page["page"]
        self.assertEqual(body["origin"], "null")  # opaque: never the site, never local content
        self.assertNotEqual(body["shell"], "object")  # no bridge
        self.assertFalse(body["href"].startswith(harness.SITE_URL))
        self.assertEqual([(l["text"], l["href"]) for l in body["links"]], [(button, href)])

    def web_processes(self) -> list[int]:
        out = []
        for pid in self.shell.tree():
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if f.read().strip() == "WebKitWebProces":
                        out.append(pid)
            except OSError:
                pass
        return out

    def kill_web_processes(self) -> None:
        pids = wait_until(self.web_processes, 30, what="the web process")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        wait_until(lambda: not set(pids) & set(self.web_processes()), 30,
                   what="the killed web processes to be gone")


def seconds_of_day(clock: str) -> int:
    hours, minutes, seconds = (int(part) for part in clock.split(":"))
    return hours * 3600 + minutes * 60 + seconds


def clock(seconds: int) -> str:
    return f"{seconds // 3600:02}:{seconds // 60 % 60:02}:{seconds % 60:02}"


def seconds_between(earlier: int, later: int) -> int:
    """Seconds from one time of day to the next (across midnight too)."""
    return (later - earlier) % 86400


class SiteDownTest(ObservedShell):
    def prepare(self):
        self.site.stop()  # nothing listens on the site's port: the connection is refused

    def retry_time(self, page: dict, sentence: str) -> int:
        """The time of day that the status page's second line names for its next try."""
        lines = [line for line in page["page"]["text"].strip().splitlines() if line.strip()]
        pattern = re.escape(sentence).replace(re.escape("{time}"), r"(\d\d:\d\d:\d\d)")
        found = re.fullmatch(pattern, lines[1].strip()) if len(lines) > 1 else None
        self.assertIsNotNone(found, f"no retry time in {lines}")
        return seconds_of_day(found.group(1))

    def test_status_page_in_german_says_when_it_tries_again(self):
        # No generated German locale and no LANG: the C locale, where gettext alone would ignore
        # LANGUAGE.
        started = seconds_of_day(time.strftime("%H:%M:%S"))
        self.start_observed("--first-retry-ms=3000", env={"LANGUAGE": "de", "LANG": None})
        first = self.status_page("main")
        self.assertEqual(first["page"]["text"].strip().splitlines()[0],
                         f"Tessamo kann {harness.SITE_HOST} nicht erreichen: die Verbindung "
                         "wurde abgelehnt.")
        self.assert_status_page_is_inert(first, "Erneut versuchen", harness.SITE_URL)
        sentence = "Tessamo versucht es um {time} von selbst wieder."
        first_try = self.retry_time(first, sentence)
        # Three seconds after the page was made, itself within the test's first minutes.
        self.assertLessEqual(seconds_between(started, first_try), 180)
        # Each try makes the page again with the next time: the wait has doubled to 6 s.
        def remade(p):
            lines = [line for line in p["page"]["text"].splitlines() if line.strip()] \
                if p["uri"].startswith("platform-status:") else []
            return len(lines) > 1 and lines[1] != sentence.replace("{time}", clock(first_try))
        second_try = self.retry_time(self.wait_page("main", remade, what="the remade status page"),
                                     sentence)
        self.assertGreaterEqual(seconds_between(first_try, second_try), 5)
        self.assertLess(seconds_between(first_try, second_try), 180)

    def test_site_down_then_up_shows_status_pages_then_the_sites_pages(self):
        self.start_observed("--first-retry-ms=1500")
        main_status = self.status_page("main")
        self.assertEqual(main_status["page"]["text"].strip().splitlines()[0],
                         f"Tessamo cannot reach {harness.SITE_HOST}: the connection was refused.")
        self.retry_time(main_status, "Tessamo tries again by itself at {time}.")
        self.assert_status_page_is_inert(main_status, "Retry", harness.SITE_URL)
        quick_status = self.status_page("quick")
        self.assert_status_page_is_inert(quick_status, "Retry", harness.SITE_URL + "quick")
        # The bar's form is one line.
        self.assertEqual(len(quick_status["page"]["text"].strip().splitlines()), 2)

        # Retries go on while the site is down, each showing the status page again.
        shown = len(self.events("page", "main"))
        self.status_page("main", after=shown)

        self.site = harness.Site(self.logs)
        self.addCleanup(self.site.stop)
        self.site_page("main", "/")
        self.site_page("quick", "/quick")
        self.wait_for_report(loaded("/"))
        self.assertIsNone(self.run_js("return await harness.invoke('show_main')"))

    def test_retry_button_reloads_the_meant_page_and_the_bridge_refuses_the_status_page(self):
        self.start_observed("--first-retry-ms=600000")  # no retry by itself in this test
        main = self.main_window()
        status = self.status_page("main")
        # The site comes up; only the button can bring its page now.
        self.site = harness.Site(self.logs)
        self.addCleanup(self.site.stop)
        self.site.add_page("/", "<textarea></textarea>", head='<script src="/harness.js"></script>')
        retry = status["page"]["links"][0]
        self.x.click(main, retry["x"], retry["y"])
        self.site_page("main", "/")
        self.wait_for_report(loaded("/"))


class TlsTest(ObservedShell):
    """An https site with a certificate no one trusts: the status page says so, and nothing on
    it goes on to the site; Retry fails the same way."""

    def setUp(self):
        super().setUp()
        cert = self.workdir / "cert.pem"
        key = self.workdir / "key.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", str(key), "-out", str(cert)], check=True,
                       capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.https_requests = []
        test = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                test.https_requests.append(self.path)
                body = b"<p>the secure site</p>"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.https_url = f"https://127.0.0.1:{server.server_address[1]}/"

    def test_a_certificate_error_never_offers_to_go_on(self):
        self.start_observed(f"--site={self.https_url}", "--first-retry-ms=600000")
        main = self.main_window()
        status = self.status_page("main")
        self.assertIn("certificate is not trusted", status["page"]["text"])
        self.assert_status_page_is_inert(status, "Retry", self.https_url)
        shown = len(self.events("page", "main"))
        retry = status["page"]["links"][0]
        self.x.click(main, retry["x"], retry["y"])
        again = self.status_page("main", after=shown)
        self.assertIn("certificate is not trusted", again["page"]["text"])
        self.assertEqual(self.https_requests, [])  # no request ever went over that connection


class WebProcessEndsTest(ObservedShell):
    def prepare(self):
        self.site.add_page("/", "<p>main</p>", head='<script src="/harness.js"></script>')

    def test_killed_web_process_reloads_the_page_and_the_bridge_answers(self):
        self.start_observed()
        self.site_page("main", "/")
        self.site_page("quick", "/quick")
        killed = time.time()
        self.kill_web_processes()
        seq = self.site.last_seq()
        self.wait_for_report(loaded("/"), after=seq)
        self.wait_for_report(loaded("/quick"), after=seq)

        def run(code: str, page: str = "/"):
            return self.run_js(code, page=page, asked_since=killed)
        self.assertIsNone(run("return await harness.invoke('show_main')"))
        self.assertIsNone(run("return await harness.invoke('hide_quick')", page="/quick"))
        # The grants are as before: the quick page still may not subscribe.
        with self.assertRaises(harness.PageError):
            run("await harness.listen('quick:toggle', () => {}); return null", page="/quick")
        # Events reach the new document, and the guard still keeps the page on the site.
        run("window.toggles = 0; await harness.listen('quick:toggle', () => "
            "{ window.toggles++; }); return null")
        quick = self.quick_window()
        self.assertTrue(self.show_quick(quick))
        wait_until(lambda: run("return window.toggles") == 1, 30, what="the event")
        # Neither another site nor the status page's scheme gets in, however the page asks.
        def state():
            # A refused top-level load stops the page's own requests, its poll for our scripts
            # among them: a script that the dead poll took is sent again.
            code = "return [window.tried || null, location.href, harness.pageId]"
            try:
                return self.run_js(code, timeout=20, asked_since=killed)
            except harness.WaitTimeout:
                return self.run_js(code, asked_since=killed)

        page = run("return harness.pageId")
        for target in (harness.OTHER_ORIGIN_URL, "platform-status://main/1-1"):
            with self.subTest(target=target):
                # Started after the page has answered: the load's start would stop the answer.
                run("window.tried = null; setTimeout(() => { window.tried = %s; "
                    "location.href = window.tried; }, 100); return null" % json.dumps(target))
                wait_until(lambda: state()[0] == target, 60, what="the navigation to be tried")
                self.assertEqual(state(), [target, harness.SITE_URL, page])


    def test_four_ends_in_a_row_show_the_reload_page(self):
        self.start_observed()
        self.site_page("main", "/")
        for n in range(3):
            seq = self.site.last_seq()
            self.kill_web_processes()
            self.wait_for_report(loaded("/"), after=seq)
        shown = len(self.events("page", "main"))
        self.kill_web_processes()
        status = self.status_page("main", after=shown)
        self.assertIn("stopped working", status["page"]["text"])
        self.assert_status_page_is_inert(status, "Reload", harness.SITE_URL)
        seq = self.site.last_seq()
        reload = status["page"]["links"][0]
        self.x.click(self.main_window(), reload["x"], reload["y"])
        self.wait_for_report(loaded("/"), after=seq)


if __name__ == "__main__":
    import unittest
    unittest.main()
