"""Start-up: the main window and the hidden quick window, as the desktop sees them."""

import unittest

import harness
from harness import APP_CLASS, APP_TITLE, loaded

QUICK_SIZE = (420, 76)
QUICK_TOP = 40


class MainWindowTest(harness.ShellTestCase):
    screen = (1920, 1080)

    def test_main_window_is_shown_focused_and_shows_the_site(self):
        main = self.main_window()
        self.assertEqual(self.x.title(main), APP_TITLE)
        self.assertEqual(self.x.wm_class(main)[1], APP_CLASS)
        self.assertEqual(self.x.geometry(main).size, (1400, 950))
        self.assertEqual(self.x.wm_state(main), harness.WM_STATE_NORMAL)
        harness.wait_until(lambda: self.x.active_window() == main, what="main to be focused")
        report = self.wait_for_report(loaded("/"))
        self.assertEqual(report["href"], harness.SITE_URL)
        # A framed window: the window manager decorates it.
        self.assertNotEqual(self.x.motif_decorations(main), 0)
        self.assertGreater(self.x.frame_extents(main)[2], 0, "main has no title bar")

    def test_main_window_cannot_be_made_smaller_than_900_by_600(self):
        main = self.main_window()
        self.assertEqual(self.x.min_size(main), (900, 600))
        self.x.resize(main, 500, 300)
        size = harness.wait_until(
            lambda: (s := self.x.geometry(main).size) != (1400, 950) and s,
            what="the resize request to be answered")
        self.assertEqual(size, (900, 600))
        # Larger sizes are the user's choice.
        self.x.resize(main, 1000, 700)
        harness.wait_until(lambda: self.x.geometry(main).size == (1000, 700),
                           what="main to grow to 1000x700")


class ShownQuickWindowChecks:
    """The quick window once the shortcut showed it; screen sizes differ in where it goes."""
    expected_position: tuple[int, int]

    def windows(self):
        main = self.main_window()
        self.wait_for_report(loaded("/quick"))
        return main, self.quick_window(main)

    def test_shown_quick_window_floats_on_top_without_focus(self):
        main, quick = self.windows()
        harness.wait_until(lambda: self.x.active_window() == main, what="main to be focused")
        focus = self.display.watch_focus(quick)
        self.addCleanup(focus.stop)
        self.require_quick_shown(quick)

        g = self.x.outer_geometry(quick)
        self.assertEqual(g.position, self.expected_position)
        self.assertEqual(self.x.geometry(quick).size, QUICK_SIZE)
        self.assertEqual(self.x.frame_extents(quick), (0, 0, 0, 0), "quick has a frame")
        self.assertTrue(self.x.is_undecorated(quick))
        state = self.x.net_wm_state(quick)
        for flag in ("ABOVE", "SKIP_TASKBAR", "SKIP_PAGER"):
            self.assertIn(flag, state)
        self.assertNotIn("BELOW", state)
        self.assertTrue(self.x.is_sticky(quick), "quick is not on every workspace")
        self.assertIs(self.x.wm_hints_input(quick), False)

        # Clicking it does not give it the focus either.
        self.x.click(quick)
        self.run_js("return 1", page="/quick")  # a round trip: the click was handled
        self.assertEqual(self.x.active_window(), main)
        self.assertNotIn(quick, self.active.seen())
        focus.sync()
        self.assertEqual(focus.focus_ins(), [])
        self.assertEqual(self.site.find_reports(
            lambda r: r["kind"] == "focus" and r["href"].endswith("/quick")), [])


class QuickWindowTest(ShownQuickWindowChecks, harness.ShellTestCase):
    screen = (1920, 1080)
    expected_position = (750, QUICK_TOP)

    def test_quick_window_exists_hidden_and_loads_the_quick_page(self):
        main, quick = self.windows()
        info = self.x.info(quick)
        self.assertFalse(info.mapped, "the quick window is shown at start")
        self.assertEqual(self.x.title(quick), APP_TITLE)
        self.assertEqual(self.x.wm_class(quick)[1], APP_CLASS)
        self.assertEqual(info.geometry.size, QUICK_SIZE)
        self.assertTrue(self.x.is_undecorated(quick), "quick asks for decorations")
        report = self.site.find_reports(loaded("/quick"))[0]
        self.assertEqual(report["href"], harness.SITE_URL + "quick")
        # Hidden means never shown, not shown and taken away again.
        self.assertNotIn(quick, self.x.client_list())
        self.maps.sync()
        self.assertNotIn(quick, self.maps.mapped())
        self.assertNotIn(quick, self.active.seen())


class QuickWindowOnSmallerScreenTest(ShownQuickWindowChecks, harness.ShellTestCase):
    screen = (1280, 1024)
    expected_position = (430, QUICK_TOP)


class ScaleFactorTwoTest(harness.ShellTestCase):
    """GDK_SCALE=2: logical pixels are two physical ones; X reports physical pixels."""
    screen = (3840, 2160)
    shell_env = {"GDK_SCALE": "2"}

    def test_windows_at_scale_factor_two(self):
        main = self.main_window()
        self.assertEqual(self.x.geometry(main).size, (2800, 1900))
        self.assertEqual(self.x.min_size(main), (1800, 1200))
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        self.assertEqual(self.x.geometry(quick).size, (840, 152))
        self.require_quick_shown(quick)
        # 3840 physical = 1920 logical: x = (1920 - 420) / 2 = 750 logical = 1500 physical.
        self.assertEqual(self.x.outer_geometry(quick).position, (1500, 80))
        self.assertEqual(self.x.geometry(quick).size, (840, 152))


if __name__ == "__main__":
    unittest.main()
