"""The quick window under the window managers of common desktops: openbox, Xfce's xfwm4,
GNOME's mutter and KDE's KWin, the last two in their X11 mode. Under each the bar shows where
set-up placed it, frameless, above, on every workspace, out of task bar and pager, never
takes the focus and is not flagged as demanding attention; it stays shown when the focus goes from main to another program (KWin hides
utility windows of inactive applications), hides and shows again in its place, and closing main
ends the shell with 0."""

import unittest

import harness
from harness import loaded

WINDOW_MANAGERS = ("openbox", "xfwm4", "mutter", "kwin_x11")


class WindowManagerCase(harness.ShellTestCase):
    screen = (1920, 1080)

    def assert_not_focused(self, quick: int, focus: harness.FocusWatch) -> None:
        self.assertNotIn(quick, self.active.seen())
        focus.sync()
        self.assertEqual(focus.focus_ins(), [])
        self.assertEqual(self.site.find_reports(
            lambda r: r["kind"] == "focus" and r["href"].endswith("/quick")), [])

    def test_the_quick_window(self):
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        harness.wait_until(lambda: self.x.active_window() == main, what="main to be focused")
        focus = self.display.watch_focus(quick)
        self.addCleanup(focus.stop)

        # The shortcut while another program has the focus.
        other, other_window = self.display.spawn_client()
        self.addCleanup(other.stop)
        self.x.activate(other_window)
        harness.wait_until(lambda: self.x.active_window() == other_window,
                           what="the other client to have the focus")
        self.require_quick_shown(quick)
        self.assertEqual(self.x.active_window(), other_window)

        with self.subTest("geometry and state"):
            self.assertEqual(self.x.outer_geometry(quick).position, (750, 40))
            self.assertEqual(self.x.geometry(quick).size, (420, 76))
            self.assertEqual(self.x.frame_extents(quick), (0, 0, 0, 0), "quick has a frame")
            self.assertTrue(self.x.is_undecorated(quick))
            state = self.x.net_wm_state(quick)
            for flag in ("ABOVE", "SKIP_TASKBAR", "SKIP_PAGER"):
                self.assertIn(flag, state)
            # Shown on a press without the focus is what the user asked for, not a request for
            # attention (GNOME Shell would announce "Tessamo is ready").
            self.assertNotIn("DEMANDS_ATTENTION", state)
            self.assertTrue(self.x.is_sticky(quick), "quick is not on every workspace")
            self.assertIs(self.x.wm_hints_input(quick), False)

        with self.subTest("a click does not focus it"):
            self.x.click(quick)
            self.run_js("return 1", page="/quick")  # a round trip: the click was handled
            self.assertEqual(self.x.active_window(), other_window)
            self.assert_not_focused(quick, focus)

        with self.subTest("the focus goes from main to another program"):
            self.x.activate(main)
            harness.wait_until(lambda: self.x.active_window() == main, what="main focused")
            self.x.activate(other_window)
            harness.wait_until(lambda: self.x.active_window() == other_window,
                               what="the other client focused again")
            self.run_js("return 1", page="/quick")
            self.assertTrue(self.x.info(quick).viewable, "quick went away with the focus")
            self.assert_not_focused(quick, focus)

        with self.subTest("hidden, then shown again in its place"):
            place = self.x.outer_geometry(quick).position
            self.assertIsNone(self.run_js("return await harness.invoke('hide_quick')",
                                          page="/quick"))
            harness.wait_until(lambda: not self.x.info(quick).viewable, what="quick hidden")
            self.require_quick_shown(quick)
            self.assertEqual(self.x.outer_geometry(quick).position, place)
            self.assert_not_focused(quick, focus)

        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())


for _name in WINDOW_MANAGERS:
    _cls = type(f"{_name.capitalize().replace('_', '')}Test", (WindowManagerCase,),
                {"window_manager": _name, "__doc__": f"under {_name}"})
    globals()[_cls.__name__] = _cls
del _name, _cls
del WindowManagerCase  # the base names no window manager of its own: only the table runs

if __name__ == "__main__":
    unittest.main()
