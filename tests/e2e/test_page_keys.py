"""The browser tab's page keys in the main window: F5 and Ctrl+R reload the page (the page's
beforeunload may still ask first), Ctrl+Shift+R reloads past the cache. Real key presses
(XTest); the loads counted by the test site."""

import time

import harness
from harness import loaded, wait_until


class ReloadTest(harness.ShellTestCase):
    def prepare(self):
        self.site.add_page("/", "<p>the report</p>")

    def page_loads(self) -> list[harness.Request]:
        return [r for r in self.site.requests if r.method == "GET" and r.path == "/"]

    def focused_main(self) -> int:
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        wait_until(lambda: self.x.active_window() == main, 30, what="main to have the focus")
        return main

    def test_reload_keys(self):
        self.focused_main()
        # (keys, whether the cache is bypassed)
        cases = [("F5", False), ("ctrl+r", False), ("ctrl+shift+r", True)]
        for keys, bypass in cases:
            with self.subTest(keys=keys):
                before = len(self.page_loads())
                seq = self.site.last_seq()
                self.x.key(keys)
                self.wait_for_report(loaded("/"), after=seq)
                request = self.page_loads()[before]
                # A reload past the cache asks every cache on the way not to answer.
                self.assertEqual(request.headers.get("pragma") == "no-cache", bypass,
                                 request.headers)

    def test_beforeunload_still_asks_first(self):
        main = self.focused_main()
        self.run_js("window.marker = 'unsaved'; addEventListener('beforeunload', e => {"
                    " e.preventDefault(); e.returnValue = 'unsaved'; }); return true")
        # The page may ask only after the user has done something in it.
        self.x.click(main, 200, 200)
        before = len(self.page_loads())
        # The engine asks inside the web view: Escape stays on the page, Enter leaves it.
        self.x.key("F5")
        self.x.key("Escape")
        self.assertEqual(self.run_js("return window.marker || null"), "unsaved")
        self.assertEqual(len(self.page_loads()), before)
        seq = self.site.last_seq()
        self.x.key("F5")
        self.x.key("Return")
        self.wait_for_report(loaded("/"), after=seq)
        # Only the new page: the left one's open question to the site stays unanswered.
        self.assertIsNone(self.run_js("return window.marker || null", asked_since=time.time()))
