"""The quick dictation shortcut: Ctrl+Shift+Space, pressed while any program has the focus,
shows the quick window on top without taking the focus and sends "quick:toggle" to the pages."""

import subprocess
import threading
import time
import unittest

import harness
from harness import loaded

SUBSCRIBE = """
await harness.listen("quick:toggle", (e) => harness.report("toggle", {event: e.event, payload: e.payload}));
return true;
"""

# Subscriptions in the main page for each kind of target; each reports which one it is.
SUBSCRIBE_BY_TARGET = """
const shell = await harness.shell();
for (const [name, target] of [["main", {kind: "Window", label: "main"}],
                              ["quick", {kind: "Window", label: "quick"}],
                              ["any", {kind: "Any"}]]) {
  await shell.listen("quick:toggle", () => harness.report("toggle-for", {target: name}), target);
}
return true;
"""


class ShortcutTest(harness.ShellTestCase):
    def setUp(self):
        super().setUp()
        self.main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        self.quick = self.quick_window(self.main)
        self.assertTrue(self.run_js(SUBSCRIBE))

    def toggles(self):
        return self.site.find_reports(lambda r: r["kind"] == "toggle")

    def wait_for_toggles(self, count):
        harness.wait_until(lambda: len(self.toggles()) >= count,
                           what=f"{count} quick:toggle event(s) in the main page")
        return self.toggles()

    def expect_no_toggle_then_one(self, *keys):
        """Sends keys that must not count, then the shortcut itself: the first event that
        arrives is the shortcut's, so the keys before it sent none."""
        for k in keys:
            self.x.key(k)
        self.x.key("ctrl+shift+space")
        self.wait_for_toggles(1)
        # A round trip through the page after the event: anything else would be here by now.
        self.run_js("return 1")
        self.assertEqual(len(self.toggles()), 1, self.toggles())

    def test_shows_quick_on_top_while_another_client_keeps_the_focus(self):
        other, other_window = self.display.spawn_client()
        self.addCleanup(other.stop)
        self.x.activate(other_window)
        harness.wait_until(lambda: self.x.active_window() == other_window,
                           what="the other client to have the focus")
        self.x.key("ctrl+shift+space")
        harness.wait_until(lambda: self.x.info(self.quick).viewable, what="quick to be shown")
        toggles = self.wait_for_toggles(1)
        self.assertEqual(toggles[0]["data"], {"event": "quick:toggle", "payload": None})
        self.assertIn("ABOVE", self.x.net_wm_state(self.quick))
        self.assertEqual(self.x.active_window(), other_window)
        self.assertNotIn(self.quick, self.active.seen())
        self.run_js("return 1")
        self.assertEqual(len(self.toggles()), 1)

    def test_the_event_is_addressed_to_quick(self):
        self.assertTrue(self.run_js(SUBSCRIBE_BY_TARGET))
        self.x.key("ctrl+shift+space")
        harness.wait_until(
            lambda: {"quick", "any"} <= {r["data"]["target"] for r in
                                        self.site.find_reports("toggle-for")},
            what="quick:toggle in the subscriptions for quick and for any target")
        self.run_js("return 1")  # a round trip: a delivery to main would be here by now
        targets = sorted(r["data"]["target"] for r in self.site.find_reports("toggle-for"))
        self.assertEqual(targets, ["any", "quick"])

    def test_holding_the_keys_gives_one_press(self):
        self.x.run("xdotool", "keydown", "ctrl+shift+space")
        self.wait_for_toggles(1)
        time.sleep(1.0)  # the hold itself, long enough for the keyboard's auto-repeat
        self.x.run("xdotool", "keyup", "space", "shift", "ctrl")
        self.x.key("ctrl+shift+space")
        self.wait_for_toggles(2)
        self.run_js("return 1")
        self.assertEqual(len(self.toggles()), 2, self.toggles())

    def test_other_combinations_are_not_the_shortcut(self):
        self.expect_no_toggle_then_one("ctrl+shift+alt+space", "ctrl+space", "shift+space",
                                       "ctrl+shift+super+space", "space")
        self.assertTrue(self.x.info(self.quick).viewable)

    def test_pressing_twice_sends_two_events_and_quick_stays_shown(self):
        self.x.key("ctrl+shift+space")
        self.wait_for_toggles(1)
        self.x.key("ctrl+shift+space")
        self.wait_for_toggles(2)
        self.assertTrue(self.x.info(self.quick).viewable)

    def test_works_with_caps_lock_and_with_num_lock(self):
        for lock in ("Caps_Lock", "Num_Lock"):
            with self.subTest(lock=lock):
                before = len(self.toggles())
                self.x.key(lock)
                try:
                    self.x.key("ctrl+shift+space")
                    self.wait_for_toggles(before + 1)
                finally:
                    self.x.key(lock)

    def test_hide_quick_then_a_press_shows_it_at_the_same_place(self):
        self.x.key("ctrl+shift+space")
        harness.wait_until(lambda: self.x.info(self.quick).viewable, what="quick to be shown")
        first = self.x.geometry(self.quick).position
        self.assertEqual(first, (750, 40))
        self.assertIsNone(self.run_js("return await harness.invoke('hide_quick')", page="/quick"))
        harness.wait_until(lambda: not self.x.info(self.quick).viewable, what="quick to be hidden")
        self.x.key("ctrl+shift+space")
        harness.wait_until(lambda: self.x.info(self.quick).viewable, what="quick shown again")
        self.assertEqual(self.x.geometry(self.quick).position, first)


class EarlyPressTest(harness.ShellTestCase):
    """The shortcut pressed as soon as the quick window exists, while the main page is still
    loading: its listener subscribes only after a script that the test holds back."""

    def prepare(self):
        self.release = threading.Event()
        self.site.add("/", harness.page(
            '<script src="/held-back.js"></script>'
            '<script>harness.listen("quick:toggle", (e) => harness.report("toggle", '
            '{event: e.event, payload: e.payload}));</script>'))

        def held_back(_request):
            self.release.wait(120)
            return harness.Response(body="", content_type="application/javascript")
        self.site.add("/held-back.js", held_back)
        self.addCleanup(self.release.set)

    def test_a_press_while_the_main_page_loads(self):
        main = self.main_window()
        quick = self.quick_window(main)
        self.site.wait_for_request(lambda r: r.path == "/held-back.js")
        pressed = time.time()
        self.require_quick_shown(quick)
        # The quick page is asked for at once, not when the main page is done (or 3 s later).
        request = self.site.wait_for_request(lambda r: r.path == "/quick")
        self.assertLess(request.time - pressed, 2.0)
        self.wait_for_report(loaded("/quick"))
        self.assertEqual(self.site.find_reports("toggle"), [])

        self.release.set()
        self.wait_for_report(lambda r: r["kind"] == "toggle")
        self.run_js("return 1")  # a round trip: a second delivery would be here by now
        toggles = self.site.find_reports("toggle")
        self.assertEqual([t["data"] for t in toggles], [{"event": "quick:toggle", "payload": None}])


class TakenShortcutTest(harness.ShellTestCase):
    """Another program holds Ctrl+Shift+Space before the shell starts."""

    launch = False

    def test_the_shell_starts_and_the_key_does_nothing_in_it(self):
        grabber = subprocess.Popen([str(harness.build_dir() / "tests" / "e2e-grab-key")],
                                   env=self.display.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(grabber.stdout.close)
        self.addCleanup(grabber.wait)
        self.addCleanup(grabber.kill)
        self.assertEqual(grabber.stdout.readline().strip(), "grabbed")
        self.shell = self.start_shell()
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        self.assertTrue(self.run_js(SUBSCRIBE))
        self.x.key("ctrl+shift+space")
        # The grabbing program got the key; give the shell a page round trip to show otherwise.
        self.run_js("return 1")
        self.assertFalse(self.x.info(quick).viewable)
        self.assertEqual(self.site.find_reports(lambda r: r["kind"] == "toggle"), [])
        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())


if __name__ == "__main__":
    unittest.main()
