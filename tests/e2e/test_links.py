"""External links: the opener hands granted addresses to the system's default handler, and clicks
on links meant for a new window or tab go there instead of the web view.

The default handler for https, http and mailto is a recorder installed in the test user's XDG
folders (a desktop entry and mimeapps.list), so what the system browser would have been given is
a file the test reads. Every "nothing opened" is closed by a barrier: an allowed address opened
afterwards must be the only one that arrives."""

import json
import re
import sys
import unittest
from pathlib import Path

import harness
from harness import loaded

RECORDER = harness.HERE / "tools" / "record_uri.py"
DESKTOP_ID = "e2e-recorder.desktop"
SCHEMES = ("https", "http", "mailto")

ALLOWED = "https://doi.org/10.1000/182"
ALLOWED_PLAIN = "https://doi.org/10.1000/183"
ALLOWED_OTHER = "https://publications.iarc.who.int/e2e-barrier"
OUTSIDE = "https://www.linkedin.com/company/x"

# Reports every click that reaches the window after the interception script (which listens at
# document start, so before this one): which link, the modifiers, and whether it was prevented.
CLICK_REPORTER = """
<script>
window.addEventListener("click", (e) => {
  const a = e.target instanceof Element ? e.target.closest("a") : null;
  harness.report("click", {id: a ? a.id : null, prevented: e.defaultPrevented,
                           ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey,
                           x: e.clientX, y: e.clientY});
});
</script>
"""

LINK_STYLE = ("<style>body{font:18px sans-serif;margin:0;padding:8px}"
              "a{display:inline-block;padding:6px 10px;margin:6px 0}</style>")

MAIN_PAGE = f"""
<p><a id="blank" href="{ALLOWED}" target="_blank">allowed, new tab</a></p>
<p><a id="outside" href="{OUTSIDE}" target="_blank">outside the scope, new tab</a></p>
<p><a id="plain" href="{ALLOWED_PLAIN}">allowed, plain</a></p>
<p><a id="javascript" href="javascript:void(harness.report('javascript-link'))"
      target="_blank">javascript, new tab</a></p>
<p><a id="file" href="file:///etc/hostname" target="_blank">file, new tab</a></p>
{CLICK_REPORTER}
"""

QUICK_PAGE = f"""<a id="blank" href="{ALLOWED}" target="_blank">allowed, new tab</a>
{CLICK_REPORTER}"""

ATTEMPT = """
try { return {ok: true, value: await harness.invoke("plugin:opener|open_url", %s)}; }
catch (e) { return {ok: false, error: harness.describe(e)}; }
"""


def _desktop_quote(arg: str) -> str:
    """One argument of a desktop entry's Exec line, quoted as the entry format wants."""
    escaped = "".join("\\" + c if c in '"`$\\' else c for c in arg)
    return f'"{escaped}"'.replace("\\", "\\\\")


def install_recorder(home: harness.Home, log: Path) -> None:
    """Makes the recorder the user's default handler for SCHEMES, as a desktop would have it."""
    apps = home.data / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    exec_line = " ".join(_desktop_quote(a) for a in (sys.executable, str(RECORDER), str(log)))
    (apps / DESKTOP_ID).write_text(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=End-to-end address recorder\n"
        f"Exec={exec_line} %u\n"
        f"MimeType={''.join(f'x-scheme-handler/{s};' for s in SCHEMES)}\n"
        "NoDisplay=true\n")
    (home.config / "mimeapps.list").write_text(
        "[Default Applications]\n"
        + "".join(f"x-scheme-handler/{s}={DESKTOP_ID}\n" for s in SCHEMES))


def openbox_without_alt_buttons(test: harness.ShellTestCase) -> None:
    """Openbox takes Alt with a mouse button anywhere in a window (to move or resize it), so a
    web view would never see such a click. Puts an openbox without those bindings in place of
    the display's (it stops when the test does) and waits until it manages the display."""
    stock = Path("/etc/xdg/openbox/rc.xml").read_text()
    config_text, count = re.subn(r'<context name="Frame">.*?</context>',
                                 '<context name="Frame"></context>', stock, flags=re.S)
    if count != 1:
        raise AssertionError("the stock openbox configuration has no single Frame context")
    config = test.workdir / "openbox-rc.xml"
    config.write_text(config_text)
    wm_home = test.workdir / "wm-home"
    wm_home.mkdir(exist_ok=True)
    wm = harness.Process(["openbox", "--replace", "--sm-disable", "--config-file", str(config)],
                         test.display.env(HOME=str(wm_home),
                                          XDG_CONFIG_HOME=str(wm_home / ".config")),
                         test.logs, "openbox-links")
    test.addCleanup(wm.stop)

    def managing() -> bool:
        if not wm.alive():
            raise harness.Abort(f"openbox exited\n{wm.output_tail()}")
        x = test.x
        return (x.props(None, _OB_CONFIG_FILE="u")["_OB_CONFIG_FILE"] == [str(config)]
                and bool(x.props(None, _NET_SUPPORTING_WM_CHECK="x")["_NET_SUPPORTING_WM_CHECK"]))
    harness.wait_until(managing, what="openbox without Alt+button bindings to manage the display")


class LinksTestCase(harness.ShellTestCase):
    def prepare(self) -> None:
        self.opened_log = self.workdir / "opened.jsonl"
        install_recorder(self.home, self.opened_log)
        self.site.add_page("/", MAIN_PAGE, head=LINK_STYLE, title="links: main")
        self.site.add_page("/quick", QUICK_PAGE, head=LINK_STYLE, title="links: quick")

    def setUp(self) -> None:
        super().setUp()
        self.main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.page_id = self.run_js("return harness.pageId")

    # --- what the default handler got

    def opened(self) -> list[list[str]]:
        """The argument lists of every launch of the recorder so far."""
        if not self.opened_log.exists():
            return []
        return [json.loads(line) for line in self.opened_log.read_text().splitlines() if line]

    def wait_opened(self, expected: list[str]) -> None:
        """Waits until the recorder has been launched len(expected) times, then checks that the
        launches were exactly these addresses, one each, in this order."""
        harness.wait_until(lambda: len(self.opened()) >= len(expected),
                           what=f"the default handler to get {expected}")
        self.assertEqual(self.opened(), [[u] for u in expected])

    # --- the opener over the bridge

    def open_url(self, args: dict, page: str = "/") -> dict:
        return self.run_js(ATTEMPT % json.dumps(args), page=page)

    # --- real clicks

    def click_link(self, link: str, window: int | None = None, page: str = "/",
                   modifiers: tuple[str, ...] = ()) -> dict:
        """Clicks the middle of link `link` (an id) with the real pointer, holding modifiers,
        and returns the page's report of that click."""
        window = self.main if window is None else window
        rect = self.run_js(f"""
            const r = document.getElementById({json.dumps(link)}).getBoundingClientRect();
            return {{x: r.left + r.width / 2, y: r.top + r.height / 2,
                     ratio: window.devicePixelRatio}};""", page=page)
        g = self.x.geometry(window)
        px = g.x + round(rect["x"] * rect["ratio"])
        py = g.y + round(rect["y"] * rect["ratio"])
        after = self.site.last_seq()
        self.x.run("xdotool", "mousemove", str(px), str(py))
        pressed: list[str] = []
        try:
            for m in modifiers:
                self.x.run("xdotool", "keydown", m)
                pressed.append(m)
            self.x.run("xdotool", "click", "1")
        finally:
            for m in reversed(pressed):
                self.x.run("xdotool", "keyup", m)
        report = self.wait_for_report(
            lambda r: r["kind"] == "click" and harness.on_page(page)(r.get("href") or ""),
            after=after)
        self.assertEqual(report["data"]["id"], link,
                         f"the click at {(px, py)} hit something else: {report['data']}")
        return report["data"]

    def assert_page_stayed(self) -> None:
        """The main web view still shows the page it loaded at start, not a reload or another."""
        self.assertEqual(self.run_js("return [harness.pageId, location.href]"),
                         [self.page_id, harness.SITE_URL])


class OpenUrlTest(LinksTestCase):
    def test_default_handler_gets_exactly_the_allowed_addresses(self):
        refused = [
            ("outside the granted path", {"url": OUTSIDE}),
            ("http instead of https", {"url": "http://doi.org/"}),
            ("mail address", {"url": "mailto:a@b.c"}),
            ("a program named", {"url": ALLOWED, "with": "firefox"}),
            ("user info", {"url": "https://doi.org@evil.example/"}),
        ]
        for why, args in refused:
            with self.subTest(why, args=args):
                answer = self.open_url(args)
                self.assertFalse(answer["ok"], answer)
                self.assertIsInstance(answer["error"], str)
                self.assertNotEqual(answer["error"], "")

        # Barrier: the first launch is the allowed address, so none of the above launched.
        self.assertEqual(self.open_url({"url": ALLOWED}), {"ok": True, "value": None})
        self.wait_opened([ALLOWED])
        # And it was handed over once: the next launch is the next address.
        self.assertEqual(self.open_url({"url": ALLOWED_OTHER}), {"ok": True, "value": None})
        self.wait_opened([ALLOWED, ALLOWED_OTHER])


class LinkClickTest(LinksTestCase):
    def test_blank_link_goes_to_the_system_browser_and_the_page_stays(self):
        click = self.click_link("outside")
        self.assertTrue(click["prevented"], click)
        click = self.click_link("blank")
        self.assertTrue(click["prevented"], click)
        # The address outside the scope, clicked first, opened nothing.
        self.wait_opened([ALLOWED])
        self.assert_page_stayed()

    def test_ctrl_or_shift_click_on_a_plain_link_is_treated_as_a_new_tab(self):
        expected = []
        for modifier in ("ctrl", "shift"):
            with self.subTest(modifier=modifier):
                click = self.click_link("plain", modifiers=(modifier,))
                self.assertTrue(click[modifier], click)
                self.assertTrue(click["prevented"], click)
                expected.append(ALLOWED_PLAIN)
                self.wait_opened(expected)
                self.assert_page_stayed()

    def test_javascript_and_file_links_are_left_alone(self):
        for link in ("javascript", "file"):
            with self.subTest(link=link):
                click = self.click_link(link)
                self.assertFalse(click["prevented"], click)
        self.click_link("blank")
        self.wait_opened([ALLOWED])
        self.assert_page_stayed()


class ModifiedClickTest(LinksTestCase):
    def prepare(self) -> None:
        super().prepare()
        openbox_without_alt_buttons(self)

    # Meta is not tried: WebKitGTK sets metaKey for no key of an X keyboard (Super gives no
    # modifier at all, Meta_L shares Mod1 with Alt), so only the script's own test can reach it.
    def test_alt_click_is_left_to_the_web_view(self):
        # A new-tab link, which the interception takes without Alt; the web view's own course
        # is a new window, which the shell never gives a page.
        click = self.click_link("blank", modifiers=("alt",))
        self.assertTrue(click["alt"], click)
        self.assertFalse(click["prevented"], click)
        # Left alone although Ctrl is held: a plain navigation to another origin, which the
        # navigation guard cancels.
        click = self.click_link("plain", modifiers=("ctrl", "alt"))
        self.assertTrue(click["ctrl"] and click["alt"], click)
        self.assertFalse(click["prevented"], click)
        self.click_link("blank")
        self.wait_opened([ALLOWED])
        self.assert_page_stayed()


class QuickWindowTest(LinksTestCase):
    def test_nothing_opens_from_the_quick_window(self):
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(self.main)
        answer = self.open_url({"url": ALLOWED}, page="/quick")
        self.assertFalse(answer["ok"], answer)
        self.require_quick_shown(quick)
        # Intercepted like anywhere else, and then refused: the quick window has no grant.
        click = self.click_link("blank", window=quick, page="/quick")
        self.assertTrue(click["prevented"], click)
        self.assertEqual(self.open_url({"url": ALLOWED_OTHER}), {"ok": True, "value": None})
        self.wait_opened([ALLOWED_OTHER])


if __name__ == "__main__":
    unittest.main()
